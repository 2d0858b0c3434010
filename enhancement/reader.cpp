#include "reader.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace enh {

static bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Eight bytes at a time where the machine is little-endian: a set high bit in
// each byte of the mask that is no digit.
static std::uint64_t non_digits(std::uint64_t v) {
    constexpr std::uint64_t high = 0x8080808080808080, low7 = 0x7f7f7f7f7f7f7f7f;
    std::uint64_t b = v & low7;
    std::uint64_t at_least_0 = (b + 0x5050505050505050) & high;
    std::uint64_t above_9 = (b + 0x4646464646464646) & high;
    return ~(at_least_0 & ~above_9 & ~v) & high;
}

static const char* skip_digits(const char* p, const char* last) {
    if constexpr (std::endian::native == std::endian::little) {
        while (last - p >= 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            std::uint64_t stop = non_digits(v);
            if (stop != 0) return p + (std::countr_zero(stop) >> 3);
            p += 8;
        }
    }
    while (p < last && is_digit(*p)) ++p;
    return p;
}

scan_result scan_real(const char* first, const char* last) noexcept {
    const char* p = first;
    if (p < last && (*p == '+' || *p == '-')) ++p;
    const char* q = skip_digits(p, last);
    bool digits = q != p;
    if (q < last && *q == '.') {
        const char* f = q + 1;
        q = skip_digits(f, last);
        digits = digits || q != f;
    }
    if (!digits) return {q, scan_error::invalid};
    if (q < last && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        if (e < last && (*e == '+' || *e == '-')) ++e;
        const char* x = skip_digits(e, last);
        if (x != e) q = x;
    }
    return {q, scan_error::none};
}

scan_result scan_integer(const char* first, const char* last) noexcept {
    const char* p = first;
    if (p < last && (*p == '+' || *p == '-')) ++p;
    const char* q = skip_digits(p, last);
    return {q, q == p ? scan_error::invalid : scan_error::none};
}

// Decimal exponent of the leading nonzero digit of a real text without its
// sign; the text has a nonzero digit.
static long long leading_exponent(const char* first, const char* last) {
    constexpr long long clamp = 1'000'000'000'000;
    const char* mantissa_end = std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
    long long lead = std::find(first, mantissa_end, '.') - first - 1;
    for (const char* p = first; p < mantissa_end && (*p == '0' || *p == '.'); ++p) lead -= *p == '0';
    long long exponent = 0;
    const char* p = mantissa_end;
    if (p < last) {
        ++p;
        bool negative = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        for (; p < last; ++p) exponent = std::min(clamp, exponent * 10 + (*p - '0'));
        if (negative) exponent = -exponent;
    }
    return lead + exponent;
}

// The value of w * 10^exponent when both are exact doubles, so that one
// correctly rounded operation gives it; false otherwise.
static bool exact_value(const char* first, const char* last, double& value) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::uint64_t w = 0;
    int exponent = 0;
    bool fraction = false;
    const char* p = first;
    for (; p < last && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            fraction = true;
            continue;
        }
        w = w * 10 + static_cast<std::uint64_t>(*p - '0');
        if (w > std::uint64_t{1} << 53) return false;
        exponent -= fraction;
    }
    if (p < last) {
        ++p;
        bool negative = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        int e = 0;
        for (; p < last; ++p) {
            if (e > 1000) return false;
            e = e * 10 + (*p - '0');
        }
        exponent += negative ? -e : e;
    }
    if (exponent < -22 || exponent > 22) return w == 0 && (value = 0.0, true);
    double x = static_cast<double>(w);
    value = exponent < 0 ? x / powers[-exponent] : x * powers[exponent];
    return true;
}

double real_value(const char* first, const char* last) noexcept {
    bool negative = *first == '-';
    if (*first == '+' || *first == '-') ++first;
    double value = 0;
    if (exact_value(first, last, value)) return negative ? -value : value;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range)
        value = leading_exponent(first, last) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

long long integer_value(const char* first, const char* last) noexcept {
    bool negative = *first == '-';
    if (*first == '+' || *first == '-') ++first;
    // Accumulated as a negative number, which reaches LLONG_MIN.
    long long value = 0;
    for (; first < last; ++first) {
        int digit = *first - '0';
        if (value < (LLONG_MIN + digit) / 10) {
            value = LLONG_MIN;
            continue;
        }
        value = value * 10 - digit;
    }
    if (negative) return value;
    return value == LLONG_MIN ? LLONG_MAX : -value;
}

Source file_source(std::FILE* file, std::size_t block) {
    Source s;
    s.file = file;
    s.buffer.resize(block);
    s.cur = s.end = s.buffer.data();
    return s;
}

Source memory_source(std::string_view text, std::size_t chunk) {
    Source s;
    s.memory = text.data();
    s.memory_left = text.size();
    s.chunk = std::max<std::size_t>(chunk, 1);
    s.buffer.resize(std::max<std::size_t>(std::min(s.chunk, text.size()), 64));
    s.cur = s.end = s.buffer.data();
    return s;
}

// Keeps the unread text, moved to the front, and reads more after it.
// Returns false when nothing more could be read.
static bool fill(Source& s) {
    if (s.eof) return false;
    char* base = s.buffer.data();
    s.offset += s.cur - base;
    std::size_t keep = static_cast<std::size_t>(s.end - s.cur);
    std::memmove(base, s.cur, keep);
    if (keep == s.buffer.size()) {
        s.buffer.resize(s.buffer.size() * 2);
        base = s.buffer.data();
    }
    std::size_t room = s.buffer.size() - keep;
    std::size_t got = 0;
    if (s.file) {
        got = std::fread(base + keep, 1, room, s.file);
        if (got == 0 && std::ferror(s.file)) s.error = errno ? errno : EIO;
    } else {
        got = std::min({room, s.chunk, s.memory_left});
        std::memcpy(base + keep, s.memory, got);
        s.memory += got;
        s.memory_left -= got;
    }
    s.cur = base;
    s.end = base + keep + got;
    if (got == 0) s.eof = true;
    return got != 0;
}

static bool numeric(char c) {
    return is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// Skips whitespace; false at the end of input. Every line feed read passes
// here, so this is where lines are counted.
static bool skip_blanks(Source& s) {
    for (;;) {
        const char* p = s.cur;
        for (; p < s.end && is_blank(*p); ++p) {
            if (*p == '\n') {
                ++s.lines;
                s.line_start = s.offset + (p + 1 - s.buffer.data());
            }
        }
        s.cur = p;
        if (p < s.end) return true;
        if (!fill(s)) return false;
    }
}

// Scans the field at s.cur, reading on while the text in the buffer could
// still be extended. A scanner looks at no character past the first one that
// cannot belong to a number, so once such a character is in the buffer, or
// the input has ended, the result is final.
static scan_result scan_field(Source& s, bool real) {
    for (;;) {
        scan_result r = real ? scan_real(s.cur, s.end) : scan_integer(s.cur, s.end);
        const char* p = r.ptr;
        while (p < s.end && numeric(*p)) ++p;
        if (p < s.end || s.eof) return r;
        fill(s);
    }
}

// Skips the rest of the line; false if there was not even one character.
static bool skip_line(Source& s) {
    bool any = false;
    for (;;) {
        const char* feed =
            static_cast<const char*>(std::memchr(s.cur, '\n', static_cast<std::size_t>(s.end - s.cur)));
        any = any || (feed ? feed : s.end) != s.cur;
        if (feed) {
            s.cur = feed;
            return any;
        }
        s.cur = s.end;
        if (!fill(s)) return any;
    }
}

static Applied mismatch(Source& s, Op expected) {
    Applied a;
    a.outcome = Outcome::mismatch;
    a.expected = expected;
    while (s.end - s.cur <= static_cast<std::ptrdiff_t>(a.found.size()) && fill(s)) {
    }
    a.line = s.lines + 1;
    a.column = s.offset + (s.cur - s.buffer.data()) - s.line_start + 1;
    const char* p = s.cur;
    a.found[a.found_size++] = *p;
    if (!is_blank(*p++)) {
        while (p < s.end && !is_blank(*p) && a.found_size < a.found.size())
            a.found[a.found_size++] = *p++;
        a.found_more = p < s.end && !is_blank(*p);
    }
    return a;
}

Applied apply(Source& s, const Template& t, std::span<double> reals,
              std::span<long long> integers) {
    std::size_t taken = 0, real_index = 0, integer_index = 0;
    auto ended = [&taken] {
        Applied a;
        a.outcome = taken == 0 ? Outcome::end : Outcome::cut_short;
        return a;
    };
    for (std::size_t i = 0; i < t.size; ++i) {
        Op op = t.ops[i];
        if (op == Op::blank) {
            skip_blanks(s);
            continue;
        }
        if (op == Op::line) {
            if (s.cur == s.end && !fill(s)) return ended();
            if (!skip_line(s)) return mismatch(s, op);
            ++taken;
            continue;
        }
        if (!skip_blanks(s)) return ended();
        bool real = op == Op::real || op == Op::skip_real;
        scan_result r = scan_field(s, real);
        if (r.ec != scan_error::none) {
            if (r.ptr == s.end) return ended();
            return mismatch(s, op);
        }
        if (op == Op::real) reals[real_index++] = real_value(s.cur, r.ptr);
        if (op == Op::integer) integers[integer_index++] = integer_value(s.cur, r.ptr);
        s.cur = r.ptr;
        ++taken;
    }
    Applied a;
    a.outcome = Outcome::complete;
    return a;
}

std::string describe(const Applied& a) {
    std::string text = a.expected == Op::line                                  ? "expected a line of text"
                       : a.expected == Op::integer || a.expected == Op::skip_integer ? "expected an integer"
                                                                                   : "expected a number";
    text += ", found '";
    for (std::size_t i = 0; i < a.found_size; ++i) {
        unsigned char c = static_cast<unsigned char>(a.found[i]);
        if (c == '\n') {
            text += "\\n";
        } else if (c == '\'' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            text += "\\x";
            text += hex[c >> 4];
            text += hex[c & 15];
        }
    }
    if (a.found_more) text += "...";
    text += '\'';
    return text;
}

} // namespace enh
