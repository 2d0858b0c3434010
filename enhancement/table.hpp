// One of the three tables that enhance reads in step (the pure result table,
// the result table and datos.txt), read a block of rows at a time through
// the template rules: a result row's index and value, or a record's rcore and
// fcoat written as the table writes them. What a table says of a row is held
// with the block, to be said in its place among the rows.
#pragma once

#include "cursor.hpp"
#include "fixed.hpp"
#include "formats.hpp"
#include "messages.hpp"
#include "record_lines.hpp"
#include "unset.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace enh {

// A message held back to be said in its place among the others: at its row,
// after those of the tables read before it.
// What a held message is about, where another may say it better: that the
// rows are not in their order (said better where the two tables' indexes
// part at the same row), or that more rows follow the N-th (said better
// where datos.txt has more records too, as N.txt is then older).
enum class About : std::uint8_t { anything, order, more_rows };

struct Message {
    std::int64_t row;
    Said what;
    About about = About::anything;
};

// Rows of a table, a block of them.
struct Rows {
    // The arrays are set a row at a time as the rows are read, and only
    // rows below count are looked at: they start unset, not zeroed.
    Rows() noexcept {}
    static constexpr std::size_t capacity = 2048;
    // datos.txt: room for rows of usual length; a block ends early where
    // they are long.
    static constexpr std::size_t text_room = capacity * 48;
    static constexpr std::size_t row_room = 2 * fixed_room + 2;
    std::int64_t first = 0;
    std::size_t count = 0;
    std::array<bool, capacity> whole; // the table gave the row or record whole
    // Result tables: the value (NaN where lacking), the index, and where that
    // stands while indexes are compared.
    std::array<double, capacity> value;
    std::array<long long, capacity> index;
    std::array<Unset<Place>, capacity> index_at;
    // datos.txt: "rcore\tfcoat\t" of each record, ending at text_end.
    Buffer text;
    std::array<std::uint32_t, capacity> text_end;
    std::vector<Message> messages;
    std::int64_t fails_at = -1; // a read failed: the run ends at this row
    // The rows from this one on are shifted by a field missing or extra
    // (a row begins inside a line): their indexes tell nothing more.
    std::int64_t shifted_from = -1;
    // Each whole row's index is first_index and its row, as checked.
    bool counted = false;
    long long first_index = 0;
    // How the rows were read: in runs, and of those, the values, indexes and
    // datos.txt texts that their fast reading left to the careful one. The
    // tests check that clean rows take the fast ways.
    struct Taken {
        std::uint32_t in_runs, careful_values, careful_indexes, formatted;
    } taken{};
};

enum class Role : std::uint8_t { pure, result, parameters };

// A table read in step with the others, rows rows of it, built whole. After
// its first problem it gives no more values: the rows after it would
// otherwise take values meant for others. Only table.cpp changes it.
struct Table {
    Table(const char* program_name, const char* file, Role of, const Variant& v, Cursor text,
          long long count, const std::atomic<bool>& comparing)
        : program(program_name), name(file), role(of), variant(&v), rows(count),
          compare(&comparing), cursor(std::move(text)) {}

    const char* const program;
    const char* const name;
    const Role role;
    const Variant* const variant;
    const long long rows; // N
    // Whether the walk still compares the result tables' indexes, and needs
    // to know where each stands.
    const std::atomic<bool>* const compare;

    Cursor cursor;
    std::vector<Message>* held = nullptr; // the block being filled, whose messages these are
    std::int64_t row = 0;                 // the row being read
    std::int64_t records = 0;             // read whole
    bool stopped = false;
    bool unreadable = false; // a read failed: the run fails
    RecordLines lines{};
    bool warned_lines = false, warned_index = false, warned_zero = false;
    // A result table whose first row has the index 0 or 1 is expected to go
    // on from it by one a row.
    bool numbered = false;
    long long first_index = 0;
    bool out_of_order = false;      // a row's index was not its place's
    std::int64_t shifted_from = -1; // see Rows
    std::array<bool, 2> warned_small{};
    // No record of the region has been read field by field: the next may
    // list the fields that runs read alone.
    bool picking = true;
};

// "row" or "record".
const char* unit(const Table& t);

// Skips the header lines of the result tables, the pure and the result one,
// warning where one holds a row; false, with an error, where a table cannot
// be read.
bool skip_headers(const char* program, const Variant& v, Cursor& pure, Cursor& result);

// Fills b with the next rows; false once the rows are done or a read failed.
// Records that lie whole in the checked text and have nothing to say are
// read in runs; without runs, each goes through apply, which reads the same
// (the fuzzer compares the two).
bool fill_rows(Table& t, Rows& b, bool runs = true);

} // namespace enh
