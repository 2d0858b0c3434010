// enhance9, enhance10: divide each case's result by its pure result and write
// the enhancement table.
#include "formats.hpp"
#include "output.hpp"
#include "program.hpp"
#include "record.hpp"
#include "tables.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>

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
          "       z_Output.txt       no header line; one row per case: an integer and\n"
          "       z_Output_pure.txt  five numbers; the case's value is the 4th field\n"
          "Writes zz_abs_enh.txt     rcore, fcoat and value / pure value for each of\n"
          "                          the first N cases, under a header line\n"
          "\n"
          "Workflow: tally9 (datos.txt -> N.txt), then enhance9.\n"
          "\n"
          "A value that a file lacks is written as nan, the problem is reported, and\n"
          "the exit status is 1; the table is still written, with its N rows. Where\n"
          "an input cannot be opened or read, or the table cannot be written, the old\n"
          "table stays as it was. A warning on standard error says where the table is\n"
          "probably not what was meant; it leaves the exit status as it is.\n"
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
          "the exit status is 1; the table is still written, with its N rows. Where\n"
          "an input cannot be opened or read, or the table cannot be written, the old\n"
          "table stays as it was. A warning on standard error says where the table is\n"
          "probably not what was meant; it leaves the exit status as it is.\n";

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
    std::string hint = "the table has only its header line; " + count_hint(v);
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
                                       std::to_string(n) + ", is read; " + count_hint(v)));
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
    auto pure_rows = std::unique_ptr<Producer>(
        new Producer{{program, v.pure_file, "row", file_reader(pure_file)}, &v});
    auto result_rows = std::unique_ptr<Producer>(
        new Producer{{program, v.result_file, "row", file_reader(result_file)}, &v});
    auto params_rows = std::unique_ptr<Producer>(
        new Producer{{program, parameter_file, "record", file_reader(parameter)}, &v, true});
    Producer &pure = *pure_rows, &result = *result_rows, &params = *params_rows;
    pure.pure = true;
    pure.table.reader.locate_zero = true;
    params.table.ended_hint = "N.txt is probably older than datos.txt: " + count_hint(v);
    for (int h = 0; h < v.header_lines; ++h) {
        for (Producer* t : {&pure, &result}) {
            Position at;
            if (h == 0 && first_line_is_row(t->table.reader, at))
                report(program, warning_at(t->table.name, at,
                                           "the first line of " + std::string(t->table.name) +
                                               " is taken as its header but holds numbers: if "
                                               "the file has no header line, add one"));
            apply(t->table.reader, header_template, {});
        }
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
    // differ, or a warning says why they will: only the main thread clears it.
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
    if (threaded)
        for (Producer* t : {&pure, &result, &params}) start(*t);
    auto stop_all = [&] {
        for (Producer* t : {&pure, &result, &params}) stop(*t);
    };
    auto fail = [&] {
        stop_all();
        discard(out);
        return 1;
    };
    // The index differs at row i: says so, and compares no more.
    auto differs = [&](const Rows& P, std::size_t kp, const Rows& R, std::size_t kr) {
        compare.store(false, std::memory_order_relaxed);
        report(program,
               warning_at(result.table.name, R.index_at[kr],
                          "the index " + std::to_string(R.index[kr]) + " differs from the index " +
                              std::to_string(P.index[kp]) + " at " +
                              at(pure.table.name, P.index_at[kp],
                                 "a row is probably missing from one of the two tables, "
                                 "and from here on each enhancement divides two "
                                 "different cases")));
    };
    int status = 0;
    for (std::int64_t i = 0; i < rows;) {
        for (Producer* t : {&pure, &result, &params}) {
            if (rows_at(*t, i, threaded)) continue;
            report(program, std::string(t->table.name) + ": reading stopped before " +
                                t->table.unit + " " + std::to_string(i + 1) +
                                (t->failure.empty() ? "" : " (" + t->failure + ")"));
            return fail();
        }
        const Rows &P = *pure.current, &R = *result.current, &D = *params.current;
        // The rows before the next one that has something to say, or the end
        // of a block, in one run; then that row on its own.
        std::int64_t run = std::min({next_to_say(pure, i), next_to_say(result, i),
                                     next_to_say(params, i), static_cast<std::int64_t>(rows)});
        bool alone = run == i;
        if (alone) run = i + 1;
        for (; i < run; ++i) {
            auto kp = static_cast<std::size_t>(i - P.first),
                 kr = static_cast<std::size_t>(i - R.first),
                 kd = static_cast<std::size_t>(i - D.first);
            if (alone) {
                say_held(pure, i);
                say_held(result, i);
            }
            bool values = P.whole[kp] && R.whole[kr];
            if (values && P.index[kp] != R.index[kr] && compare.load(std::memory_order_relaxed))
                differs(P, kp, R, kr);
            if (alone) {
                say_held(params, i);
                if (P.fails_at == i || R.fails_at == i || D.fails_at == i) return fail();
            }
            if (!values || !D.whole[kd]) status = 1;
            std::size_t from = kd == 0 ? 0 : D.text_end[kd - 1];
            write_row(out, std::string_view(D.text.data() + from, D.text_end[kd] - from),
                      values ? R.value[kr] / P.value[kp] : missing, line_end);
        }
    }
    // What datos.txt said after the last record.
    if (rows > 0) {
        say_held(params, rows);
        if (params.current->fails_at == rows) return fail();
    }
    stop_all();
    if (!commit(out, program)) return 1;
    return status;
}
