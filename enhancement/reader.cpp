#include "reader.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// The exponent of a real text whose mantissa ends at p, clamped well inside
// the range of long long; 0 without one.
static long long exponent_value(const char* p, const char* last) {
    constexpr long long clamp = 1'000'000'000'000;
    if (p == last) return 0;
    ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    long long exponent = 0;
    for (; p < last; ++p) exponent = std::min(clamp, exponent * 10 + (*p - '0'));
    return negative ? -exponent : exponent;
}

// Decimal exponent of the leading nonzero digit of a real text without its
// sign; the text has a nonzero digit.
static long long leading_exponent(const char* first, const char* last) {
    const char* mantissa_end =
        std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
    long long lead = std::find(first, mantissa_end, '.') - first - 1;
    for (const char* p = first; p < mantissa_end && (*p == '0' || *p == '.'); ++p)
        lead -= *p == '0';
    return lead + exponent_value(mantissa_end, last);
}

// w * 10^n + the n digits at p, eight at a time where it can; it wraps
// beyond 19 digits. Returns the end of the digits.
[[gnu::always_inline]] inline static const char* accumulate_digits(const char* p, const char* last,
                                                                   std::uint64_t& w) {
    if constexpr (std::endian::native == std::endian::little) {
        while (last - p >= 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            if (non_digits(v) != 0) break;
            v = ((v & 0x0f0f0f0f0f0f0f0f) * 2561) >> 8;
            v = ((v & 0x00ff00ff00ff00ff) * 6553601) >> 16;
            v = ((v & 0x0000ffff0000ffff) * 42949672960001) >> 32;
            w = w * 100000000 + v;
            p += 8;
        }
    }
    for (; p < last && is_digit(*p); ++p) w = w * 10 + static_cast<std::uint64_t>(*p - '0');
    return p;
}

// The value of w * 10^exponent when both are exact doubles, so that one
// correctly rounded operation gives it; false otherwise.
[[gnu::always_inline]] inline static bool exact_value(const char* first, const char* last,
                                                      double& value) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::uint64_t w = 0;
    const char* p = first;
    p = accumulate_digits(p, last, w);
    std::ptrdiff_t digits = p - first, fraction = 0;
    if (p < last && *p == '.') {
        const char* f = ++p;
        p = accumulate_digits(p, last, w);
        fraction = p - f;
    }
    // Up to 19 digits w cannot have wrapped.
    if (digits + fraction > 19 || w > std::uint64_t{1} << 53) return false;
    long long exponent = exponent_value(p, last) - fraction;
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
    s.unchecked_end = s.unchecked_end > s.cur ? base + (s.unchecked_end - s.cur) : nullptr;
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
        const char* feed = static_cast<const char*>(
            std::memchr(s.cur, '\n', static_cast<std::size_t>(s.end - s.cur)));
        any = any || (feed ? feed : s.end) != s.cur;
        if (feed) {
            s.cur = feed;
            return any;
        }
        s.cur = s.end;
        if (!fill(s)) return any;
    }
}

// Byte classes of 64 bytes, a bit per byte.
struct Classes {
    std::uint64_t blank, digit, sign, point, exp, feed;

    // The classes of the bytes from at on.
    void add(int at, std::uint64_t b, std::uint64_t d, std::uint64_t s, std::uint64_t p,
             std::uint64_t e, std::uint64_t f) {
        blank |= b << at, digit |= d << at, sign |= s << at;
        point |= p << at, exp |= e << at, feed |= f << at;
    }
};

#if defined(__SSE2__)
[[gnu::always_inline]] inline static std::uint64_t bits(__m128i m) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(m));
}

[[gnu::always_inline]] inline static Classes classify(const char* p) {
    Classes c{};
    for (int k = 0; k < 4; ++k) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // Unsigned x <= n as min(x, n) == x.
        __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
        __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
        __m128i t = _mm_sub_epi8(v, _mm_set1_epi8('\t'));
        __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(4)), t),
                                     _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
        __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('+')),
                                    _mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
        __m128i point = _mm_cmpeq_epi8(v, _mm_set1_epi8('.'));
        __m128i exp = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'));
        __m128i feed = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
        c.add(16 * k, bits(blank), bits(digit), bits(sign), bits(point), bits(exp), bits(feed));
    }
    return c;
}
#else
[[gnu::always_inline]] inline static Classes classify(const char* p) {
    Classes c{};
    for (int i = 0; i < 64; ++i) {
        char ch = p[i];
        std::uint64_t bit = std::uint64_t{1} << i;
        if (is_blank(ch)) c.blank |= bit;
        if (is_digit(ch)) c.digit |= bit;
        if (ch == '+' || ch == '-') c.sign |= bit;
        if (ch == '.') c.point |= bit;
        if (ch == 'e' || ch == 'E') c.exp |= bit;
        if (ch == '\n') c.feed |= bit;
    }
    return c;
}
#endif

// Classifies whole blocks, with the widest vectors the processor has.
using Classifier = void (*)(const char* p, std::size_t blocks, Classes* out);

static void classify_blocks(const char* p, std::size_t blocks, Classes* out) {
    for (std::size_t b = 0; b < blocks; ++b) out[b] = classify(p + 64 * b);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] static std::uint64_t bits(__m256i m) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

[[gnu::target("avx2")]] static void classify_blocks_avx2(const char* p, std::size_t blocks,
                                                         Classes* out) {
    for (std::size_t b = 0; b < blocks; ++b) {
        Classes c{};
        for (int k = 0; k < 2; ++k) {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64 * b + 32 * k));
            __m256i d = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
            __m256i digit = _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(9)), d);
            __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8('\t'));
            __m256i blank =
                _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(4)), t),
                                _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')));
            __m256i sign = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('+')),
                                           _mm256_cmpeq_epi8(v, _mm256_set1_epi8('-')));
            __m256i point = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('.'));
            __m256i exp = _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)),
                                            _mm256_set1_epi8('e'));
            __m256i feed = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'));
            c.add(32 * k, bits(blank), bits(digit), bits(sign), bits(point), bits(exp), bits(feed));
        }
        out[b] = c;
    }
}
#endif

static Classifier best_classifier() {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return classify_blocks_avx2;
#endif
    return classify_blocks;
}

static const Classifier classify_fast = best_classifier();

// What a block hands to the next: the classes of its last byte, and the
// carries of the digit runs still open.
struct Carry {
    std::uint64_t blank = 1, digit = 0, sign = 0, point = 0, exp = 0;
    std::uint64_t start_sign = 0, exp_sign = 0, bare_point = 0, fraction = 0, exponent = 0;
};

// Masks of the bytes just after those of m.
[[gnu::always_inline]] inline static std::uint64_t after(std::uint64_t m, std::uint64_t carry) {
    return (m << 1) | carry;
}

// The bytes just after the runs of digits that begin at starts.
[[gnu::always_inline]] inline static std::uint64_t
run_ends(std::uint64_t digits, std::uint64_t starts, std::uint64_t& carry) {
    std::uint64_t sum = 0;
    bool first = __builtin_add_overflow(digits, starts, &sum);
    bool second = __builtin_add_overflow(sum, carry, &sum);
    carry = first || second;
    return sum & ~digits;
}

// True if every text between whitespace in the block, carried on from the
// blocks before, is one whole real of the grammar. Each rule below names a
// way to leave the grammar; together they leave only
//   [sign] (digits ["." [digits]] | "." digits) [("e" | "E") [sign] digits].
[[gnu::always_inline]] inline static bool check_block(const Classes& c, Carry& k,
                                                      std::uint64_t& starts, std::uint64_t& ends) {
    std::uint64_t B = c.blank, D = c.digit, S = c.sign, P = c.point, E = c.exp;
    std::uint64_t after_blank = after(B, k.blank), after_digit = after(D, k.digit);
    std::uint64_t after_sign = after(S, k.sign), after_point = after(P, k.point);
    std::uint64_t after_exp = after(E, k.exp);
    std::uint64_t start = ~B & after_blank;
    std::uint64_t start_sign = S & start, exp_sign = S & after_exp;
    std::uint64_t after_start_sign = after(start_sign, k.start_sign);
    std::uint64_t after_exp_sign = after(exp_sign, k.exp_sign);
    std::uint64_t bare_point = P & ~after_digit;
    std::uint64_t bad = ~(B | D | S | P | E);                              // another character
    bad |= S & ~(start | after_exp);                                       // a sign inside
    bad |= after_sign & ~D & ~(P & after_start_sign);                      // a sign before no digit
    bad |= E & ~(after_digit | after_point);                               // "e" after no mantissa
    bad |= after_exp & ~(S | D);                                           // "e" before no exponent
    bad |= P & ~(start | after_start_sign | after_digit);                  // a point after "e"
    bad |= after(bare_point, k.bare_point) & ~D;                           // a point without digits
    bad |= run_ends(D, D & after_point, k.fraction) & P;                   // a second point
    bad |= run_ends(D, D & (after_exp | after_exp_sign), k.exponent) & ~B; // after the exponent
    k.blank = B >> 63, k.digit = D >> 63, k.sign = S >> 63, k.point = P >> 63, k.exp = E >> 63;
    k.start_sign = start_sign >> 63, k.exp_sign = exp_sign >> 63;
    k.bare_point = bare_point >> 63;
    starts = start;
    ends = B & ~after_blank;
    return bad == 0;
}

// std::popcount is a library call where the target lacks an instruction.
[[gnu::always_inline]] inline static std::int64_t ones(std::uint64_t x) {
#if defined(__POPCNT__) || !(defined(__x86_64__) || defined(__i386__))
    return std::popcount(x);
#else
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0f;
    return static_cast<std::int64_t>((x * 0x0101010101010101) >> 56);
#endif
}

// Adds the offsets of the set bits of m, plus at, to list.
static void offsets(std::uint64_t m, std::size_t at, std::uint16_t* list, std::size_t& n) {
    for (; m != 0; m &= m - 1)
        list[n++] = static_cast<std::uint16_t>(at + static_cast<std::size_t>(std::countr_zero(m)));
}

// Checks the text at s.cur, where a field starts, as a region of whole reals
// ending in whitespace. Returns how many reals it holds, or -1 where it is
// not one; lists where they begin and end if list is set.
static std::int64_t check_region(Source& s, bool list) {
    constexpr std::size_t size = Source::region_size;
    if (!s.regions || s.cur < s.unchecked_end) return -1;
    if (static_cast<std::size_t>(s.end - s.cur) < size) fill(s);
    const char* first = s.cur;
    std::size_t available = static_cast<std::size_t>(s.end - first);
    const char* last = s.end;
    if (available > size || !s.eof) {
        last = first + std::min(available, size);
        while (last > first && !is_blank(last[-1])) --last;
        if (last == first) {
            s.unchecked_end = first + std::min(available, size);
            return -1;
        }
    }
    std::size_t n = static_cast<std::size_t>(last - first);
    Carry carry;
    std::size_t starts_listed = 0, ends_listed = 0;
    std::int64_t feeds = 0;
    const char* last_feed = nullptr;
    std::int64_t fields = 0;
    // Past the end, blanks: a real at the end of input ends there.
    std::size_t whole = n / 64, blocks = (n + 63) / 64 + (n % 64 == 0 && !is_blank(last[-1]));
    std::array<Classes, size / 64 + 1> classes;
    classify_fast(first, whole, classes.data());
    if (blocks > whole) {
        char padded[64];
        std::memset(padded, ' ', sizeof padded);
        std::memcpy(padded, first + 64 * whole, n % 64);
        classes[whole] = classify(padded);
    }
    for (std::size_t b = 0, i = 0; b < blocks; ++b, i += 64) {
        const Classes& c = classes[b];
        std::uint64_t starts = 0, ends = 0;
        if (!check_block(c, carry, starts, ends)) {
            s.unchecked_end = last;
            return -1;
        }
        if (list) {
            offsets(starts, i, s.token_start.data(), starts_listed);
            offsets(ends, i, s.token_end.data(), ends_listed);
        } else {
            fields += ones(starts);
        }
        if (c.feed != 0) {
            feeds += ones(c.feed);
            last_feed = first + i + 63 - std::countl_zero(c.feed);
        }
    }
    if (list) fields = static_cast<std::int64_t>(starts_listed);
    s.region_base = first;
    s.region_end = last;
    s.token = 0;
    s.tokens = starts_listed;
    s.region_feeds = feeds;
    s.region_last_feed = last_feed;
    return fields;
}

// Leaves the region at p, counting the line feeds before p.
static void leave_region(Source& s, const char* p) {
    auto offset = [&s](const char* q) { return s.offset + (q - s.buffer.data()); };
    if (p == s.region_end) {
        s.lines += s.region_feeds;
        if (s.region_last_feed) s.line_start = offset(s.region_last_feed) + 1;
    } else {
        for (const char* q = s.region_base; q < p; ++q) {
            if (*q == '\n') ++s.lines, s.line_start = offset(q) + 1;
        }
    }
    s.cur = p;
    s.region_base = s.region_end = nullptr;
}

// Skips whitespace in or after the region; false at the end of input.
static bool skip_to_field(Source& s) {
    if (s.region_base) {
        if (s.token < s.tokens) {
            s.cur = s.region_base + s.token_start[s.token];
            return true;
        }
        leave_region(s, s.region_end);
    }
    return skip_blanks(s);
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

// Applies t to a record that lies whole in the region: its fields by index,
// with nothing left to check but that each integer is a whole real's text.
// False, with s as it was, where that does not hold.
static bool apply_in_region(Source& s, const Template& t, std::span<double> reals,
                            std::span<long long> integers) {
    if (!s.region_base || s.tokens - s.token < t.fields || t.line) return false;
    std::size_t token = s.token, real_index = 0, integer_index = 0;
    for (std::size_t i = 0; i < t.size; ++i) {
        Op op = t.ops[i];
        if (op == Op::blank) continue;
        const char* start = s.region_base + s.token_start[token];
        const char* end = s.region_base + s.token_end[token];
        ++token;
        if (op == Op::real) {
            reals[real_index++] = real_value(start, end);
        } else if (op == Op::integer || op == Op::skip_integer) {
            scan_result r = scan_integer(start, end);
            if (r.ec != scan_error::none || r.ptr != end) return false;
            if (op == Op::integer) integers[integer_index++] = integer_value(start, end);
        }
    }
    s.token = token;
    s.cur = s.region_base + s.token_end[token - 1];
    if (t.size > 0 && t.ops[t.size - 1] == Op::blank) skip_to_field(s);
    return true;
}

Applied apply(Source& s, const Template& t, std::span<double> reals,
              std::span<long long> integers) {
    if (apply_in_region(s, t, reals, integers)) return Applied{Outcome::complete};
    std::size_t taken = 0, real_index = 0, integer_index = 0;
    auto ended = [&taken] {
        Applied a;
        a.outcome = taken == 0 ? Outcome::end : Outcome::cut_short;
        return a;
    };
    for (std::size_t i = 0; i < t.size; ++i) {
        Op op = t.ops[i];
        if (op == Op::blank) {
            skip_to_field(s);
            continue;
        }
        if (op == Op::line) {
            if (s.region_base) leave_region(s, s.cur);
            if (s.cur == s.end && !fill(s)) return ended();
            if (!skip_line(s)) return mismatch(s, op);
            ++taken;
            continue;
        }
        if (!skip_to_field(s)) return ended();
        bool real = op == Op::real || op == Op::skip_real;
        if (s.region_base || check_region(s, true) >= 0) {
            const char* start = s.region_base + s.token_start[s.token];
            const char* end = s.region_base + s.token_end[s.token];
            if (real) {
                if (op == Op::real) reals[real_index++] = real_value(start, end);
                s.cur = end;
                ++s.token;
                ++taken;
                continue;
            }
            scan_result r = scan_integer(start, end);
            if (r.ec == scan_error::none) {
                if (op == Op::integer) integers[integer_index++] = integer_value(start, r.ptr);
                s.cur = r.ptr;
                ++s.token;
                ++taken;
                // "1.0": the rest of the real is the next field's to read.
                if (r.ptr != end) leave_region(s, s.cur);
                continue;
            }
            leave_region(s, start);
        }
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

Counted count_reals(Source& s) {
    static constexpr Template one = compile("%*lf");
    Counted c;
    for (;;) {
        if (!skip_to_field(s)) {
            c.applied = Applied{};
            return c;
        }
        if (s.region_base) {
            c.fields += static_cast<std::int64_t>(s.tokens - s.token);
            leave_region(s, s.region_end);
            continue;
        }
        if (std::int64_t fields = check_region(s, false); fields >= 0) {
            c.fields += fields;
            leave_region(s, s.region_end);
            continue;
        }
        bool regions = s.regions;
        s.regions = false;
        c.applied = apply(s, one, {});
        s.regions = regions;
        if (c.applied.outcome != Outcome::complete) return c;
        ++c.fields;
    }
}

std::string describe(const Applied& a) {
    std::string text = a.expected == Op::line ? "expected a line of text"
                       : a.expected == Op::integer || a.expected == Op::skip_integer
                           ? "expected an integer"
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
