// enhance9, enhance10: divide each case's result by its pure result and write
// the enhancement table.
#include "fixed.hpp"
#include "formats.hpp"
#include "handoff.hpp"
#include "numbers.hpp"
#include "output.hpp"
#include "program.hpp"
#include "record.hpp"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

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
// after those of the tables read before it.
struct Message {
    std::int64_t row;
    std::string text;
};

// A table read in step with the others. After its first problem it gives no
// more values: the rows after it would otherwise take values meant for others.
struct Table {
    const char* name;
    const char* unit; // "row" or "record"
    Reader reader;
    std::vector<Message>* held = nullptr; // where its messages go, if not said at once
    std::int64_t row = 0;                 // the row being read
    std::int64_t records = 0;             // read whole
    bool stopped = false;
    bool unreadable = false; // a read failed: the run fails
    RecordLines lines{};
    bool warned_lines = false, warned_index = false;
};

static void say(Table& in, std::string text) {
    if (in.held)
        in.held->push_back({in.row, std::move(text)});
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
    // Result tables: the value (NaN where lacking), the index, where that
    // stands while indexes are compared, and whether an index written as a
    // real has been warned of by then.
    std::array<double, capacity> value{};
    std::array<long long, capacity> index{};
    std::array<Position, capacity> index_at{};
    std::array<bool, capacity> shifted{};
    // datos.txt: "rcore\tfcoat\t" of each record, ending at text_end.
    std::vector<char> text;
    std::array<std::uint32_t, capacity> text_end{};
    std::vector<Message> messages;
    std::int64_t fails_at = -1; // a read failed: the run ends at this row
};

struct Producer {
    Table table;
    bool parameters = false; // datos.txt, else a result table
    long long rows = 0;
    std::atomic<bool>* compare = nullptr; // the main thread still compares indexes
    std::array<bool, 2> warned_small{};
    Handoff<Rows> handoff{};
    Rows alone{}; // without threads
    // The main thread's place: its block, and the messages of it said.
    Rows* current = nullptr;
    std::size_t said = 0;
};

// Writes rcore or fcoat, from its text where its digits decide it, and warns
// where one that is not zero is written as zero.
static char* put_parameter(Producer& p, char* out, const Stored& x, std::size_t column) {
    char* end = x.first ? fixed_from_text(out, x.first, x.last) : nullptr;
    if (end) return end;
    Reader& r = p.table.reader;
    double value = x.first ? real_value(x.first, x.last) : x.value;
    end = format_fixed(out, value);
    std::string_view written(out, static_cast<std::size_t>(end - out));
    Position at = x.first ? locate(r, x.first) : r.seen.small[column];
    r.seen.small[column] = {};
    if (p.warned_small[column] || value == 0 || (written != "0.000000" && written != "-0.000000"))
        return end;
    p.warned_small[column] = true;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", value);
    say(p.table, warning_at(parameter_file, at,
                            std::string(column == 0 ? "rcore" : "fcoat") + " is " + shown +
                                ", which the table writes as 0.000000 with its six decimals, "
                                "like every such value; write the column in a larger unit"));
    return end;
}

// Fills b with the next rows; false once the rows are done or a read failed.
static bool produce(Producer& p, Rows& b) {
    Table& t = p.table;
    b.first = t.row;
    b.count = 0;
    b.messages.clear();
    b.fails_at = -1;
    t.held = &b.messages;
    if (p.parameters && b.text.empty()) b.text.resize(Rows::text_room);
    std::size_t used = 0;
    for (; b.count < Rows::capacity && t.row < p.rows && used + Rows::row_room <= Rows::text_room;
         ++b.count) {
        std::size_t k = b.count;
        if (p.parameters) {
            Stored rf[2];
            b.whole[k] = next(t, v.parameter_template, std::span<Stored>(rf), {}, p.rows);
            char* text = b.text.data();
            char* end = put_parameter(p, text + used, rf[0], 0);
            *end++ = '\t';
            end = put_parameter(p, end, rf[1], 1);
            *end++ = '\t';
            used = static_cast<std::size_t>(end - text);
            b.text_end[k] = static_cast<std::uint32_t>(used);
        } else {
            t.reader.locate_start = p.compare->load(std::memory_order_relaxed);
            b.whole[k] =
                next(t, indexed_row, std::span<double>(&b.value[k], 1), {&b.index[k], 1}, p.rows);
            b.index_at[k] = t.reader.seen.start;
            b.shifted[k] = t.warned_index;
        }
        ++t.row;
        if (t.unreadable) {
            b.fails_at = t.row - 1;
            ++b.count;
            return false;
        }
    }
    if (t.row < p.rows) return true;
    // One look past the N-th record.
    Position at;
    if (p.parameters && p.rows > 0 && !t.stopped) {
        if (text_follows(t.reader, at)) {
            say(t, warning_at(parameter_file, at,
                              "more records follow the " + std::to_string(p.rows) +
                                  " that N.txt counts: N.txt is probably older than datos.txt; " +
                                  count_hint()));
        } else if (t.reader.in.error != 0) {
            say(t, unreadable(parameter_file, t.reader.in.error));
            b.fails_at = p.rows;
        }
    }
    return false;
}

// The block of p that holds row i, taken when the main thread reaches it.
static const Rows& rows_at(Producer& p, std::int64_t i, bool threaded) {
    if (p.current && i < p.current->first + static_cast<std::int64_t>(p.current->count))
        return *p.current;
    if (threaded) {
        if (p.current) p.handoff.release();
        p.current = &p.handoff.take();
    } else {
        produce(p, p.alone);
        p.current = &p.alone;
    }
    p.said = 0;
    return *p.current;
}

// Says what p said up to row i.
static void say_held(Producer& p, std::int64_t i) {
    const std::vector<Message>& m = p.current->messages;
    for (; p.said < m.size() && m[p.said].row <= i; ++p.said) report(program, m[p.said].text);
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

int main(int argc, char** argv) {
    if (int status = handle_arguments(argc, argv, program, help); status >= 0) return status;

    std::string hint = std::string("run ") + v.tally_name + " first to count the records";
    std::FILE* pure_file = open_input(program, v.pure_file);
    std::FILE* result_file = open_input(program, v.result_file);
    std::FILE* count = open_input(program, count_file, hint.c_str());
    std::FILE* parameter = open_input(program, parameter_file);
    if (!pure_file || !result_file || !count || !parameter) return 1;

    // On the heap: the blocks of rows are too large for some stacks.
    auto pure_rows =
        std::unique_ptr<Producer>(new Producer{{v.pure_file, "row", file_reader(pure_file)}});
    auto result_rows =
        std::unique_ptr<Producer>(new Producer{{v.result_file, "row", file_reader(result_file)}});
    auto params_rows = std::unique_ptr<Producer>(
        new Producer{{parameter_file, "record", file_reader(parameter)}, true});
    Producer &pure = *pure_rows, &result = *result_rows, &params = *params_rows;
    for (int h = 0; h < v.header_lines; ++h) {
        apply(pure.table.reader, header_template, {});
        apply(result.table.reader, header_template, {});
    }
    for (Producer* t : {&pure, &result}) {
        if (t->table.reader.in.error != 0) {
            report(program, unreadable(t->table.name, t->table.reader.in.error));
            return 1;
        }
    }
    std::optional<long long> count_read = read_count(count);
    if (!count_read) return 1;
    long long rows = *count_read;
    // Where the result tables' indexes stand is looked at until they first
    // differ.
    std::atomic<bool> compare{true};
    for (Producer* t : {&pure, &result, &params}) {
        t->rows = rows;
        t->compare = &compare;
    }
    params.table.reader.locate_start = true;
    params.table.reader.locate_below = tiny;

    Output out;
    if (!create_output(out, program, table_file)) return 1;
    write(out, table_header);
    write(out, line_end);

    bool threaded = rows > 0 && usable_cores() > 1;
    std::array<std::thread, 3> threads;
    std::array<Producer*, 3> producers = {&pure, &result, &params};
    if (threaded) {
        for (std::size_t t = 0; t < 3; ++t) {
            threads[t] = std::thread([p = producers[t]] {
                for (bool more = true; more;) {
                    Rows* b = p->handoff.claim();
                    if (!b) return;
                    more = produce(*p, *b);
                    p->handoff.publish();
                }
            });
        }
    }
    auto stop = [&] {
        if (!threaded) return;
        for (std::size_t t = 0; t < 3; ++t) {
            producers[t]->handoff.stop();
            threads[t].join();
        }
    };
    auto fail = [&] {
        stop();
        discard(out);
        return 1;
    };
    int status = 0;
    bool comparing = true;
    for (long long i = 0; i < rows; ++i) {
        const Rows& P = rows_at(pure, i, threaded);
        const Rows& R = rows_at(result, i, threaded);
        const Rows& D = rows_at(params, i, threaded);
        auto kp = static_cast<std::size_t>(i - P.first), kr = static_cast<std::size_t>(i - R.first),
             kd = static_cast<std::size_t>(i - D.first);
        say_held(pure, i);
        say_held(result, i);
        bool values = P.whole[kp] && R.whole[kr];
        comparing = comparing && !P.shifted[kp] && !R.shifted[kr];
        if (comparing && values && P.index[kp] != R.index[kr]) {
            comparing = false;
            compare.store(false, std::memory_order_relaxed);
            report(program,
                   warning_at(result.table.name, R.index_at[kr],
                              "the index " + std::to_string(R.index[kr]) +
                                  " differs from the index " + std::to_string(P.index[kp]) +
                                  " at " +
                                  at(pure.table.name, P.index_at[kp],
                                     "a row is probably missing from one of the two tables, and "
                                     "from here on each enhancement divides two different "
                                     "cases")));
        }
        say_held(params, i);
        if (P.fails_at == i || R.fails_at == i || D.fails_at == i) return fail();
        if (!values || !D.whole[kd]) status = 1;
        std::size_t from = kd == 0 ? 0 : D.text_end[kd - 1];
        write(out, std::string_view(D.text.data() + from, D.text_end[kd] - from));
        write_fixed(out, values ? R.value[kr] / P.value[kp] : missing);
        write(out, line_end);
    }
    // What datos.txt said after the last record.
    if (rows > 0) {
        say_held(params, rows);
        if (params.current->fails_at == rows) return fail();
    }
    stop();
    if (!commit(out, program)) return 1;
    return status;
}
