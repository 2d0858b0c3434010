// Record templates: the subset of the formatted-input conventions that the
// tables use, compiled at compile time.
//
//   template = { blank | field }
//   blank    = " " | "\t" | "\n" | "\v" | "\f" | "\r"
//   field    = "%lf" | "%*lf" | "%d" | "%*d" | "%[^\n]"
//
// A run of blanks matches any run of input whitespace, or none. Every field
// but "%[^\n]" first skips whitespace. "%lf" and "%d" store what they read,
// "%*lf" and "%*d" discard it; "%[^\n]" takes the text up to the next line
// feed (at least one character) and discards it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace enh {

enum class Op : std::uint8_t {
    blank,        // any run of whitespace, or none
    real,         // "%lf"
    skip_real,    // "%*lf"
    integer,      // "%d"
    skip_integer, // "%*d"
    line,         // "%[^\n]"
    index,        // "%d" whose text may go on as a real's, as "1.0" does: taken whole
};

struct Template {
    std::array<Op, 40> ops{};
    std::size_t size = 0;
    std::size_t reals = 0;    // fields stored by "%lf"
    std::size_t integers = 0; // fields stored by "%d"
    std::size_t fields = 0;
    bool line = false; // has "%[^\n]"
};

// Compiles a template written in the grammar above. Used in constant
// expressions, where a template outside the grammar fails to compile.
constexpr Template compile(std::string_view text) {
    Template t;
    auto push = [&t](Op op) {
        if (t.size == t.ops.size()) throw "template too long";
        t.ops[t.size++] = op;
        t.fields += op != Op::blank;
        t.line = t.line || op == Op::line;
    };
    for (std::size_t i = 0; i < text.size();) {
        std::string_view rest = text.substr(i);
        char c = text[i];
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            if (t.size == 0 || t.ops[t.size - 1] != Op::blank) push(Op::blank);
            ++i;
        } else if (rest.starts_with("%lf")) {
            push(Op::real), ++t.reals, i += 3;
        } else if (rest.starts_with("%*lf")) {
            push(Op::skip_real), i += 4;
        } else if (rest.starts_with("%d")) {
            push(Op::integer), ++t.integers, i += 2;
        } else if (rest.starts_with("%*d")) {
            push(Op::skip_integer), i += 3;
        } else if (rest.starts_with("%[^\n]")) {
            push(Op::line), i += 5;
        } else {
            throw "template outside the grammar";
        }
    }
    return t;
}

// Field number (from 1) of the k-th stored real (from 0), or 0 if none.
constexpr int field_of_stored_real(const Template& t, std::size_t k) {
    int field = 0;
    for (std::size_t i = 0; i < t.size; ++i) {
        if (t.ops[i] == Op::blank) continue;
        ++field;
        if (t.ops[i] == Op::real && k-- == 0) return field;
    }
    return 0;
}

constexpr int field_count(const Template& t) { return static_cast<int>(t.fields); }

// t with every integer field read as an index and stored. An index is an
// integer that takes the rest of a real's text too, where it goes on as one
// ("1.0", "1.", "1e+00"): a table's index column written as reals, as numpy
// writes it by default, is then one field, not an integer and a second field.
constexpr Template reading_indexes(Template t) {
    for (std::size_t i = 0; i < t.size; ++i) {
        if (t.ops[i] == Op::skip_integer) ++t.integers;
        if (t.ops[i] == Op::skip_integer || t.ops[i] == Op::integer) t.ops[i] = Op::index;
    }
    return t;
}

} // namespace enh
