// enhance9, enhance10: divide each case's result by its pure result and write
// the enhancement table.
#include "fixed.hpp"
#include "formats.hpp"
#include "output.hpp"
#include "program.hpp"
#include "record.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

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

// A table read in step with the others. After its first problem it gives no
// more values: the rows after it would otherwise take values meant for others.
struct Table {
    const char* name;
    const char* unit; // "row" or "record"
    Reader reader;
    std::int64_t records = 0; // read whole
    bool stopped = false;
    bool unreadable = false; // a read failed: the run fails
    RecordLines lines{};
    bool warned_lines = false, warned_index = false;
};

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
        report(program, warning_at(in.name, in.lines.at,
                                   std::string(in.unit) + " " + k + " begins inside line " +
                                       std::to_string(in.lines.at.line) +
                                       ": a field is missing or extra before it"));
    }
    if (!in.warned_index && r.seen.integer_goes_on.line != 0) {
        // Rows shifted from here on begin inside lines: this says why.
        in.warned_index = in.warned_lines = true;
        report(program,
               warning_at(in.name, r.seen.integer_goes_on,
                          "the index is written as a real: its decimals are read as the next "
                          "field, and the fields from here on are shifted by one; write the "
                          "index column as an integer"));
    }
    r.locate_start = false;
}

// Reads the next record into values and integers; false, with NaN in every
// value, where the table lacks any of the record.
static bool next(Table& in, const Template& t, std::span<double> values,
                 std::span<long long> integers, long long rows) {
    for (double& x : values) x = missing;
    if (in.stopped) return false;
    Applied a = apply(in.reader, t, values, integers);
    look_at(in, a);
    if (a.outcome == Outcome::complete) {
        ++in.records;
        return true;
    }
    for (double& x : values) x = missing;
    in.stopped = true;
    if (in.reader.in.error != 0) {
        in.unreadable = true;
        report(program, unreadable(in.name, in.reader.in.error));
    } else if (a.outcome == Outcome::mismatch) {
        report(program, located(in.name, a));
    } else {
        report(program, std::string(in.name) + ": ended after " + std::to_string(in.records) +
                            " of " + std::to_string(rows) + " " + in.unit + "s");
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

static bool prints_as_zero(double x) {
    char text[fixed_room];
    std::string_view s(text, static_cast<std::size_t>(format_fixed(text, x) - text));
    return s == "0.000000" || s == "-0.000000";
}

int main(int argc, char** argv) {
    if (int status = handle_arguments(argc, argv, program, help); status >= 0) return status;

    std::string hint = std::string("run ") + v.tally_name + " first to count the records";
    std::FILE* pure_file = open_input(program, v.pure_file);
    std::FILE* result_file = open_input(program, v.result_file);
    std::FILE* count = open_input(program, count_file, hint.c_str());
    std::FILE* parameter = open_input(program, parameter_file);
    if (!pure_file || !result_file || !count || !parameter) return 1;

    Table pure{v.pure_file, "row", file_reader(pure_file)};
    Table result{v.result_file, "row", file_reader(result_file)};
    Table params{parameter_file, "record", file_reader(parameter)};
    for (int h = 0; h < v.header_lines; ++h) {
        apply(pure.reader, header_template, {});
        apply(result.reader, header_template, {});
    }
    for (Table* t : {&pure, &result}) {
        if (t->reader.in.error != 0) {
            report(program, unreadable(t->name, t->reader.in.error));
            return 1;
        }
    }
    std::optional<long long> count_read = read_count(count);
    if (!count_read) return 1;
    long long n = *count_read;

    Output out;
    if (!create_output(out, program, table_file)) return 1;
    write(out, table_header);
    write(out, line_end);
    // Where the result tables' indexes stand is looked at until they first
    // differ.
    bool compare = true;
    pure.reader.locate_start = result.reader.locate_start = params.reader.locate_start = true;
    params.reader.locate_below = tiny;
    bool warned_small[2] = {false, false};
    int status = 0;
    for (long long i = 0; i < n; ++i) {
        double pure_value = missing, result_value = missing, rcore_fcoat[2];
        long long pure_index = 0, result_index = 0;
        pure.reader.locate_start = result.reader.locate_start = compare;
        bool values = next(pure, indexed_row, {&pure_value, 1}, {&pure_index, 1}, n);
        values &= next(result, indexed_row, {&result_value, 1}, {&result_index, 1}, n);
        compare = compare && !pure.warned_index && !result.warned_index;
        if (compare && values && pure_index != result_index) {
            compare = false;
            report(program,
                   warning_at(result.name, result.reader.seen.start,
                              "the index " + std::to_string(result_index) +
                                  " differs from the index " + std::to_string(pure_index) + " at " +
                                  at(pure.name, pure.reader.seen.start,
                                     "a row is probably missing from one of the two tables, and "
                                     "from here on each enhancement divides two different "
                                     "cases")));
        }
        bool whole = next(params, v.parameter_template, rcore_fcoat, {}, n);
        if (whole) {
            for (std::size_t k = 0; k < 2; ++k) {
                Position p = params.reader.seen.small[k];
                if (warned_small[k] || p.line == 0) continue;
                params.reader.seen.small[k] = {};
                if (!prints_as_zero(rcore_fcoat[k])) continue;
                warned_small[k] = true;
                char text[32];
                std::snprintf(text, sizeof text, "%g", rcore_fcoat[k]);
                report(program,
                       warning_at(parameter_file, p,
                                  std::string(k == 0 ? "rcore" : "fcoat") + " is " + text +
                                      ", which the table writes as 0.000000 with its six "
                                      "decimals, like every such value; write the column in a "
                                      "larger unit"));
            }
        }
        if (pure.unreadable || result.unreadable || params.unreadable) {
            discard(out);
            return 1;
        }
        if (!values || !whole) status = 1;
        write_fixed(out, rcore_fcoat[0]);
        write(out, "\t");
        write_fixed(out, rcore_fcoat[1]);
        write(out, "\t");
        write_fixed(out, values ? result_value / pure_value : missing);
        write(out, line_end);
    }
    // One look past the N-th record.
    if (n > 0 && !params.stopped) {
        Position p;
        if (text_follows(params.reader, p)) {
            report(program, warning_at(parameter_file, p,
                                       "more records follow the " + std::to_string(n) +
                                           " that N.txt counts: N.txt is probably older than "
                                           "datos.txt; " +
                                           count_hint()));
        } else if (params.reader.in.error != 0) {
            report(program, unreadable(parameter_file, params.reader.in.error));
            discard(out);
            return 1;
        }
    }
    if (!commit(out, program)) return 1;
    return status;
}
