// Whether records begin inside lines, and which line made one do so, told from the text alone.
#pragma once

#include "cursor.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace enh {

// The first line of another field count in a one-record-a-line table: later records begin mid-line;
// or where records are wrapped over lines, only a glued number that made them so.
struct LineFields {
    Position at; // the line's first field; line 0 where it cannot be told
    std::int64_t fields = 0;
    // A text in it, probably a Fortran number whose 3-digit exponent lost its E: "0.1000000-119".
    std::array<char, 32> glued{};
    std::size_t glued_size = 0;
    // Where it begins, where records are wrapped over lines and no line at fault is told.
    Position glued_at;
};

// How many numbers [first, last) holds as the rules read them: "1-2" is two, a text no number one.
std::int64_t numbers_in(const char* first, const char* last);

// Whether field is a Fortran number whose E is missing: digits with one point, sign, 2-3 digits.
bool glued_exponent(std::string_view field);

// How the lines of a file hold their numbers, read again from its start, for what they tell of the
// width of its records where these do not fall one to a line as they probably should.
struct LineShape {
    bool read = false;
    std::int64_t numbers = 0; // what each of two or more lines holding a number holds, if alike
    bool numbered = false;    // width + 1, the first counting the lines up by one from 0 or 1
    bool lost = false;        // the file could not be left where it was
    bool counting = false;    // the first counts the lines, whatever the numbers after it
    // Whether the lines tell records of another width: they cannot be records of width, each on
    // a line, or wrapped over lines alike.
    bool other_width(std::int64_t width) const {
        return numbers > 0 && !numbered && numbers % width != 0 && width % numbers != 0;
    }
};
// Reads file again from its start, and leaves it where it was (else lost); where the first line
// holds width numbers or a divisor or multiple of them, reads no further, as there is nothing to
// tell.
LineShape line_shape(std::FILE* file, std::int64_t width);

// Which record first begins inside a line, where a table's line feeds do not fall between records.
// A table whose first line begins several records is written several a line: it has none.
struct RecordLines {
    std::int64_t first_line = 0;                     // where record 0 begins
    std::int64_t first_column = 0, first_start = -1; // and its column and offset
    bool several = false;
    std::int64_t record = -1; // the first inside a line, from 0
    Position at;
    LineFields line;     // what made it so, where that can be told
    bool sought = false; // find_line has looked for it
    LineShape shape;     // and read the file again, where the input is one
    // Offsets where the last records began, in a ring with the latest at head, all record 0's until
    // there are more; text from the third last on is kept while a record inside a line is sought.
    std::array<std::int64_t, 8> starts{-1, -1, -1, -1, -1, -1, -1, -1};
    std::size_t head = 0;
    std::int64_t start_back(std::size_t back) const { return starts[(head - back) & 7]; }

    // Before the first record, which begins at or after in.cur: text is kept from there.
    void start(Input& in) { keep_from(in, offset_of(in, in.cur)); }
    bool looking() const { return !several && record < 0; }
    bool to_seek() const { return record >= 0 && !sought; }
    // Whether begin needs where record k begins.
    bool locates(std::int64_t k, bool inside) const { return k == 0 || (inside && looking()); }
    // Record k begins at offset start; inside: on k - 1's last line; where: as locates() asks.
    void begin(Input& in, std::int64_t k, std::int64_t start, bool inside, Position where) {
        if (!looking()) return;
        if (k == 0) {
            starts.fill(start);
            first_start = start;
        }
        head = (head + 1) & 7;
        starts[head] = start;
        keep_from(in, start_back(2));
        if (k == 0) {
            first_line = where.line;
            first_column = where.column;
        } else if (inside && k == 1 && where.line == first_line && !other_width(in)) {
            several = true;
            keep_from(in, -1);
        } else if (inside) {
            record = k;
            at = where;
        }
    }
    // Where record 1 begins on record 0's line: whether the lines tell another width than record
    // 0's, and records of it begin inside them, not several written to a line on purpose.
    bool other_width(Input& in);
    // Once record is first inside a line and its fields are taken, finds the line that made it so
    // (width fields a record), reading on to its end; the text alone decides, not how it was read.
    void find_line(Cursor& c, std::int64_t width);
};

} // namespace enh
