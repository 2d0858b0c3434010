// enhance9, enhance10: divide each case's result by its pure result and write
// the enhancement table.
#include "formats.hpp"
#include "output.hpp"
#include "program.hpp"
#include "record.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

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
          "Reads  N.txt              the number of cases N\n"
          "       datos.txt          one record of 9 numbers per case: rcore is the 3rd,\n"
          "                          fcoat the 7th\n"
          "       z_Output.txt       one row per case: an integer and five numbers;\n"
          "       z_Output_pure.txt  the case's value is the 4th field\n"
          "Writes zz_abs_enh.txt     rcore, fcoat and value / pure value for each of\n"
          "                          the first N cases, under a header line\n"
          "\n"
          "A value that a file lacks is written as nan, the problem is reported, and\n"
          "the exit status is 1. The table is replaced only by a complete one.\n"
        : "usage: enhance10\n"
          "Writes the absorption enhancement table of the cases in the current folder.\n"
          "\n"
          "Reads  N.txt                    the number of cases N\n"
          "       datos.txt                one record of 10 numbers per case: rcore is\n"
          "                                the 3rd, fcoat the 8th\n"
          "       z_Output_units.txt       a header line, then one row per case: an\n"
          "       z_Output_pure_units.txt  integer and five numbers; the case's value\n"
          "                                is the 4th field\n"
          "Writes zz_abs_enh.txt           rcore, fcoat and value / pure value for each\n"
          "                                of the first N cases, under a header line\n"
          "\n"
          "A value that a file lacks is written as nan, the problem is reported, and\n"
          "the exit status is 1. The table is replaced only by a complete one.\n";

// An input read in step with the others. After its first problem it gives no
// more values: the rows after it would otherwise take values meant for others.
struct Table {
    const char* name;
    const char* unit;
    Reader reader;
    bool stopped = false;
};

// Reads the next record into values, leaving NaN in those it lacks; false if
// it lacks any.
static bool next(Table& in, const Template& t, std::span<double> values, long long row,
                 long long rows) {
    for (double& x : values) x = missing;
    if (in.stopped) return false;
    Applied a = apply(in.reader, t, values);
    if (a.outcome == Outcome::complete) return true;
    in.stopped = true;
    if (in.reader.in.error != 0) {
        report(program, unreadable(in.name, in.reader.in.error));
    } else if (a.outcome == Outcome::mismatch) {
        report(program, located(in.name, a));
    } else {
        report(program, std::string(in.name) + ": ended after " + std::to_string(row) + " of " +
                            std::to_string(rows) + " " + in.unit);
    }
    return false;
}

int main(int argc, char** argv) {
    if (int status = handle_arguments(argc, argv, program, help); status >= 0) return status;

    std::FILE* pure_file = open_input(program, v.pure_file);
    std::FILE* result_file = open_input(program, v.result_file);
    std::FILE* count = open_input(program, count_file);
    std::FILE* parameter = open_input(program, parameter_file);
    if (!pure_file || !result_file || !count || !parameter) return 1;

    Table pure{v.pure_file, "rows", file_reader(pure_file)};
    Table result{v.result_file, "rows", file_reader(result_file)};
    Table params{parameter_file, "records", file_reader(parameter)};
    for (int h = 0; h < v.header_lines; ++h) {
        apply(pure.reader, header_template, {});
        apply(result.reader, header_template, {});
    }

    Table counts{count_file, "", file_reader(count, 4096)};
    long long n = 0;
    apply(counts.reader, count_template, {}, {&n, 1});
    if (counts.reader.in.error != 0) {
        report(program, unreadable(count_file, counts.reader.in.error));
        return 1;
    }
    if (n < INT32_MIN || n > INT32_MAX) {
        report(program,
               std::string(count_file) + ": the count does not fit a signed 32-bit integer");
        return 1;
    }

    Output out;
    if (!create_output(out, program, table_file)) return 1;
    write(out, table_header);
    write(out, line_end);
    int status = 0;
    for (long long i = 0; i < n; ++i) {
        double pure_value = missing, result_value = missing, rcore_fcoat[2];
        bool whole = next(pure, row_template, {&pure_value, 1}, i, n);
        whole &= next(result, row_template, {&result_value, 1}, i, n);
        bool values = whole;
        whole &= next(params, v.parameter_template, rcore_fcoat, i, n);
        if (!whole) status = 1;
        write_fixed(out, rcore_fcoat[0]);
        write(out, "\t");
        write_fixed(out, rcore_fcoat[1]);
        write(out, "\t");
        write_fixed(out, values ? result_value / pure_value : missing);
        write(out, line_end);
    }
    if (!commit(out, program)) return 1;
    return status;
}
