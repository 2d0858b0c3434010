// tally9, tally10: count the records of the parameter table and write the
// count file.
#include "formats.hpp"
#include "output.hpp"
#include "program.hpp"
#include "record.hpp"

#include <cstdint>

#ifndef RECORD_WIDTH
#error "build with RECORD_WIDTH set to 9 or 10"
#endif

using namespace enh;

static constexpr Variant v = variant(RECORD_WIDTH);
static constexpr const char* program = v.tally_name;

static constexpr std::string_view help =
    RECORD_WIDTH == 9 ? "usage: tally9\n"
                        "Counts the records of datos.txt in the current folder and writes\n"
                        "the count to N.txt.\n"
                        "\n"
                        "A record is the next 9 numbers, wherever the line ends fall; a last\n"
                        "record of fewer numbers counts too. A text that is not a number is\n"
                        "reported with its line and column, the exit status is 1, and N.txt\n"
                        "stays as it was. A warning says where the count is probably not what\n"
                        "was meant; it leaves the exit status as it is.\n"
                        "\n"
                        "Workflow: tally9, then enhance9, which reads N.txt.\n"
                      : "usage: tally10\n"
                        "Counts the records of datos.txt in the current folder and writes\n"
                        "the count to N.txt.\n"
                        "\n"
                        "A record is the next 10 numbers, wherever the line ends fall; a last\n"
                        "record of fewer numbers counts too. A text that is not a number is\n"
                        "reported with its line and column, the exit status is 1, and N.txt\n"
                        "stays as it was. A warning says where the count is probably not what\n"
                        "was meant; it leaves the exit status as it is.\n"
                        "\n"
                        "Workflow: tally10, then enhance10, which reads N.txt.\n";

int main(int argc, char** argv) {
    if (int status = handle_arguments(argc, argv, program, help); status >= 0) return status;

    std::FILE* parameter = open_input(program, parameter_file);
    if (!parameter) return 1;
    // Applying the counting template until it reports end of input reads
    // the reals one after another; each application completes W of them, or
    // the last fewer.
    constexpr int width = field_count(v.counting_template);
    Reader s = file_reader(parameter);
    Counted counted = count_reals(s, width);
    if (s.in.error != 0) {
        report(program, unreadable(parameter_file, s.in.error));
        return 1;
    }
    if (counted.applied.outcome == Outcome::mismatch) {
        report(program, located(parameter_file, counted.applied));
        return 1;
    }
    if (counted.lines.record >= 0)
        report(program, begins_inside(parameter_file, counted.lines, "record", width));
    if (counted.fields == 0)
        report(program,
               warning(parameter_file, "the file holds no number, so the count is 0: "
                                       "check that it is the parameter table of the study"));
    long long count = (counted.fields + width - 1) / width;
    if (long long over = counted.fields % width; over != 0) {
        constexpr int other = width == 9 ? 10 : 9;
        std::string fits = counted.fields % other == 0
                               ? "they fill " + std::to_string(counted.fields / other) +
                                     " records of " + std::to_string(other) + ", so tally" +
                                     std::to_string(other) + " and enhance" +
                                     std::to_string(other) + " may be meant"
                               : "a number is probably missing or extra";
        report(program,
               warning(parameter_file,
                       std::to_string(counted.fields) + " numbers do not fill records of " +
                           std::to_string(width) + ": the last of the " + std::to_string(count) +
                           " records counted has only " + std::to_string(over) + "; " + fits));
    }
    if (count > INT32_MAX) {
        report(program,
               std::string(parameter_file) + ": more records than a signed 32-bit count holds");
        return 1;
    }

    Output out;
    if (!create_output(out, program, count_file)) return 1;
    write_integer(out, count);
    write(out, line_end);
    return commit(out, program) ? 0 : 1;
}
