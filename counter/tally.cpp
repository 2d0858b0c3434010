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
                        "stays as it was.\n"
                      : "usage: tally10\n"
                        "Counts the records of datos.txt in the current folder and writes\n"
                        "the count to N.txt.\n"
                        "\n"
                        "A record is the next 10 numbers, wherever the line ends fall; a last\n"
                        "record of fewer numbers counts too. A text that is not a number is\n"
                        "reported with its line and column, the exit status is 1, and N.txt\n"
                        "stays as it was.\n";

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
    long long count = (counted.fields + width - 1) / width;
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
