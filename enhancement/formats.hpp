// Record templates, the subset of the formatted-input conventions that the tables use, compiled at
// compile time; then the system's files and the settings of each record width.
//   template = { blank | field }    blank = " " | "\t" | "\n" | "\v" | "\f" | "\r"
//   field    = "%lf" | "%*lf" | "%d" | "%*d" | "%[^\n]"
// A run of blanks matches any run of whitespace, or none; every field but "%[^\n]" first skips it.
// "%lf", "%d" store what they read, "%*lf", "%*d" discard it; "%[^\n]" discards the text up to the
// next line feed, at least one character.
#pragma once

#include "numbers.hpp"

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

// Any field but a discarded real: one stored, a line, or an integer whose text is looked at.
struct Take {
    Op op = Op::blank;
    std::uint8_t field = 0; // from 0
};

struct Template {
    std::array<Op, 40> ops{};
    std::size_t size = 0;
    std::size_t reals = 0;    // fields stored by "%lf"
    std::size_t integers = 0; // fields stored by "%d" or as an index
    std::size_t fields = 0;
    bool line = false; // has "%[^\n]"
    std::array<Take, 40> takes{};
    std::size_t take_count = 0;
    bool integer_takes = false; // some of them are integers
};

constexpr Template finished(Template t) { // works out what the ops of t imply
    t.reals = t.integers = t.fields = t.take_count = 0;
    t.line = t.integer_takes = false;
    for (std::size_t i = 0; i < t.size; ++i) {
        Op op = t.ops[i];
        if (op == Op::blank) continue;
        t.reals += op == Op::real;
        t.integers += op == Op::integer || op == Op::index;
        t.line = t.line || op == Op::line;
        if (op != Op::skip_real)
            t.takes[t.take_count++] = {op, static_cast<std::uint8_t>(t.fields)};
        t.integer_takes =
            t.integer_takes || op == Op::integer || op == Op::skip_integer || op == Op::index;
        ++t.fields;
    }
    return t;
}

// Compiles text of the grammar above; in a constant expression, text outside it fails to compile.
constexpr Template compile(std::string_view text) {
    Template t;
    auto push = [&t](Op op) {
        if (t.size == t.ops.size()) throw "template too long";
        t.ops[t.size++] = op;
    };
    for (std::size_t i = 0; i < text.size();) {
        std::string_view rest = text.substr(i);
        if (is_blank(text[i])) {
            if (t.size == 0 || t.ops[t.size - 1] != Op::blank) push(Op::blank);
            ++i;
        } else if (rest.starts_with("%lf")) {
            push(Op::real), i += 3;
        } else if (rest.starts_with("%*lf")) {
            push(Op::skip_real), i += 4;
        } else if (rest.starts_with("%d")) {
            push(Op::integer), i += 2;
        } else if (rest.starts_with("%*d")) {
            push(Op::skip_integer), i += 3;
        } else if (rest.starts_with("%[^\n]")) {
            push(Op::line), i += 5;
        } else {
            throw "template outside the grammar";
        }
    }
    return finished(t);
}

// Field number (from 1) of the k-th stored real (from 0), or 0 if none.
constexpr int field_of_stored_real(const Template& t, std::size_t k) {
    for (std::size_t i = 0; i < t.take_count; ++i)
        if (t.takes[i].op == Op::real && k-- == 0) return t.takes[i].field + 1;
    return 0;
}

constexpr int field_count(const Template& t) { return static_cast<int>(t.fields); }

// The rest of t from its field n (from 0) on: what applying t does once it has taken n fields.
constexpr Template from_field(const Template& t, std::size_t n) {
    Template rest;
    std::size_t field = 0;
    for (std::size_t i = 0; i < t.size; ++i) {
        if (field >= n) rest.ops[rest.size++] = t.ops[i];
        field += t.ops[i] != Op::blank;
    }
    return finished(rest);
}

// t with every integer field read as an index and stored: one that takes a real's text whole
// ("1.0", "1.", "1e+00"), so that an index column numpy writes as reals by default is one field.
constexpr Template reading_indexes(Template t) {
    for (std::size_t i = 0; i < t.size; ++i)
        if (t.ops[i] == Op::skip_integer || t.ops[i] == Op::integer) t.ops[i] = Op::index;
    return finished(t);
}

inline constexpr const char* parameter_file = "datos.txt";
inline constexpr const char* count_file = "N.txt";
inline constexpr const char* table_file = "zz_abs_enh.txt";
inline constexpr std::string_view table_header = "rcore\tfcoat\tAbsorption_enhancement";

#ifdef _WIN32 // text mode writes each line feed as CR LF
inline constexpr std::string_view line_end = "\r\n";
#else
inline constexpr std::string_view line_end = "\n";
#endif

inline constexpr Template count_template = compile("%d\n");
inline constexpr Template header_template = compile("%[^\n] ");
inline constexpr Template row_template = compile("%*d\t%*lf\t%*lf\t%lf\t%*lf\t%*lf\n");
// Result rows as enhance reads them: the index kept too, read whole where written as a real.
inline constexpr Template indexed_row = reading_indexes(row_template);

struct Variant {
    int width;                // reals in a record of the parameter table
    const char* enhance_name; // the builder's program name
    const char* tally_name;   // the counter's program name
    const char* result_file;
    const char* pure_file;
    int header_lines;            // at the top of each result table
    Template parameter_template; // stores rcore, then fcoat
    Template counting_template;
};

constexpr Variant variant(int width) {
    if (width == 9)
        return {9,
                "enhance9",
                "tally9",
                "z_Output.txt",
                "z_Output_pure.txt",
                0,
                compile("%*lf\t%*lf\t%lf\t%*lf\t%*lf\t%*lf\t%lf\t%*lf\t%*lf\n"),
                compile("%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\n")};
    if (width == 10)
        return {10,
                "enhance10",
                "tally10",
                "z_Output_units.txt",
                "z_Output_pure_units.txt",
                1,
                compile("%*lf\t%*lf\t%lf\t%*lf\t%*lf\t%*lf\t%*lf\t%lf\t%*lf\t%*lf\n"),
                compile("%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\n")};
    throw "the record width is 9 or 10";
}

// Two reals stored of datos.txt, rcore then fcoat; none when counting.
constexpr bool consistent(const Variant& v) {
    const Template &p = v.parameter_template, &c = v.counting_template;
    return field_count(p) == v.width && p.reals == 2 && p.integers == 0 &&
           field_count(c) == v.width && c.take_count == 0;
}

static_assert(consistent(variant(9)) && consistent(variant(10)));
static_assert(field_count(row_template) == 6 && row_template.reals == 1 &&
              field_of_stored_real(row_template, 0) == 4);
static_assert(count_template.integers == 1 && count_template.reals == 0);

} // namespace enh
