// Applying a record template to an input: field by field, or by the index of
// a region of whole reals where the text allows. Also counting the reals of a
// parameter table, and what a mismatch says.
#pragma once

#include "index.hpp"
#include "input.hpp"
#include "numbers.hpp"
#include "templates.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace enh {

// Where apply saw what a caller may warn about; line 0 where it saw nothing.
// The caller clears what it has dealt with.
struct Seen {
    Position start;                  // the first field of the last record, where it was located
    std::array<Position, 2> small{}; // the first stored reals below locate_below
    Position zero;                   // the first stored real that is zero, with locate_zero
    Position integer_goes_on;        // an integer field whose text goes on as a real, as "1.0" does
    Position index_not_whole;        // an index written as a real that is not whole, as "1.5"
};

// A field too long to hold in the buffer, read in pieces: what its value
// depends on. A real's correctly rounded value depends only on its first 768
// significant digits and on whether a digit other than zero follows them.
struct LongField {
    bool negative = false;
    bool real = false; // with a point or an exponent
    std::array<char, 768> digits{};
    std::size_t count = 0;     // significant digits kept
    bool more = false;         // a digit other than zero follows them
    std::int64_t point = 0;    // the value is 0.digits * 10^(point + exponent)
    std::int64_t exponent = 0; // as written after "e", clamped
};

struct Reader {
    Input in;
    bool regions = true; // false: every field is scanned on its own
    // Reals are read a region at a time where the text allows; the line
    // feeds of a region are counted when reading leaves it.
    Region region;
    std::size_t token = 0;           // the next real of the region
    std::int64_t unchecked_end = -1; // offset: text before it failed the check
    // A line feed, or the start of the input, lies between the last field
    // taken and the text read next; kept up to date outside a region.
    bool line_began = true;
    // What apply locates, beyond the first field of a record that begins
    // inside a line: that of every record, and the stored reals other than
    // zero below this magnitude.
    bool locate_start = false;
    double locate_below = 0.0;
    bool locate_zero = false; // and the first stored real that is zero
    Seen seen;
    LongField long_field; // the last field too long to hold
    // The last field read on its own, not by the index: where it ends, and
    // its text where that is short (field_size 0 where not).
    std::int64_t field_end = -1;
    std::array<char, 16> field_text{};
    std::size_t field_size = 0;
};

Reader file_reader(std::FILE* file, std::size_t block = std::size_t{1} << 18);
Reader memory_reader(std::string_view text, std::size_t chunk = std::size_t{1} << 18);

enum class Outcome : std::uint8_t {
    end,       // input ended before the first field was taken
    complete,  // every field was taken
    cut_short, // input ended after the first field was taken, before the last
    mismatch,  // stopped in front of a text that fits no field
};

struct Applied {
    Outcome outcome = Outcome::end;
    bool begun = false;      // a field was taken
    std::int64_t start = -1; // the offset of the first
    // The first field taken begins on the line where the field before it
    // ended (r.seen.start says where).
    bool inside_line = false;
    // mismatch: the field that found no fit, and the text it found there
    Op expected = Op::blank;
    Position at;
    std::array<char, 16> found; // found_size of them are set
    std::size_t found_size = 0;
    bool found_more = false; // the text goes on past found
    // The field just before the text found, where nothing lies between them.
    std::array<char, 16> before;
    std::size_t before_size = 0;
    // "UTF-16" or "UTF-32" where the text found shows that the input is so
    // encoded: NUL bytes, or a byte order mark of either.
    const char* encoding = nullptr;
};

// Applies t once. Stored fields go to reals and integers in template order;
// those not reached keep their values. Sizes must be at least t.reals and
// t.integers.
Applied apply(Reader& r, const Template& t, std::span<double> reals,
              std::span<long long> integers = {});

// A stored real as a record holds it: its text, which stays where it is until
// the reader reads on, or else its value.
struct Stored {
    const char* first = nullptr; // null: value holds it
    const char* last = nullptr;
    double value = 0.0;
};

// As above, with the texts of a record read whole by index in place of their
// values; locate says where such a text is until the reader reads on. Below
// locate_below, only values are located.
Applied apply_texts(Reader& r, const Template& t, std::span<Stored> reals,
                    std::span<long long> integers = {});

// Where a table written one record per line first has a line that holds
// another number of fields than the lines before it, which makes the records
// after it begin inside lines.
struct LineFields {
    Position at; // the line's first field; line 0 where it cannot be told
    std::int64_t fields = 0;
};

// The next record of a template of fields reals and integers, ending in a
// blank, where it can be read by the index alone: it lies whole in the
// region, begins a line, and is not the first record. The text of its field
// j (from 0) begins at field(j) and ends before end(). region is null where
// apply must read it.
struct WholeRecord {
    const Region* region = nullptr;
    std::size_t token = 0;
    const char* readable = nullptr; // the text may be read up to here
    const char* field(std::size_t j) const { return region->base + region->start[token + j]; }
    const char* end() const { return region->end; }
    // The value of the field where it is an integer's text, clamped;
    // false where not.
    bool integer(std::size_t j, long long& value) const {
        const char* p = field(j);
        int n = 0;
        std::uint64_t digits = 0;
        // Up to seven digits, eight at a time.
        if (std::endian::native == std::endian::little && readable - p >= 8 &&
            eight::leading(eight::load(p), n, digits) && n > 0 && is_blank(p[n])) {
            value = static_cast<long long>(digits);
            return true;
        }
        Decimal d = decimal(j);
        if (!d.integer || !d.exact || d.digits >= 1'000'000'000'000'000'000) return false;
        value = d.negative ? -static_cast<long long>(d.digits) : static_cast<long long>(d.digits);
        return true;
    }
    // The field's text scanned.
    Decimal decimal(std::size_t j) const {
        const char* p = field(j);
        Decimal d;
        if (readable - p >= 40 && scan_short(p, d)) return d;
        return scan_decimal(p, end());
    }
};
WholeRecord peek_record(const Reader& r, std::size_t fields);

// Reads the record peeked, as apply would, and returns the offset where it
// begins.
std::int64_t take_record(Reader& r, std::size_t fields);

// Which record first begins inside a line, where the line feeds of a table
// do not fall between records. A table whose first line holds the beginnings
// of several records is written several to a line: it has none.
struct RecordLines {
    std::int64_t first_line = 0; // where record 0 begins
    bool several = false;
    std::int64_t record = -1; // the first inside a line, from 0
    Position at;
    LineFields line; // what made it so, where that can be told
    // The offsets where the last three records began, the oldest first.
    std::array<std::int64_t, 3> starts{-1, -1, -1};

    bool looking() const { return !several && record < 0; }
    // Record k begins at offset start in in. While no record has begun
    // inside a line, the text of the last three stays in in's buffer.
    void note(Input& in, std::int64_t start);
    // Record k begins at start; inside: on the line where the record before
    // it ended.
    void begin(std::int64_t k, Position start, bool inside);
    // Once record is the first inside a line: finds the line that made it
    // so, in a table of records of width fields, from the text kept; no more
    // is kept after.
    void find_line(Input& in, std::int64_t width);
};

struct Counted {
    std::int64_t fields = 0;     // reals read
    Applied applied;             // how reading ended: Outcome::end or Outcome::mismatch
    RecordLines lines;           // of records of width reals
    std::int64_t last_line = -1; // the last real read by region that began a line
};

// Reads reals until the input ends or holds a text that is no real. A
// template of width "%*lf" and blanks, applied until it reports end of input,
// completes ceil(fields / width) times and stops where this stops.
Counted count_reals(Reader& r, std::int64_t width);

Position locate(const Reader& r, const char* p);

// Whether any text but whitespace follows, and where it begins.
bool text_follows(Reader& r, Position& where);

// "expected a number, found 'abc'" for a mismatch, with what to do where the
// text shows a decimal comma or a wide encoding.
std::string describe(const Applied& a);

} // namespace enh
