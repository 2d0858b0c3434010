// The three tables enhance reads in step, a block of rows at a time by the template rules: the pure
// and the result table (each row's index and value) and datos.txt (each record's rcore and fcoat as
// the table writes them). What a table says of a row is held with the block, to say in its place.
#pragma once

#include "cursor.hpp"
#include "fixed.hpp"
#include "formats.hpp"
#include "messages.hpp"
#include "order.hpp"
#include "record_lines.hpp"
#include "unset.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace enh {

struct Message {
    std::int64_t row;
    Said what;
};

// A block of a table's rows. Written a row at a time and read below count, its arrays start unset.
struct Block {
    Block() noexcept {}
    static constexpr std::size_t capacity = 2048;
    std::int64_t first = 0;
    std::size_t count = 0;
    std::array<bool, capacity> whole; // the table gave the row whole
    std::vector<Message> messages;
    std::int64_t fails_at = -1; // a read failed: the run ends at this row
    // From here a missing or extra field shifted rows (one began mid-line): indexes tell nothing.
    std::int64_t shifted_from = -1;
    // Rows read in runs, and what runs left to careful reading: tests check clean rows go fast.
    struct Taken {
        std::uint32_t in_runs, careful_values, careful_indexes, formatted;
    } taken{};
};

// A result table's rows: value (NaN where lacking), index, and its place as indexes are compared.
struct ResultRows : Block {
    std::array<double, capacity> value;
    std::array<long long, capacity> index;
    std::array<Unset<Place>, capacity> index_at;
    // Rows whose index is not whole, which nothing compares. Each other whole row's index is origin
    // plus its row where counted, as its table's order holds through the block.
    std::vector<std::int64_t> loose;
    bool counted = false;
    wide origin = 0;
};

// Records of datos.txt, each "rcore\tfcoat\t" ending at text_end. Long ones end a block early.
struct Records : Block {
    static constexpr std::size_t text_room = capacity * 48;
    static constexpr std::size_t record_room = 2 * fixed_room + 2;
    Buffer text;
    std::array<std::uint32_t, capacity> text_end;
};

// What a table keeps as it reads its rows, changed only in table.cpp. After its first problem it
// gives no more values, which would be meant for other rows.
struct Reading {
    Reading(const char* program_name, const char* file, const Variant& v, Cursor text,
            long long count)
        : program(program_name), name(file), variant(&v), rows(count), cursor(std::move(text)) {}

    const char* const program;
    const char* const name;
    const Variant* const variant;
    const long long rows; // N

    Cursor cursor;
    std::vector<Message>* held = nullptr; // of the block being filled
    std::int64_t row = 0;                 // the row being read
    std::int64_t records = 0;             // read whole
    bool stopped = false;
    bool unreadable = false; // a read failed: the run fails
    RecordLines lines{};
    bool warned_lines = false;
    std::int64_t shifted_from = -1;
    // No record of the region was read field by field: the next may list only the runs' fields.
    bool picking = true;
    Position more_at; // text after the N-th row, where the table has more
};

// The pure or the result table. While compare holds, the walk compares indexes and needs places.
struct ResultTable : Reading {
    ResultTable(const char* program_name, const char* file, bool of_pure, const Variant& v,
                Cursor text, long long count, const std::atomic<bool>& comparing)
        : Reading(program_name, file, v, std::move(text), count), pure(of_pure),
          compare(&comparing) {}

    const bool pure;
    const std::atomic<bool>* const compare;
    bool warned_index = false;
    Order order; // of the rows before any shift, and the one after the N-th
    // Pure values of 0: how many, the first's row and place, and the last's row.
    std::int64_t zeros = 0, first_zero = -1, last_zero = -1;
    Position zero_at;
    // Rows written as nan, each stopped at a text that is no number on a line of its own: the rows
    // after each are read from the next line.
    std::int64_t spoiled = 0;
};

struct ParameterTable : Reading {
    using Reading::Reading;
    std::array<bool, 2> warned_small{}; // rcore, fcoat
};

inline const char* unit(const ResultTable&) { return "row"; }
inline const char* unit(const ParameterTable&) { return "record"; }

// Fills b with the next rows; false once they are done or a read failed. Rows whole in checked text
// with nothing to say are read in runs, which read what apply reads (the fuzzer compares the two).
bool fill_rows(ResultTable& t, ResultRows& b, bool runs = true);
bool fill_rows(ParameterTable& t, Records& b, bool runs = true);

} // namespace enh
