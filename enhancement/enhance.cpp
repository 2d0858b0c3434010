// enhance9, enhance10: divide each case's result by its pure result and write
// the enhancement table.
#include "fixed.hpp"
#include "formats.hpp"
#include "handoff.hpp"
#include "output.hpp"
#include "program.hpp"
#include "record.hpp"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#ifndef RECORD_WIDTH
#error "build with RECORD_WIDTH set to 9 or 10"
#endif

using namespace enh;

static constexpr Variant v = variant(RECORD_WIDTH);
static constexpr const char* program = v.enhance_name;
static constexpr double missing = std::numeric_limits<double>::quiet_NaN();

static constexpr std::string_view help =
    RECORD_WIDTH == 9
        ? "usage: enhance9\n"
          "Writes the absorption enhancement table of the cases in the current folder.\n"
          "\n"
          "Reads  N.txt              the number of cases N, as tally9 writes it\n"
          "       datos.txt          one record of 9 numbers per case: rcore is the 3rd,\n"
          "                          fcoat the 7th\n"
          "       z_Output.txt       one row per case: an integer and five numbers;\n"
          "       z_Output_pure.txt  the case's value is the 4th field\n"
          "Writes zz_abs_enh.txt     rcore, fcoat and value / pure value for each of\n"
          "                          the first N cases, under a header line\n"
          "\n"
          "Workflow: tally9 (datos.txt -> N.txt), then enhance9.\n"
          "\n"
          "A value that a file lacks is written as nan, the problem is reported, and\n"
          "the exit status is 1. The table is replaced only by a complete one. A\n"
          "warning on standard error says where the table is probably not what was\n"
          "meant; it leaves the exit status as it is.\n"
        : "usage: enhance10\n"
          "Writes the absorption enhancement table of the cases in the current folder.\n"
          "\n"
          "Reads  N.txt                    the number of cases N, as tally10 writes it\n"
          "       datos.txt                one record of 10 numbers per case: rcore is\n"
          "                                the 3rd, fcoat the 8th\n"
          "       z_Output_units.txt       a header line, then one row per case: an\n"
          "       z_Output_pure_units.txt  integer and five numbers; the case's value\n"
          "                                is the 4th field\n"
          "Writes zz_abs_enh.txt           rcore, fcoat and value / pure value for each\n"
          "                                of the first N cases, under a header line\n"
          "\n"
          "Workflow: tally10 (datos.txt -> N.txt), then enhance10.\n"
          "\n"
          "A value that a file lacks is written as nan, the problem is reported, and\n"
          "the exit status is 1. The table is replaced only by a complete one. A\n"
          "warning on standard error says where the table is probably not what was\n"
          "meant; it leaves the exit status as it is.\n";

// The result rows with their index stored, to compare the two tables.
static constexpr Template indexed_row = storing_integers(row_template);
static_assert(indexed_row.integers == 1 && indexed_row.reals == 1);

// Below this magnitude a value other than zero may print as 0.000000.
static constexpr double tiny = 1e-6;

// A message held back to be said in its place among the others: at its row,
// before (0) or after (1) those of the result table.
struct Message {
    std::int64_t row;
    int phase;
    std::string text;
};

// A table read in step with the others. After its first problem it gives no
// more values: the rows after it would otherwise take values meant for others.
struct Table {
    const char* name;
    const char* unit; // "row" or "record"
    Reader reader;
    std::vector<Message>* held = nullptr; // where its messages go, if not said at once
    int phase = 0;
    std::int64_t row = 0;     // the row being read
    std::int64_t records = 0; // read whole
    bool stopped = false;
    bool unreadable = false; // a read failed: the run fails
    RecordLines lines{};
    bool warned_lines = false, warned_index = false;
};

static void say(Table& in, std::string text) {
    if (in.held)
        in.held->push_back({in.row, in.phase, std::move(text)});
    else
        report(program, text);
}

static std::string count_hint() {
    return std::string("run ") + v.tally_name + " to count the records";
}

// Warnings about the record just begun.
static void look_at(Table& in, const Applied& a) {
    Reader& r = in.reader;
    if (!a.begun) return;
    in.lines.begin(in.records, r.seen.start, a.inside_line);
    if (!in.warned_lines && in.lines.record >= 0) {
        in.warned_lines = true;
        std::string k = std::to_string(in.lines.record + 1);
        say(in, warning_at(in.name, in.lines.at,
                           std::string(in.unit) + " " + k + " begins inside line " +
                               std::to_string(in.lines.at.line) +
                               ": a field is missing or extra before it"));
    }
    if (!in.warned_index && r.seen.integer_goes_on.line != 0) {
        // Rows shifted from here on begin inside lines: this says why.
        in.warned_index = in.warned_lines = true;
        say(in, warning_at(in.name, r.seen.integer_goes_on,
                           "the index is written as a real: its decimals are read as the next "
                           "field, and the fields from here on are shifted by one; write the "
                           "index column as an integer"));
    }
    r.locate_start = false;
}

static void set_missing(std::span<double> values) {
    for (double& x : values) x = missing;
}
static void set_missing(std::span<Stored> values) {
    for (Stored& x : values) x = {nullptr, nullptr, missing};
}

// Reads the next record into values and integers; false, with NaN in every
// value, where the table lacks any of the record.
template <class Value>
static bool next(Table& in, const Template& t, std::span<Value> values,
                 std::span<long long> integers, long long rows) {
    set_missing(values);
    if (in.stopped) return false;
    Applied a;
    if constexpr (std::is_same_v<Value, Stored>)
        a = apply_texts(in.reader, t, values, integers);
    else
        a = apply(in.reader, t, values, integers);
    look_at(in, a);
    if (a.outcome == Outcome::complete) {
        ++in.records;
        return true;
    }
    set_missing(values);
    in.stopped = true;
    if (in.reader.in.error != 0) {
        in.unreadable = true;
        say(in, unreadable(in.name, in.reader.in.error));
    } else if (a.outcome == Outcome::mismatch) {
        say(in, located(in.name, a));
    } else {
        say(in, std::string(in.name) + ": ended after " + std::to_string(in.records) + " of " +
                    std::to_string(rows) + " " + in.unit + "s");
    }
    return false;
}

static bool prints_as_zero(double x) {
    char text[fixed_room];
    std::string_view s(text, static_cast<std::size_t>(format_fixed(text, x) - text));
    return s == "0.000000" || s == "-0.000000";
}

// The rows of the pure result table and of datos.txt, a block at a time: on
// a thread of their own where the machine has a second core, while the main
// thread reads the result table and writes the table.
struct Block {
    static constexpr std::size_t capacity = 4096;
    std::int64_t first = 0; // the first row
    std::size_t rows = 0;
    // Per row: "rcore\tfcoat\t" ends at text_end; the pure value (NaN where
    // lacking), its index and where that stands.
    // Room for rows of usual length; a block ends early where rows are long.
    static constexpr std::size_t text_room = capacity * 48;
    static constexpr std::size_t row_room = 2 * fixed_room + 2;
    std::vector<char> text = std::vector<char>(text_room);
    std::array<std::uint32_t, capacity> text_end{};
    std::array<double, capacity> pure{};
    std::array<long long, capacity> index{};
    std::array<Position, capacity> index_at{};
    std::array<bool, capacity> pure_whole{}; // the pure result table gave the row whole
    std::array<bool, capacity> whole{};      // datos.txt gave the record whole
    std::vector<Message> messages;
    std::int64_t fails_at = -1; // a read failed: the run ends at this row
};

struct Producer {
    Table pure;
    Table params;
    long long rows;
    std::atomic<bool> compare{true}; // the consumer still compares indexes
    std::array<bool, 2> warned_small{};
};

// Writes x as "%lf" writes it, from its text where it has one.
static char* put_fixed(char* p, const Stored& x) {
    return x.first ? fixed_from_text(p, x.first, x.last) : format_fixed(p, x.value);
}

// Fills b with the next rows; false once the rows are done or a read failed.
static bool produce(Producer& p, Block& b) {
    b.first = p.pure.row;
    b.rows = 0;
    std::size_t used = 0;
    b.messages.clear();
    b.fails_at = -1;
    p.pure.held = p.params.held = &b.messages;
    for (; b.rows < Block::capacity && p.pure.row < p.rows &&
           used + Block::row_room <= Block::text_room;
         ++b.rows) {
        std::size_t k = b.rows;
        p.pure.reader.locate_start = p.compare.load(std::memory_order_relaxed);
        b.pure_whole[k] =
            next(p.pure, indexed_row, std::span<double>(&b.pure[k], 1), {&b.index[k], 1}, p.rows);
        b.index_at[k] = p.pure.reader.seen.start;
        Stored rf[2];
        b.whole[k] = next(p.params, v.parameter_template, std::span<Stored>(rf), {}, p.rows);
        for (std::size_t c = 0; c < 2 && b.whole[k]; ++c) {
            Position at = p.params.reader.seen.small[c];
            if (p.warned_small[c] || at.line == 0) continue;
            p.params.reader.seen.small[c] = {};
            if (!prints_as_zero(rf[c].value)) continue;
            p.warned_small[c] = true;
            char value[32];
            std::snprintf(value, sizeof value, "%g", rf[c].value);
            say(p.params, warning_at(parameter_file, at,
                                     std::string(c == 0 ? "rcore" : "fcoat") + " is " + value +
                                         ", which the table writes as 0.000000 with its six "
                                         "decimals, like every such value; write the column "
                                         "in a larger unit"));
        }
        char* text = b.text.data();
        char* end = put_fixed(text + used, rf[0]);
        *end++ = '\t';
        end = put_fixed(end, rf[1]);
        *end++ = '\t';
        used = static_cast<std::size_t>(end - text);
        b.text_end[k] = static_cast<std::uint32_t>(used);
        ++p.pure.row, p.params.row = p.pure.row;
        if (p.pure.unreadable || p.params.unreadable) {
            b.fails_at = p.pure.row - 1;
            ++b.rows;
            return false;
        }
    }
    if (p.pure.row < p.rows) return true;
    // One look past the N-th record.
    Position at;
    if (p.rows > 0 && !p.params.stopped) {
        if (text_follows(p.params.reader, at)) {
            say(p.params, warning_at(parameter_file, at,
                                     "more records follow the " + std::to_string(p.rows) +
                                         " that N.txt counts: N.txt is probably older than "
                                         "datos.txt; " +
                                         count_hint()));
        } else if (p.params.reader.in.error != 0) {
            say(p.params, unreadable(parameter_file, p.params.reader.in.error));
            b.fails_at = p.rows;
        }
    }
    return false;
}

// The count of rows, with a warning where N.txt holds none; nothing where it
// cannot be read or does not fit.
static std::optional<long long> read_count(std::FILE* file) {
    Reader r = file_reader(file, 4096);
    r.locate_start = true;
    long long n = 0;
    Applied a = apply(r, count_template, {}, {&n, 1});
    if (r.in.error != 0) {
        report(program, unreadable(count_file, r.in.error));
        return {};
    }
    std::string hint = "the table has only its header line; " + count_hint();
    if (a.outcome == Outcome::end) {
        report(program, warning(count_file, "the file holds no count: " + hint));
    } else if (a.outcome == Outcome::mismatch) {
        report(program, warning_at(count_file, a.at, describe(a) + ": " + hint));
    } else if (n < INT32_MIN || n > INT32_MAX) {
        report(program,
               std::string(count_file) + ": the count does not fit a signed 32-bit integer");
        return {};
    } else if (n < 0) {
        report(program, warning_at(count_file, r.seen.start,
                                   "the count is " + std::to_string(n) + ": " + hint));
    } else if (r.seen.integer_goes_on.line != 0) {
        report(program, warning_at(count_file, r.seen.integer_goes_on,
                                   "the count is written as a real, and only its whole part, " +
                                       std::to_string(n) + ", is read; " + count_hint()));
    }
    return n;
}

// The cores this process may run on.
static unsigned cores() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

int main(int argc, char** argv) {
    if (int status = handle_arguments(argc, argv, program, help); status >= 0) return status;

    std::string hint = std::string("run ") + v.tally_name + " first to count the records";
    std::FILE* pure_file = open_input(program, v.pure_file);
    std::FILE* result_file = open_input(program, v.result_file);
    std::FILE* count = open_input(program, count_file, hint.c_str());
    std::FILE* parameter = open_input(program, parameter_file);
    if (!pure_file || !result_file || !count || !parameter) return 1;

    Producer p{{v.pure_file, "row", file_reader(pure_file)},
               {parameter_file, "record", file_reader(parameter)},
               0};
    Table result{v.result_file, "row", file_reader(result_file)};
    for (int h = 0; h < v.header_lines; ++h) {
        apply(p.pure.reader, header_template, {});
        apply(result.reader, header_template, {});
    }
    for (Table* t : {&p.pure, &result}) {
        if (t->reader.in.error != 0) {
            report(program, unreadable(t->name, t->reader.in.error));
            return 1;
        }
    }
    std::optional<long long> count_read = read_count(count);
    if (!count_read) return 1;
    p.rows = *count_read;
    p.params.phase = 1;
    p.params.reader.locate_start = true;
    p.params.reader.locate_below = tiny;

    Output out;
    if (!create_output(out, program, table_file)) return 1;
    write(out, table_header);
    write(out, line_end);

    // Where the result tables' indexes stand is looked at until they first
    // differ.
    bool compare = true;
    Handoff<Block> handoff;
    std::thread worker;
    Block alone;
    bool threaded = p.rows > 0 && cores() > 1;
    if (threaded) {
        worker = std::thread([&p, &handoff] {
            for (bool more = true; more;) {
                Block* b = handoff.claim();
                if (!b) return;
                more = produce(p, *b);
                handoff.publish();
            }
        });
    }
    auto stop = [&] {
        if (threaded) {
            handoff.stop();
            worker.join();
        }
    };
    auto fail = [&] {
        stop();
        discard(out);
        return 1;
    };
    int status = 0;
    std::size_t said = 0; // messages of the block said so far
    auto say_held = [&](const Block& b, std::int64_t row, int phase) {
        for (; said < b.messages.size() && b.messages[said].row == row &&
               b.messages[said].phase == phase;
             ++said)
            report(program, b.messages[said].text);
    };
    for (long long i = 0; i < p.rows;) {
        Block& b = threaded ? handoff.take() : alone;
        if (!threaded) produce(p, alone);
        said = 0;
        for (std::size_t k = 0; k < b.rows; ++k, ++i) {
            say_held(b, i, 0);
            double result_value = missing;
            long long result_index = 0;
            result.reader.locate_start = compare;
            bool values = next(result, indexed_row, std::span<double>(&result_value, 1),
                               {&result_index, 1}, p.rows);
            values = values && b.pure_whole[k];
            compare = compare && !p.pure.warned_index && !result.warned_index;
            if (compare && values && b.index[k] != result_index) {
                compare = false;
                p.compare.store(false, std::memory_order_relaxed);
                report(program,
                       warning_at(result.name, result.reader.seen.start,
                                  "the index " + std::to_string(result_index) +
                                      " differs from the index " + std::to_string(b.index[k]) +
                                      " at " +
                                      at(p.pure.name, b.index_at[k],
                                         "a row is probably missing from one of the two tables, "
                                         "and from here on each enhancement divides two "
                                         "different cases")));
            }
            say_held(b, i, 1);
            if (b.fails_at == i || result.unreadable) return fail();
            if (!values || !b.whole[k]) status = 1;
            std::size_t from = k == 0 ? 0 : b.text_end[k - 1];
            write(out, std::string_view(b.text.data() + from, b.text_end[k] - from));
            write_fixed(out, values ? result_value / b.pure[k] : missing);
            write(out, line_end);
        }
        // What the producer said after the last row.
        say_held(b, i, 1);
        bool fails = b.fails_at == i;
        std::size_t rows = b.rows;
        if (threaded) handoff.release();
        if (fails) return fail();
        if (rows == 0) break;
    }
    stop();
    if (!commit(out, program)) return 1;
    return status;
}
