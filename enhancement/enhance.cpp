// enhance9, enhance10: divide each case's result by its pure result; write the enhancement table.
#include "formats.hpp"
#include "messages.hpp"
#include "output.hpp"
#include "preamble.hpp"
#include "program.hpp"
#include "table.hpp"
#include "walk.hpp"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#ifndef RECORD_WIDTH
#error "build with RECORD_WIDTH set to 9 or 10"
#endif

using namespace enh;

static constexpr Variant v = variant(RECORD_WIDTH);
static constexpr const char* program = v.enhance_name;

// Writes row i's rcore, fcoat and enhancement (NaN without both values); false if any is lacking.
static bool write_case(Output& out, const Stretch& s, std::int64_t i) {
    // Row i counts over the whole table, while each of the three blocks starts at its own first:
    // with first 100, row 103 is entry 3.
    const auto p = static_cast<std::size_t>(i - s.pure->first),
               r = static_cast<std::size_t>(i - s.result->first),
               d = static_cast<std::size_t>(i - s.params->first);
    // The quotient needs the two result rows but not the record, so a row may read nan, nan and
    // 1.5.
    const bool values = s.pure->whole[p] && s.result->whole[r];
    // text_end[d - 1] is where the text of the record before ends; record 0 has none before it.
    const std::size_t from = d == 0 ? 0 : s.params->text_end[d - 1];
    write_row(out, std::string_view(s.params->text.data() + from, s.params->text_end[d] - from),
              values ? s.result->value[r] / s.pure->value[p]
                     : std::numeric_limits<double>::quiet_NaN(),
              line_end);
    return values && s.params->whole[d];
}

static int run(int argc, char** argv) {
    Arguments args = take_arguments(argc, argv, program, enhance_help(v));
    if (args.status >= 0) return args.status;

    std::string hint = count_hint(v, true);
    std::FILE* pure_file = open_input(program, v.pure_file);
    std::FILE* result_file = open_input(program, v.result_file);
    std::FILE* count = open_input(program, count_file, hint.c_str());
    std::FILE* parameter = open_input(program, parameter_file);
    // All four inputs are open before the output is created, so one that fails to open leaves the
    // old table.
    if (!pure_file || !result_file || !count || !parameter) return 1;
    Output out;
    if (!create_output(out, program, table_file)) return 1;

    Cursor pure = file_cursor(pure_file), result = file_cursor(result_file);
    if (!skip_headers(program, v, pure, result)) return 1;
    std::optional<long long> rows = read_count(count, v);
    if (!rows) return 1;

    write(out, table_header);
    write(out, line_end);
    Walk walk(program, v, {std::move(pure), std::move(result), file_cursor(parameter)}, *rows,
              *rows > 0 && usable_cores() > 1);
    // &= calls write_case for each row even once whole is false; && would stop writing rows after
    // the first that lacks a value.
    bool whole = true;
    for (Stretch s; walk.next(s);)
        for (std::int64_t i = s.from; i < s.to; ++i) whole &= write_case(out, s, i);
    if (walk.failed()) {
        discard(out);
        return 1;
    }
    if (!commit(out, program)) return 1;
    // The table is already committed here: a status of 1 tells of nan rows or, with --strict, of
    // warnings.
    return (args.strict && warnings_given() > 0) || !whole ? 1 : 0;
}

int main(int argc, char** argv) { return guarded(program, run, argc, argv); }
