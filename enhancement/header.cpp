#include "header.hpp"

#include "apply.hpp"
#include "messages.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace enh {

// Whether a result table's first line reads as one of its rows, and where it is.
static bool first_line_is_row(Cursor& c, Position& at) {
    constexpr std::size_t longest = 4096; // a longer line is no row
    Input& in = c.in;
    have(in, longest);
    std::size_t size = std::min(longest, static_cast<std::size_t>(in.end - in.cur));
    const char* feed = static_cast<const char*>(std::memchr(in.cur, '\n', size));
    if (!feed && !(in.eof && in.cur + size == in.end)) return false;
    at = position_of(in, in.cur);
    Cursor line = memory_cursor(
        std::string_view(in.cur, static_cast<std::size_t>((feed ? feed : in.end) - in.cur)));
    double value = 0;
    long long index = 0;
    Position after;
    return apply(line, indexed_row, {&value, 1}, {&index, 1}).outcome == Outcome::complete &&
           !text_follows(line, after);
}

bool skip_headers(const char* program, const Variant& v, Cursor& pure, Cursor& result) {
    const std::pair<const char*, Cursor*> tables[] = {{v.pure_file, &pure},
                                                      {v.result_file, &result}};
    for (int h = 0; h < v.header_lines; ++h) {
        for (auto [name, c] : tables) {
            Position at;
            if (first_line_is_row(*c, at)) report(program, header_holds_numbers(name, at));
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
