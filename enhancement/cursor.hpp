// Stage 2's place in a text: the input, the region of it the index covers, and the next field,
// found by the index where the text allows, else scanned on its own; callers see only fields.
#pragma once

#include "index.hpp"
#include "input.hpp"
#include "numbers.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

namespace enh {

// A field too long to hold in the buffer, read in pieces: what its value depends on.
struct LongField {
    bool negative = false;
    bool real = false; // with a point or an exponent
    Significant<768> mantissa;
    std::int64_t exponent = 0; // as written after "e", clamped
};
double long_value(const LongField& f);
long long long_integer(const LongField& f); // clamped to long long

enum class Finding : std::uint8_t {
    scanned, // each field on its own
    listed,  // by a region's list of where its reals begin, where the text allows
};

struct Cursor {
    Cursor() = default;
    Cursor(Input text, Finding how) : in(std::move(text)), finding(how) {}
    Input in;
    Finding finding = Finding::listed;
    Region region;                   // its line feeds are counted into in when the cursor leaves it
    std::size_t token = 0;           // the next real of the region
    std::int64_t unchecked_end = -1; // offset: text before it failed the check
    // Outside a region: a line feed or the input's start lies between the last field and next text.
    bool line_began = true;
    LongField long_field; // the last field too long to hold
    Position long_at;     // and where it began
    // The last field scanned on its own: where it ends, and its text if short (else field_size 0).
    std::int64_t field_end = -1;
    std::array<char, 16> field_text{};
    std::size_t field_size = 0;
};

inline Cursor file_cursor(std::FILE* file, Finding finding = Finding::listed,
                          std::size_t block = std::size_t{1} << 18) {
    return {file_input(file, block), finding};
}
inline Cursor memory_cursor(std::string_view text, Finding finding = Finding::listed,
                            std::size_t chunk = std::size_t{1} << 18) {
    return {memory_input(text, chunk), finding};
}

enum class Kind : std::uint8_t {
    real,
    integer, // ends where its digits end: "1.0" is "1", and ".0" is left
    index,   // an integer that takes the rest of a real's text too: "1.0" is 1
};

// A field's text stays where it is until the cursor moves on.
struct Field {
    const char* first = nullptr;      // null: the cursor's long_field holds it
    const char* last = nullptr;       // its text may be read, and its real ends, up to here
    const char* readable = nullptr;   // and the buffer up to here
    const char* digits_end = nullptr; // an integer or index: where its digits end
    bool goes_on = false;             // an integer: its text goes on as a real's, as "1.0" does
};

enum class Next : std::uint8_t {
    taken,    // a field was taken
    ended,    // the input ended before a field was taken
    mismatch, // the text at the cursor fits no field of the kind
};

bool skip_to_field(Cursor& c);                   // false at the end of input
Next next_field(Cursor& c, Kind kind, Field& f); // where skip_to_field has found a field
// Takes the text up to the next line feed, at least one character.
Next next_line(Cursor& c, Field& f);

// Whether a line feed lies in the whitespace just before p, where a real of
// the region begins or ends; at the region's start, whether one came before.
bool feed_before(const Cursor& c, const char* p);

// Whether no line feed, nor the input's start, lies between the field before and the one at p.
inline bool inside_line(const Cursor& c, const char* p) {
    if (!c.region.base) return !c.line_began;
    return !((p > c.region.base && p[-1] == '\n') || feed_before(c, p));
}

// Whether an integer's text ending at p goes on as a real's: a point or an exponent.
inline bool goes_on_as_real(const char* p, const char* last) {
    return p < last && (*p == '.' || exponent_digits(p, last));
}

[[gnu::always_inline]] inline double real_of(const Cursor& c, const Field& f) {
    return f.first ? real_value(f.first, f.last) : long_value(c.long_field);
}
// How many digits, up to seven as most indexes have, lead the text at first, and their value; or 0.
template <bool Checked = false>
[[gnu::always_inline]] inline int short_digits(const char* first, const char* readable,
                                               std::uint64_t& value) {
    int n = 0;
    if (std::endian::native == std::endian::little && readable - first >= 8 &&
        eight::leading<Checked>(eight::load(first), n, value))
        return n;
    return 0;
}
[[gnu::always_inline]] inline long long integer_of(const Cursor& c, const Field& f) {
    if (!f.first) return long_integer(c.long_field);
    std::uint64_t value = 0;
    int n = short_digits(f.first, f.readable, value);
    if (n > 0 && f.first + n == f.digits_end) return static_cast<long long>(value);
    return integer_value(f.first, f.digits_end);
}
// An index is the whole part of its real where its text goes on as one.
struct Index {
    long long value;
    bool whole; // its real is a whole number
};
Index index_of_real(const Cursor& c, const Field& f);
[[gnu::always_inline]] inline Index index_of(const Cursor& c, const Field& f) {
    if (!f.first) return index_of_real(c, f);
    std::uint64_t value = 0;
    int n = short_digits(f.first, f.readable, value);
    if (n > 0 && !goes_on_as_real(f.first + n, f.last))
        return {static_cast<long long>(value), true};
    const char* end = f.digits_end ? f.digits_end : scan_integer(f.first, f.last).ptr;
    if (!goes_on_as_real(end, f.last)) return {integer_value(f.first, end), true};
    return index_of_real(c, f);
}

// Where the integer that begins f ends.
[[gnu::always_inline]] inline const char* integer_end(const Field& f) {
    std::uint64_t value = 0;
    if (int n = short_digits(f.first, f.readable, value); n > 0) return f.first + n;
    return scan_integer(f.first, f.last).ptr;
}

Position locate_anywhere(const Cursor& c, const char* p);
// Where a field begins, its block's feeds before it kept as bits: cheap per row, counted on need.
struct Place {
    Position at;
    std::uint64_t feeds = 0;
    Position position() const { return {at.line + count_ones(feeds), at.column}; }
};
// Where p, in the region and after its first byte, begins a line.
inline Place place_line_start(const Cursor& c, const char* p) {
    const Region& g = c.region;
    auto at = static_cast<std::size_t>(p - g.base);
    std::uint64_t below = g.feed_mask[at / 64] << 1 << (63 - at % 64);
    return {{c.in.lines + g.feeds_before[at / 64] + 1, 1}, below};
}
inline Place place(const Cursor& c, const char* p) {
    const Region& g = c.region;
    if (g.base && p > g.base && p[-1] == '\n') return place_line_start(c, p);
    return {locate_anywhere(c, p), 0};
}
inline Place place(const Cursor& c, const Field& f) {
    return f.first ? place(c, f.first) : Place{c.long_at, 0};
}
inline Position locate(const Cursor& c, const char* p) { return place(c, p).position(); }
inline Position locate(const Cursor& c, const Field& f) { return place(c, f).position(); }

// Field j of the next record, where it lies whole in the region to be read without reading on.
inline Field whole_field(const Cursor& c, std::size_t j) {
    const Region& g = c.region;
    return {g.base + g.start[c.token + j], g.end, c.in.end};
}
// A blank after the record is the next field's to skip: skipping may read on, moving texts taken.
inline void pass_record(Cursor& c, std::size_t fields) {
    const Region& g = c.region;
    std::size_t token = c.token + fields;
    c.token = token;
    c.in.cur = token < g.tokens ? g.base + g.start[token]
                                : scan_real(g.base + g.start[token - 1], g.end).ptr;
}

// What the text at the cursor is where it fits no field, made only when asked.
struct Mismatch {
    Position at;
    std::array<char, 16> found; // found_size of them are set
    std::size_t found_size;
    bool found_more;             // the text goes on past found
    std::array<char, 16> before; // the field just before found, where nothing lies between
    std::size_t before_size;
    const char* encoding; // "UTF-16" or "UTF-32" where NUL bytes or a byte order mark show it
    bool leads_line;      // only whitespace lies before it on its line
};
Mismatch mismatch_at(Cursor& c);

bool text_follows(Cursor& c, Position& where); // whether more than whitespace follows, and where
void leave_region(Cursor& c);                  // so that the input may read on

// At a record of period fields outside a region: indexes a region listing each record's pick fields
// where the processor can (Region::picked, read only by whole records), else all reals; or false.
bool open_records(Cursor& c, std::size_t period, std::uint64_t pick);

// For count_reals: indexes the text at the cursor as a region without a list, its lines checked
// against records of period reals (1 to 64), phase of them before the cursor; null where it fails
// the check. Masked: with the masks of where reals and lines begin, else made by counted_masks.
const Region* index_counted(Cursor& c, std::size_t period, std::size_t phase, bool masked);
inline const Region& counted_masks(Cursor& c) {
    index_masks(c.region);
    return c.region;
}
void pass_region(Cursor& c); // moves past all of the region's reals

} // namespace enh
