// The three tables that enhance reads in step: the pure result table, the
// result table and datos.txt. Each is read a block of rows at a time, on a
// thread of its own where the process may use two cores; the main thread
// takes the blocks in order of the rows, says what the tables said in that
// order, and writes the table. Without threads, it fills each block itself
// when it needs it, and says and writes the same.
#pragma once

#include "fixed.hpp"
#include "formats.hpp"
#include "handoff.hpp"
#include "record.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace enh {

// A message held back to be said in its place among the others: at its row,
// after those of the tables read before it.
struct Message {
    std::int64_t row;
    std::string text;
};

// A table read in step with the others. After its first problem it gives no
// more values: the rows after it would otherwise take values meant for others.
struct Table {
    const char* program;
    const char* name;
    const char* unit; // "row" or "record"
    Reader reader;
    std::vector<Message>* held = nullptr; // where its messages go, if not said at once
    std::int64_t row = 0;                 // the row being read
    std::int64_t records = 0;             // read whole
    bool stopped = false;
    bool unreadable = false; // a read failed: the run fails
    RecordLines lines{};
    bool warned_lines = false, warned_index = false, warned_zero = false;
    // Said after "ended after k of N records" where the table ends before
    // a record begins.
    std::string ended_hint{};
};

// Whether the first line of a result table reads as one of its rows, as the
// first line of a table without a header line does; at says where it is.
bool first_line_is_row(Reader& r, Position& at);

// Says text now, or holds it for its row.
void say(Table& in, std::string text);

// "run tally9 to count the records"
std::string count_hint(const Variant& v);

// Below this magnitude a value other than zero may print as 0.000000.
inline constexpr double tiny = 1e-6;

// The rows of a table, a block at a time. Each table is read on a thread of
// its own where the process may use two cores; the main thread takes the
// blocks in order, says what the tables said in the order of the rows, and
// writes the table.
struct Rows {
    static constexpr std::size_t capacity = 2048;
    // datos.txt: room for rows of usual length; a block ends early where
    // they are long.
    static constexpr std::size_t text_room = capacity * 48;
    static constexpr std::size_t row_room = 2 * fixed_room + 2;
    std::int64_t first = 0;
    std::size_t count = 0;
    std::array<bool, capacity> whole{}; // the table gave the row or record whole
    // Result tables: the value (NaN where lacking), the index, and where that
    // stands while indexes are compared.
    std::array<double, capacity> value{};
    std::array<long long, capacity> index{};
    std::array<Position, capacity> index_at{};
    // datos.txt: "rcore\tfcoat\t" of each record, ending at text_end.
    std::vector<char> text;
    std::array<std::uint32_t, capacity> text_end{};
    std::vector<Message> messages;
    std::int64_t fails_at = -1; // a read failed: the run ends at this row
};

struct Producer {
    Table table;
    const Variant* variant;
    bool parameters = false; // datos.txt, else a result table
    bool pure = false;       // the pure result table, whose values divide
    long long rows = 0;
    std::atomic<bool>* compare = nullptr; // the main thread still compares indexes
    std::array<bool, 2> warned_small{};
    Handoff<Rows> handoff{};
    Rows alone{}; // without threads
    // The main thread's place: its block, and the messages of it said.
    Rows* current = nullptr;
    std::size_t said = 0;
    std::thread thread{};
    std::string failure{}; // why the thread stopped early, if it did
};

// Fills b with the next rows; false once the rows are done or a read failed.
bool produce(Producer& p, Rows& b);

// Reads p on a thread of its own, and ends that thread.
void start(Producer& p);
void stop(Producer& p);

// The block of p that holds row i, taken when the main thread reaches it;
// null where p gives none, as when its thread stopped early.
const Rows* rows_at(Producer& p, std::int64_t i, bool threaded);

// Says what p said up to row i.
void say_held(Producer& p, std::int64_t i);

// The first row at or after i of p's current block that has something to
// say or where reading failed; the end of the block if none.
std::int64_t next_to_say(const Producer& p, std::int64_t i);

} // namespace enh
