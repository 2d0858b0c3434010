#include "cursor.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

namespace enh {

// A field that may pass a quarter of the buffer and 64 characters is read in pieces, and only once.
static scan_result scan_field(Input& in, bool real) {
    const auto longest =
        static_cast<std::ptrdiff_t>(std::max<std::size_t>(in.buffer.size() / 4, 64));
    for (;;) {
        scan_result s = real ? scan_real(in.cur, in.end) : scan_integer(in.cur, in.end);
        if (in.eof) return s;
        if (s.ec == scan_error::none ? in.end - s.ptr >= scan_lookahead : s.ptr < in.end) return s;
        if (in.end - in.cur >= longest) return {nullptr, scan_error::none};
        fill(in);
    }
}

static void read_long(Input& in, bool real, LongField& f) {
    f = LongField{};
    in.cur = sign_of(in.cur, in.end, f.negative);
    bool fraction = false;
    // Digits and a point, as far as they go, a buffer at a time.
    for (;;) {
        const char* p = in.cur;
        for (; p < in.end; ++p) {
            if (*p == '.' && real && !fraction) {
                fraction = f.real = true;
                continue;
            }
            if (!is_digit(*p)) break;
            f.mantissa.add(*p, fraction);
        }
        in.cur = p;
        if (p < in.end || !fill(in)) break;
    }
    if (!real) return;
    have(in, scan_lookahead);
    const char* digit = exponent_digits(in.cur, in.end);
    if (!digit) return;
    bool negative = digit[-1] == '-';
    f.real = true;
    in.cur = digit;
    for (;;) {
        const char* p = in.cur;
        for (; p < in.end && is_digit(*p); ++p) f.exponent = add_exponent_digit(f.exponent, *p);
        in.cur = p;
        if (p < in.end || !fill(in)) break;
    }
    if (negative) f.exponent = -f.exponent;
}

// A long real's value: its kept digits, and a 1 after them where more follow, read as a short text.
double long_value(const LongField& f) {
    const Significant<768>& m = f.mantissa;
    char text[800] = "-0.";
    std::memcpy(text + 3, m.digits.data(), m.count);
    char* p = text + 3 + m.count;
    if (m.more) *p++ = '1';
    *p++ = 'e';
    p = std::to_chars(p, text + sizeof text, m.point + f.exponent).ptr;
    return real_value(text + !f.negative, p);
}

// Every digit of an integer that fits long long is kept.
long long long_integer(const LongField& f) {
    const Significant<768>& m = f.mantissa;
    if (m.point > static_cast<std::int64_t>(m.count)) return f.negative ? LLONG_MIN : LLONG_MAX;
    return integer_of_digits(f.negative, m.digits.data(), m.digits.data() + m.count);
}

Position locate_anywhere(const Cursor& c, const char* p) {
    if (!c.region.base) return position_of(c.in, p);
    // In a region, its line feeds before p are counted here.
    const Region& g = c.region;
    Feeds f = feeds_before(g, p);
    std::int64_t line_start = f.after_last ? offset_of(c.in, f.after_last) : c.in.line_start;
    return {c.in.lines + f.count + 1, offset_of(c.in, p) - line_start + 1};
}

bool feed_before(const Cursor& c, const char* p) {
    for (; p > c.region.base && is_blank(p[-1]); --p)
        if (p[-1] == '\n') return true;
    return p == c.region.base && c.line_began;
}

// Leaves the region at p, counting the line feeds before p.
static void leave_at(Cursor& c, const char* p) {
    c.line_began = feed_before(c, p);
    Feeds f = feeds_before(c.region, p);
    c.in.lines += f.count;
    if (f.after_last) c.in.line_start = offset_of(c.in, f.after_last);
    c.in.cur = p;
    c.region.base = c.region.end = nullptr;
}

void leave_region(Cursor& c) {
    if (c.region.base) leave_at(c, c.in.cur);
}

// Indexes the text from a field at the cursor as a region of whole reals that ends in whitespace or
// at the end of the input; false where it is not one.
static bool open_region(Cursor& c, Build how, std::uint64_t pick = 0) {
    c.region.pick = pick;
    constexpr std::size_t size = Region::size;
    Input& in = c.in;
    if (offset_of(in, in.cur) < c.unchecked_end) return false;
    // Near the buffer's end a region takes what is left: reading on then moves little text.
    if (static_cast<std::size_t>(in.end - in.cur) < size / 16) fill(in);
    const char* first = in.cur;
    const char* limit = first + std::min(static_cast<std::size_t>(in.end - first), size);
    const char* last = limit;
    if (limit != in.end || !in.eof)
        while (last > first && !is_blank(last[-1])) --last;
    if (last == first || index_region(first, last, c.region, how) < 0) {
        c.unchecked_end = offset_of(in, last == first ? limit : last); // no blank: all of it fails
        return false;
    }
    c.token = 0;
    return true;
}

bool open_records(Cursor& c, std::size_t period, std::uint64_t pick) {
    if (c.region.base) return false;
    if (pick != 0) {
        c.region.period = period;
        c.region.phase = 0;
    }
    return open_region(c, Build::listed, pick);
}

bool skip_to_field(Cursor& c) {
    // A picked list lists only some reals: fields are then found on their own.
    if (c.region.base && c.region.picked) leave_at(c, c.in.cur);
    if (c.region.base) {
        if (c.token < c.region.tokens) {
            c.in.cur = c.region.base + c.region.start[c.token];
            return true;
        }
        leave_at(c, c.region.end);
    }
    std::int64_t lines = c.in.lines;
    bool more = skip_blanks(c.in);
    if (c.in.lines != lines) c.line_began = true;
    return more;
}

Index index_of_real(const Cursor& c, const Field& f) {
    if (!f.first && !c.long_field.real) return {long_integer(c.long_field), true};
    const double x = real_of(c, f);
    constexpr double limit = 0x1p63;
    long long whole = x >= limit ? LLONG_MAX : x < -limit ? LLONG_MIN : static_cast<long long>(x);
    return {whole, x == std::trunc(x)};
}

static Next next_listed(Cursor& c, Kind kind, Field& f) {
    const Region& g = c.region;
    const char* start = g.base + g.start[c.token];
    const char* end = scan_real(start, g.end).ptr;
    f = {start, end, c.in.end};
    if (kind != Kind::real) {
        scan_result s = scan_integer(start, end);
        if (s.ec != scan_error::none) {
            leave_at(c, start); // no integer begins there: it is scanned, and fits no field
            return Next::mismatch;
        }
        f.digits_end = s.ptr;
    }
    ++c.token;
    c.in.cur = end;
    if (kind == Kind::integer && f.digits_end != end) {
        f.last = f.digits_end; // "1.0": the rest of the real is the next field's to read
        f.goes_on = true;
        leave_at(c, f.last);
    }
    return Next::taken;
}

const Region* index_counted(Cursor& c, std::size_t period, std::size_t phase, bool masked) {
    if (c.region.base) return nullptr;
    c.region.period = period;
    c.region.phase = phase;
    return open_region(c, masked ? Build::masked : Build::counted) ? &c.region : nullptr;
}

void pass_region(Cursor& c) {
    c.token = c.region.tokens;
    leave_at(c, c.region.end);
}

Next next_field(Cursor& c, Kind kind, Field& f) {
    if (c.region.base && c.region.picked) leave_at(c, c.in.cur);
    if (c.region.base || (c.finding == Finding::listed && open_region(c, Build::listed))) {
        Next n = next_listed(c, kind, f);
        if (n != Next::mismatch) return n;
    }
    Input& in = c.in;
    scan_result s = scan_field(in, kind == Kind::real);
    if (s.ec != scan_error::none) return s.ptr == in.end ? Next::ended : Next::mismatch;
    std::ptrdiff_t digits = s.ptr ? s.ptr - in.cur : 0; // a length, as reading on may move the text
    if (s.ptr && kind == Kind::index) s = scan_field(in, true);
    c.line_began = false;
    if (!s.ptr) { // too long to hold: read in pieces
        f = {};
        c.long_at = position_of(in, in.cur);
        read_long(in, kind != Kind::integer, c.long_field);
        have(in, scan_lookahead);
        f.goes_on = kind == Kind::integer && goes_on_as_real(in.cur, in.end);
        c.field_end = offset_of(in, in.cur);
        c.field_size = 0;
        return Next::taken;
    }
    // goes_on looks only as far as the look-ahead reaches.
    f = {in.cur, s.ptr, in.end, kind == Kind::real ? nullptr : in.cur + digits,
         kind == Kind::integer && goes_on_as_real(s.ptr, in.end)};
    c.field_end = offset_of(in, s.ptr);
    c.field_size = static_cast<std::size_t>(s.ptr - in.cur);
    if (c.field_size > c.field_text.size()) c.field_size = 0;
    std::memcpy(c.field_text.data(), in.cur, c.field_size);
    in.cur = s.ptr;
    return Next::taken;
}

Next next_line(Cursor& c, Field& f) {
    leave_region(c);
    Input& in = c.in;
    if (in.cur == in.end && !fill(in)) return Next::ended;
    Position at = position_of(in, in.cur);
    if (!skip_line(in)) return Next::mismatch;
    f = {}; // the line is passed: it is located where it began
    c.long_at = at;
    c.line_began = false;
    return Next::taken;
}

Mismatch mismatch_at(Cursor& c) {
    leave_region(c);
    Input& in = c.in;
    Mismatch m{};
    std::int64_t at = offset_of(in, in.cur);
    if (at == c.field_end) { // the field just before, glued to the text found
        m.before = c.field_text;
        m.before_size = c.field_size;
    }
    have(in, m.found.size() + 1);
    m.at = position_of(in, in.cur);
    if (in.line_start >= in.offset) {
        const char* q = in.buffer.data() + (in.line_start - in.offset);
        while (q < in.cur && is_blank(*q)) ++q;
        m.leads_line = q == in.cur;
    }
    const char* p = in.cur;
    m.found[m.found_size++] = *p;
    if (!is_blank(*p++)) {
        while (p < in.end && !is_blank(*p) && m.found_size < m.found.size())
            m.found[m.found_size++] = *p++;
        m.found_more = p < in.end && !is_blank(*p);
    }
    std::string_view found(m.found.data(), m.found_size);
    if (found.find('\0') != std::string_view::npos ||
        (at == 0 && (found.starts_with("\xff\xfe") || found.starts_with("\xfe\xff"))))
        m.encoding = wide_encoding(in);
    return m;
}

bool text_follows(Cursor& c, Position& where) {
    if (!skip_to_field(c)) return false;
    where = locate(c, c.in.cur);
    return true;
}

} // namespace enh
