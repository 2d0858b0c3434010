/*
 * Reads what comes before the table rows: one integer, checked for its range and form, then the
 * header lines of two tables. Both jobs run apply over a cursor with an object that takes the
 * fields, and pass their findings to report. A read error or an integer outside 32 bits gives a
 * failed result; the other findings are warnings, and the work goes on.
 */
#include "preamble.hpp"

#include "apply.hpp"
#include "messages.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace enh {

std::optional<long long> read_count(std::FILE* file, const Variant& v) {
    // The count, where it begins, and where its text goes on as a real's, as "40.0" does.
    struct Count : Discard {
        long long n = 0;
        // goes_on.line stays 0 unless the integer's text runs on, which the last check below
        // relies on.
        Position start{}, goes_on{};

        void begin(Cursor& c, const Field& f, bool) { start = locate(c, f); }
        void integer(std::size_t, Index i, Cursor& c, const Field& f) {
            n = i.value;
            if (f.goes_on) goes_on = locate(c, f);
        }
    } count;
    const char* program = v.enhance_name;
    Cursor c = file_cursor(file, Finding::scanned, 4096);
    Applied a = apply(c, count_template, count);
    const long long n = count.n;
    // Tested before the outcome, since n is still 0 after a failed read and would pass for a count
    // of none.
    if (c.in.error != 0) {
        report(program, unreadable(count_file, c.in.error));
        return {};
    }
    if (a.outcome == Outcome::end) {
        report(program, no_count(v));
    } else if (a.outcome == Outcome::mismatch) {
        report(program, count_mismatch(v, a));
    } else if (n < INT32_MIN || n > INT32_MAX) {
        report(program, count_too_large());
        return {};
    } else if (n < 0) {
        // Precedes the check for a real, so "-3.5" draws this warning alone, and -3 is still
        // returned.
        report(program, count_negative(v, count.start, n));
    } else if (count.goes_on.line != 0) {
        report(program, count_as_real(v, count.goes_on, n));
    }
    return n;
}

// Whether a result table's first line reads as one of its rows.
static bool first_line_is_row(Cursor& c) {
    constexpr std::size_t longest = 4096; // a longer line is no row
    Input& in = c.in;
    have(in, longest);
    std::size_t size = std::min(longest, static_cast<std::size_t>(in.end - in.cur));
    const char* feed = static_cast<const char*>(std::memchr(in.cur, '\n', size));
    // Without a feed, the bytes are a line only if they are the whole rest of the input.
    if (!feed && !(in.eof && in.cur + size == in.end)) return false;
    // A cursor of its own, so that trying the row takes nothing from c.
    Cursor line = memory_cursor(
        std::string_view(in.cur, static_cast<std::size_t>((feed ? feed : in.end) - in.cur)));
    Discard row;
    Position after;
    return apply(line, indexed_row, row).outcome == Outcome::complete && !text_follows(line, after);
}

bool skip_headers(const char* program, const Variant& v, Cursor& pure, Cursor& result) {
    const std::pair<const char*, Cursor*> tables[] = {{v.pure_file, &pure},
                                                      {v.result_file, &result}};
    for (int h = 0; h < v.header_lines; ++h) {
        for (auto [name, c] : tables) {
            if (first_line_is_row(*c))
                report(program, header_holds_numbers(name, position_of(c->in, c->in.cur)));
            // An empty first line or file, of which "%[^\n]" takes nothing, also ends the header.
            Discard nothing;
            apply(*c, header_template, nothing);
        }
    }
    for (auto [name, c] : tables) {
        if (c->in.error != 0) {
            report(program, unreadable(name, c->in.error));
            return false;
        }
    }
    return true;
}

} // namespace enh
