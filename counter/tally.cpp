// tally9, tally10: count the records of the parameter table and write the count file.
#include "count.hpp"
#include "diagnose.hpp"
#include "formats.hpp"
#include "messages.hpp"
#include "output.hpp"
#include "program.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

#ifndef RECORD_WIDTH
#error "build with RECORD_WIDTH set to 9 or 10"
#endif

using namespace enh;

static constexpr Variant v = variant(RECORD_WIDTH);
static constexpr const char* program = v.tally_name;
// A table this large is counted in two halves at once where it can be.
static constexpr std::int64_t halves_from = std::int64_t{1} << 22;

static int run(int argc, char** argv) {
    Arguments args = take_arguments(argc, argv, program, tally_help(v));
    if (args.status >= 0) return args.status;

    std::FILE* parameter = open_input(program, parameter_file);
    if (!parameter) return 1;
    Output out;
    if (!create_output(out, program, count_file)) return 1;
    constexpr int width = field_count(v.counting_template);
    const Counted counted =
        count_reals_in_file(parameter, parameter_file, v.counting_template, halves_from);
    if (counted.error != 0) {
        report(program, unreadable(parameter_file, counted.error));
        return 1;
    }
    if (counted.applied.outcome == Outcome::mismatch) {
        report(program, problem(located(parameter_file, counted.applied)));
        return 1;
    }
    long long count = (counted.fields + width - 1) / width;
    const bool left_over = counted.fields % width != 0;
    // Where records begin inside lines, share them, or leave numbers over, the lines, read again,
    // may tell another width or a row-number column.
    LineShape shape = counted.lines.shape;
    if (!shape.read && (counted.lines.record >= 0 || left_over || counted.lines.several))
        shape = line_shape(parameter, width);
    if (shape.other_width(width)) {
        report(program, width_differs(parameter_file, shape, width));
    } else {
        if (counted.lines.record >= 0)
            report(program, begins_inside(parameter_file, counted.lines, "record", width));
        if (counted.fields == 0) report(program, no_numbers());
        if (left_over)
            report(program, numbers_left_over(counted.fields, width, count, shape.numbered));
        else if (shape.numbered)
            report(program, enh::row_numbers(width));
    }
    if (count > INT32_MAX) {
        report(program, too_many_records());
        return 1;
    }

    write(out, std::to_string(count));
    write(out, line_end);
    if (!commit(out, program)) return 1;
    return args.strict && warnings_given() > 0 ? 1 : 0;
}

int main(int argc, char** argv) { return guarded(program, run, argc, argv); }
