#include "record.hpp"

#include "numbers.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace enh {

Reader file_reader(std::FILE* file, std::size_t block) {
    Reader r;
    r.in = file_input(file, block);
    return r;
}

Reader memory_reader(std::string_view text, std::size_t chunk) {
    Reader r;
    r.in = memory_input(text, chunk);
    return r;
}

static bool in_region(const Reader& r) { return r.region.base != nullptr; }

// Where p is: in a region, its line feeds before p are counted here.
static Position position(const Reader& r, const char* p) {
    if (!in_region(r)) return position_of(r.in, p);
    Feeds f = feeds_before(r.region, p);
    std::int64_t line_start = f.after_last ? offset_of(r.in, f.after_last) : r.in.line_start;
    return {r.in.lines + f.count + 1, offset_of(r.in, p) - line_start + 1};
}

// Whether a line feed lies in the whitespace just before p, a place in the
// region where a real begins or ends; at the region's start, whether one came
// before the region.
static bool feed_before(const Reader& r, const char* p) {
    for (; p > r.region.base && is_blank(p[-1]); --p)
        if (p[-1] == '\n') return true;
    return p == r.region.base && r.line_began;
}

// Leaves the region at p, counting the line feeds before p; began: whether
// a line feed lies between the last field taken and p.
static void leave_region(Reader& r, const char* p, bool began) {
    Region& g = r.region;
    Feeds f = feeds_before(g, p);
    r.in.lines += f.count;
    if (f.after_last) r.in.line_start = offset_of(r.in, f.after_last);
    r.line_began = began;
    r.in.cur = p;
    g.base = g.end = nullptr;
}

static void leave_at_end(Reader& r) { leave_region(r, r.region.end, feed_before(r, r.region.end)); }

// Indexes the text at r.in.cur, where a field starts, as a region of whole
// reals ending in whitespace. Returns how many reals it holds, or -1 where it
// is not one.
static std::int64_t check_region(Reader& r, bool list) {
    constexpr std::size_t size = Region::size;
    Input& in = r.in;
    if (!r.regions || offset_of(in, in.cur) < r.unchecked_end) return -1;
    if (static_cast<std::size_t>(in.end - in.cur) < size) fill(in);
    const char* first = in.cur;
    std::size_t available = static_cast<std::size_t>(in.end - first);
    const char* last = in.end;
    if (available > size || !in.eof) {
        last = first + std::min(available, size);
        while (last > first && !is_blank(last[-1])) --last;
        if (last == first) {
            r.unchecked_end = offset_of(in, first + std::min(available, size));
            return -1;
        }
    }
    std::int64_t reals = index_region(first, last, r.region, list);
    if (reals < 0) {
        r.unchecked_end = offset_of(in, last);
        return -1;
    }
    r.token = 0;
    return reals;
}

// Skips whitespace in or after the region; false at the end of input.
static bool skip_to_field(Reader& r) {
    if (in_region(r)) {
        if (r.token < r.region.tokens) {
            r.in.cur = r.region.base + r.region.start[r.token];
            return true;
        }
        leave_at_end(r);
    }
    std::int64_t lines = r.in.lines;
    bool more = skip_blanks(r.in);
    if (r.in.lines != lines) r.line_began = true;
    return more;
}

// Scans the field at in.cur, reading on only while the characters that can
// still change the result are not all in the buffer: the look-ahead is
// bounded, so a long run of number characters is read once. A field that
// could go on past a quarter of the buffer, and past 64 characters, is too
// long to hold: ptr is null, and stream_field reads it.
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

// Reads the field at in.cur, a real or, without real, an integer, that is
// too long to hold, into r.long_field, taking it from the input as it goes.
static void stream_field(Reader& r, bool real) {
    constexpr std::int64_t clamp = 1'000'000'000'000;
    Input& in = r.in;
    LongField& f = r.long_field;
    f = LongField{};
    f.negative = *in.cur == '-';
    in.cur += *in.cur == '+' || *in.cur == '-';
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
            if (f.count == 0 && *p == '0') {
                f.point -= fraction;
                continue;
            }
            if (f.count < f.digits.size())
                f.digits[f.count++] = *p;
            else
                f.more = f.more || *p != '0';
            f.point += !fraction;
        }
        in.cur = p;
        if (p < in.end || !fill(in)) break;
    }
    if (!real) return;
    have(in, 3);
    const char* digit = exponent_digits(in.cur, in.end);
    if (!digit) return;
    bool negative = digit[-1] == '-';
    f.real = true;
    in.cur = digit;
    for (;;) {
        const char* p = in.cur;
        for (; p < in.end && is_digit(*p); ++p)
            f.exponent = std::min(clamp, f.exponent * 10 + (*p - '0'));
        in.cur = p;
        if (p < in.end || !fill(in)) break;
    }
    if (negative) f.exponent = -f.exponent;
}

// The value of a long real: its kept digits, and a 1 after them where more
// follow, read as a short text.
static double long_value(const LongField& f) {
    if (f.count == 0) return f.negative ? -0.0 : 0.0;
    char text[800] = "0.";
    std::memcpy(text + 2, f.digits.data(), f.count);
    char* p = text + 2 + f.count;
    if (f.more) *p++ = '1';
    *p++ = 'e';
    std::int64_t exponent = f.point + f.exponent;
    p = std::to_chars(p, text + sizeof text, exponent).ptr;
    double x = 0;
    if (std::from_chars(text, p, x).ec == std::errc::result_out_of_range)
        x = exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return f.negative ? -x : x;
}

// The value of a long integer, clamped to long long.
static long long long_integer(const LongField& f) {
    if (f.point > 19 ||
        (f.point == 19 && std::string_view(f.digits.data(), 19) > "9223372036854775807"))
        return f.negative ? LLONG_MIN : LLONG_MAX;
    long long value = 0;
    for (std::size_t i = 0; i < f.count; ++i) value = value * 10 + (f.digits[i] - '0');
    return f.negative ? -value : value;
}

// "UTF-16" or "UTF-32" where the first bytes of the input show it so
// encoded: by its byte order mark, or by where the NUL bytes of its ASCII
// characters fall.
static const char* wide_encoding(const Input& in) {
    const unsigned char* h = in.head.data();
    bool two = in.head_size >= 2, four = in.head_size == 4;
    if (four && ((h[0] == 0xff && h[1] == 0xfe && h[2] == 0 && h[3] == 0) ||
                 (h[0] == 0 && h[1] == 0 && h[2] == 0xfe && h[3] == 0xff)))
        return "UTF-32";
    if (two && ((h[0] == 0xff && h[1] == 0xfe) || (h[0] == 0xfe && h[1] == 0xff))) return "UTF-16";
    if (four && h[1] == 0 && h[2] == 0 && (h[0] == 0) != (h[3] == 0)) return "UTF-32";
    if (two && (h[0] == 0) != (h[1] == 0)) return "UTF-16";
    return nullptr;
}

static Applied mismatch(Reader& r, Applied a, Op expected, std::size_t taken) {
    Input& in = r.in;
    a.begun = taken != 0;
    a.inside_line = a.inside_line && a.begun;
    a.outcome = Outcome::mismatch;
    a.expected = expected;
    // The field just before, where the text found is glued to it.
    std::int64_t at = offset_of(in, in.cur);
    if (at == r.field_end) {
        a.before = r.field_text;
        a.before_size = r.field_size;
    }
    have(in, a.found.size() + 1);
    a.at = position_of(in, in.cur);
    const char* p = in.cur;
    a.found[a.found_size++] = *p;
    if (!is_blank(*p++)) {
        while (p < in.end && !is_blank(*p) && a.found_size < a.found.size())
            a.found[a.found_size++] = *p++;
        a.found_more = p < in.end && !is_blank(*p);
    }
    std::string_view found(a.found.data(), a.found_size);
    if (found.find('\0') != std::string_view::npos ||
        (at == 0 && (found.starts_with("\xff\xfe") || found.starts_with("\xfe\xff"))))
        a.encoding = wide_encoding(in);
    return a;
}

// The first field of a record begins at p.
static void begin_record(Reader& r, Applied& a, const char* p, bool inside) {
    a.inside_line = inside;
    a.start = offset_of(r.in, p);
    if (inside || r.locate_start) r.seen.start = position(r, p);
}

// The stored real k, x, located where the reader is asked to: locate says
// where its text begins.
template <class Locate> static double noted(Reader& r, std::size_t k, double x, Locate locate) {
    if (x == 0 && r.locate_zero && r.seen.zero.line == 0) r.seen.zero = locate();
    if (x != 0 && (x < 0 ? -x : x) < r.locate_below && k < r.seen.small.size() &&
        r.seen.small[k].line == 0)
        r.seen.small[k] = locate();
    return x;
}

static double value(Reader& r, std::size_t k, const char* first, const char* last) {
    return noted(r, k, real_value(first, last), [&] { return position(r, first); });
}

static void store(Reader& r, std::span<double> reals, std::size_t& k, const char* first,
                  const char* last, bool) {
    reals[k] = value(r, k, first, last);
    ++k;
}

// A text is handed over only where it stays in the buffer until the caller
// has used it, and can be located: from a record read whole by index.
static void store(Reader& r, std::span<Stored> reals, std::size_t& k, const char* first,
                  const char* last, bool text) {
    if (text) {
        reals[k++] = {first, last, 0.0};
        return;
    }
    reals[k] = {nullptr, nullptr, value(r, k, first, last)};
    ++k;
}

// A long real's value, whose text began at.
static void store_long(Reader& r, std::span<double> reals, std::size_t& k, Position at) {
    reals[k] = noted(r, k, long_value(r.long_field), [at] { return at; });
    ++k;
}
static void store_long(Reader& r, std::span<Stored> reals, std::size_t& k, Position at) {
    reals[k] = {nullptr, nullptr, noted(r, k, long_value(r.long_field), [at] { return at; })};
    ++k;
}

// The index of a text that begins as an integer and goes on as a real, of
// value x: x clamped to long long; one that is not whole is located.
template <class Locate> static long long index_of(Reader& r, double x, Locate locate) {
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (x != std::trunc(x) && r.seen.index_not_whole.line == 0) r.seen.index_not_whole = locate();
    if (x >= limit) return LLONG_MAX;
    if (x < -limit) return LLONG_MIN;
    return static_cast<long long>(x);
}

// The index of the text [first, last), a real that begins as an integer
// ending at digits_end.
static long long index_value(Reader& r, const char* first, const char* digits_end,
                             const char* last) {
    if (digits_end == last) return integer_value(first, last);
    return index_of(r, real_value(first, last), [&] { return position(r, first); });
}

// Whether the text at in.cur goes on from an integer before it to make a
// real: a point, or an exponent.
static bool goes_on_as_real(Input& in) {
    have(in, 3);
    return (in.cur < in.end && *in.cur == '.') || exponent_digits(in.cur, in.end);
}

// Where the text of real k of the region ends: the index lists only where
// each begins.
static const char* token_end(const Region& g, std::size_t k) {
    return scan_real(g.base + g.start[k], g.end).ptr;
}

// Applies t to a record that lies whole in the region: its fields by index,
// with nothing left to check but that each integer is a whole real's text.
// False, with r as it was, where that does not hold.
template <class Real>
static bool apply_in_region(Reader& r, const Template& t, std::span<Real> reals,
                            std::span<long long> integers, Applied& a) {
    const Region& g = r.region;
    if (!g.base || g.tokens - r.token < t.fields || t.line) return false;
    std::size_t token = r.token, real_index = 0, integer_index = 0;
    for (std::size_t i = 0; i < t.size; ++i) {
        Op op = t.ops[i];
        if (op == Op::blank) continue;
        const char* start = g.base + g.start[token];
        if (op == Op::skip_real) {
            ++token;
            continue;
        }
        const char* end = token_end(g, token);
        ++token;
        if (op == Op::real) {
            store(r, reals, real_index, start, end, true);
        } else if (op == Op::index) {
            scan_result s = scan_integer(start, end);
            if (s.ec != scan_error::none) return false;
            integers[integer_index++] = index_value(r, start, s.ptr, end);
        } else if (op == Op::integer || op == Op::skip_integer) {
            scan_result s = scan_integer(start, end);
            if (s.ec != scan_error::none || s.ptr != end) return false;
            if (op == Op::integer) integers[integer_index++] = integer_value(start, end);
        }
    }
    const char* first = g.base + g.start[r.token];
    begin_record(r, a, first, !feed_before(r, first));
    r.token = token;
    // Whitespace at the end of the region is left for the next field to skip:
    // skipping it may read on, and the texts handed over would move.
    r.in.cur = t.ops[t.size - 1] == Op::blank && token < g.tokens ? g.base + g.start[token]
                                                                  : token_end(g, token - 1);
    return true;
}

WholeRecord peek_record(const Reader& r, std::size_t fields) {
    const Region& g = r.region;
    if (!g.base || g.tokens - r.token < fields) return {};
    if (!feed_before(r, g.base + g.start[r.token])) return {};
    return {&g, r.token, r.in.end};
}

std::int64_t take_record(Reader& r, std::size_t fields) {
    const Region& g = r.region;
    const char* first = g.base + g.start[r.token];
    if (r.locate_start) r.seen.start = position(r, first);
    std::size_t token = r.token + fields;
    r.token = token;
    r.in.cur = token < g.tokens ? g.base + g.start[token] : token_end(g, token - 1);
    return offset_of(r.in, first);
}

template <class Real>
static Applied apply_record(Reader& r, const Template& t, std::span<Real> reals,
                            std::span<long long> integers) {
    Applied a;
    if (apply_in_region(r, t, reals, integers, a)) {
        a.outcome = Outcome::complete;
        a.begun = true;
        return a;
    }
    std::size_t taken = 0, real_index = 0, integer_index = 0;
    auto ended = [&] {
        a.outcome = taken == 0 ? Outcome::end : Outcome::cut_short;
        a.begun = taken != 0;
        a.inside_line = a.inside_line && a.begun;
        return a;
    };
    for (std::size_t i = 0; i < t.size; ++i) {
        Op op = t.ops[i];
        if (op == Op::blank) {
            skip_to_field(r);
            continue;
        }
        if (op == Op::line) {
            if (in_region(r)) leave_region(r, r.in.cur, feed_before(r, r.in.cur));
            if (r.in.cur == r.in.end && !fill(r.in)) return ended();
            if (taken == 0) begin_record(r, a, r.in.cur, !r.line_began);
            if (!skip_line(r.in)) return mismatch(r, a, op, taken);
            r.line_began = false;
            ++taken;
            continue;
        }
        if (!skip_to_field(r)) return ended();
        bool real = op == Op::real || op == Op::skip_real;
        if (in_region(r) || check_region(r, true) >= 0) {
            const Region& g = r.region;
            const char* start = g.base + g.start[r.token];
            const char* end = token_end(g, r.token);
            if (taken == 0) begin_record(r, a, start, !feed_before(r, start));
            if (real) {
                if (op == Op::real) store(r, reals, real_index, start, end, false);
                r.in.cur = end;
                ++r.token;
                ++taken;
                continue;
            }
            scan_result s = scan_integer(start, end);
            if (s.ec == scan_error::none && op == Op::index) {
                integers[integer_index++] = index_value(r, start, s.ptr, end);
                r.in.cur = end;
                ++r.token;
                ++taken;
                continue;
            }
            if (s.ec == scan_error::none) {
                if (op == Op::integer) integers[integer_index++] = integer_value(start, s.ptr);
                ++r.token;
                ++taken;
                if (s.ptr == end) {
                    r.in.cur = end;
                    continue;
                }
                // "1.0": the rest of the real is the next field's to read.
                if (r.seen.integer_goes_on.line == 0) r.seen.integer_goes_on = position(r, start);
                leave_region(r, s.ptr, false);
                continue;
            }
            leave_region(r, start, feed_before(r, start));
        }
        if (taken == 0) begin_record(r, a, r.in.cur, !r.line_began);
        scan_result s = scan_field(r.in, real);
        if (s.ec != scan_error::none) {
            if (s.ptr == r.in.end) return ended();
            return mismatch(r, a, op, taken);
        }
        std::ptrdiff_t digits = s.ptr ? s.ptr - r.in.cur : 0;
        if (s.ptr && op == Op::index) s = scan_field(r.in, true);
        if (!s.ptr) {
            // Too long to hold: read in pieces.
            Position at = position_of(r.in, r.in.cur);
            stream_field(r, real || op == Op::index);
            const LongField& f = r.long_field;
            if (op == Op::real) store_long(r, reals, real_index, at);
            if (op == Op::integer || (op == Op::index && !f.real))
                integers[integer_index++] = long_integer(f);
            if (op == Op::index && f.real)
                integers[integer_index++] = index_of(r, long_value(f), [at] { return at; });
            if (!real && op != Op::index && r.seen.integer_goes_on.line == 0 &&
                goes_on_as_real(r.in))
                r.seen.integer_goes_on = at;
            r.field_end = offset_of(r.in, r.in.cur);
            r.field_size = 0;
            r.line_began = false;
            ++taken;
            continue;
        }
        if (op == Op::index)
            integers[integer_index++] = index_value(r, r.in.cur, r.in.cur + digits, s.ptr);
        if (op == Op::real) store(r, reals, real_index, r.in.cur, s.ptr, false);
        if (op == Op::integer) integers[integer_index++] = integer_value(r.in.cur, s.ptr);
        r.field_end = offset_of(r.in, s.ptr);
        r.field_size = static_cast<std::size_t>(s.ptr - r.in.cur);
        if (r.field_size > r.field_text.size()) r.field_size = 0;
        std::memcpy(r.field_text.data(), r.in.cur, r.field_size);
        if (!real && op != Op::index && r.seen.integer_goes_on.line == 0 &&
            scan_real(r.in.cur, r.in.end).ptr > s.ptr)
            r.seen.integer_goes_on = position_of(r.in, r.in.cur);
        r.in.cur = s.ptr;
        r.line_began = false;
        ++taken;
    }
    a.outcome = Outcome::complete;
    a.begun = true;
    return a;
}

Applied apply(Reader& r, const Template& t, std::span<double> reals,
              std::span<long long> integers) {
    return apply_record(r, t, reals, integers);
}

Applied apply_texts(Reader& r, const Template& t, std::span<Stored> reals,
                    std::span<long long> integers) {
    return apply_record(r, t, reals, integers);
}

void RecordLines::begin(std::int64_t k, Position start, bool inside) {
    if (k == 0) {
        first_line = start.line;
        return;
    }
    if (several || record >= 0 || !inside) return;
    if (k == 1 && start.line == first_line) {
        several = true;
        return;
    }
    record = k;
    at = start;
}

void RecordLines::note(Input& in, std::int64_t start) {
    starts = {starts[1], starts[2], start};
    in.keep = looking() ? starts[0] : -1;
}

void RecordLines::find_line(Input& in, std::int64_t width) {
    in.keep = -1;
    // The text from the start of record - 2 on, if it is still at hand.
    if (record < 2 || starts[0] < in.offset) return;
    auto text = [&in](std::int64_t offset) { return in.buffer.data() + (offset - in.offset); };
    const char* p = text(starts[0]);
    // The fields of the line from p on; false where its end is not at hand.
    auto count_line = [&in](const char*& q, std::int64_t& fields) {
        bool field = false;
        for (fields = 0; q < in.end && *q != '\n'; ++q) {
            fields += !field && !is_blank(*q);
            field = !is_blank(*q);
        }
        return q < in.end || in.eof;
    };
    // Record - 2 fills its line, and record - 1 begins the next line that
    // holds a field.
    std::int64_t fields = 0;
    if (!count_line(p, fields) || fields != width) return;
    const char* line_start = p;
    for (; p < in.end && is_blank(*p); ++p)
        if (*p == '\n') line_start = p + 1;
    if (p != text(starts[1])) return;
    const char* first = p;
    if (!count_line(p, fields) || fields == width) return;
    std::int64_t feeds = std::count(first, static_cast<const char*>(text(starts[2])), '\n');
    line = {{at.line - feeds, first - line_start + 1}, fields};
}

// Looks at each record that begins in the region, indexed without a list:
// whether a line feed lies in the whitespace before it.
static void find_record_starts(Reader& r, std::int64_t width, Counted& c) {
    const Region& g = r.region;
    std::int64_t phase = c.fields % width;
    std::int64_t next = phase == 0 ? 0 : width - phase; // reals before the next record
    std::int64_t record = (c.fields + next) / width;
    for (std::size_t b = 0; b < g.block_count; ++b) {
        std::uint64_t m = g.start_mask[b];
        std::int64_t n = count_ones(m);
        for (; next < n; next += width, ++record) {
            std::uint64_t bits = m;
            for (std::int64_t j = 0; j < next; ++j) bits &= bits - 1;
            const char* start = g.base + 64 * b + std::countr_zero(bits);
            c.lines.note(r.in, offset_of(r.in, start));
            bool inside = !feed_before(r, start);
            if (record == 0 || inside) {
                c.lines.begin(record, position(r, start), inside);
                if (c.lines.record >= 0) c.lines.find_line(r.in, width);
                if (!c.lines.looking()) return;
            }
        }
        next -= n;
    }
}

// Whether no record begins inside a line of the region, told from its lines
// alone, as in a table written one record per line: each line that begins
// in it begins a record and holds width reals, and the reals after its last
// line start are at most width. Where it tells, notes the starts of the last
// records.
static bool lines_hold_records(Reader& r, std::int64_t width, Counted& c) {
    const Region& g = r.region;
    std::int64_t last = c.last_line;
    if (last < 0 || last % width != 0) return false;
    if (r.line_began && c.fields - last != width) return false;
    last = r.line_began ? c.fields : last;
    for (std::size_t i = 0; i < g.lines; ++i) {
        std::int64_t k = c.fields + g.line_real[i];
        if (k - last != width) return false;
        last = k;
    }
    if (c.fields + static_cast<std::int64_t>(g.tokens) - last > width) return false;
    c.last_line = last;
    // The last three lines begin the last three records.
    std::array<const char*, 3> starts{};
    std::size_t found = 0;
    for (std::size_t b = g.block_count; b-- > 0 && found < 3;)
        for (std::uint64_t m = g.line_mask[b]; m != 0 && found < 3;
             m &= ~(std::uint64_t{1} << (63 - std::countl_zero(m))))
            starts[found++] = g.base + 64 * b + 63 - std::countl_zero(m);
    if (found < 3 && r.line_began) starts[found++] = g.base;
    while (found > 0) c.lines.note(r.in, offset_of(r.in, starts[--found]));
    return true;
}

// The number of the last real of the region that begins a line, if any.
static void note_last_line(const Reader& r, Counted& c) {
    const Region& g = r.region;
    if (g.lines > 0)
        c.last_line = c.fields + g.line_real[g.lines - 1];
    else if (r.line_began)
        c.last_line = c.fields;
}

Counted count_reals(Reader& r, std::int64_t width) {
    static constexpr Template one = compile("%*lf");
    Counted c;
    for (;;) {
        if (!skip_to_field(r)) {
            c.applied = Applied{};
            return c;
        }
        if (!in_region(r) && check_region(r, false) >= 0) {
            if (c.lines.looking() && !lines_hold_records(r, width, c)) {
                find_record_starts(r, width, c);
                note_last_line(r, c);
            }
            c.fields += static_cast<std::int64_t>(r.region.tokens);
            r.token = r.region.tokens;
            leave_at_end(r);
            continue;
        }
        bool regions = r.regions, locate = r.locate_start;
        r.regions = false;
        r.locate_start = c.fields == 0;
        Applied a = apply(r, one, {});
        r.regions = regions;
        r.locate_start = locate;
        if (a.outcome != Outcome::complete) {
            c.applied = a;
            return c;
        }
        if (c.fields % width == 0 && c.lines.looking()) {
            c.lines.note(r.in, a.start);
            c.lines.begin(c.fields / width, r.seen.start, a.inside_line);
            if (c.lines.record >= 0) c.lines.find_line(r.in, width);
        }
        ++c.fields;
    }
}

Position locate(const Reader& r, const char* p) { return position(r, p); }

bool text_follows(Reader& r, Position& where) {
    if (!skip_to_field(r)) return false;
    where = position(r, r.in.cur);
    return true;
}

// "0,55": digits, a comma and digits, as a field glued to the text found.
static bool decimal_comma(const Applied& a) {
    std::string_view before(a.before.data(), a.before_size);
    std::string_view found(a.found.data(), a.found_size);
    auto digits = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
    };
    if (before.starts_with('+') || before.starts_with('-')) before.remove_prefix(1);
    return digits(before) && found.starts_with(',') && digits(found.substr(1)) && !a.found_more;
}

std::string describe(const Applied& a) {
    std::string text =
        a.expected == Op::line ? "expected a line of text"
        : a.expected == Op::integer || a.expected == Op::skip_integer || a.expected == Op::index
            ? "expected an integer"
            : "expected a number";
    if (a.encoding)
        return text + ", found " + a.encoding + " text: save the file as UTF-8 or plain text";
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
    if (decimal_comma(a)) {
        std::string before(a.before.data(), a.before_size),
            after(a.found.data() + 1, a.found_size - 1);
        text +=
            ": write " + before + "," + after + " with a decimal point, as " + before + "." + after;
    }
    return text;
}

} // namespace enh
