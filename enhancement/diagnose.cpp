#include "diagnose.hpp"

#include "record_lines.hpp"
#include "words.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace enh {

static bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

bool begins_a_word(std::string_view text) {
    return !text.empty() && (text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z';
}

// Whether text begins as the C library's "nan", "inf" or "Infinity", with a sign or without.
bool is_not_a_number(std::string_view text) {
    if (!text.empty() && is_sign(text[0])) text.remove_prefix(1);
    std::string lower(text.substr(0, 3));
    for (char& c : lower) c = static_cast<char>(c | 0x20);
    return lower == "inf" || lower == "nan";
}

bool is_word(const Mismatch& m) {
    std::string_view found(m.found.data(), m.found_size);
    return begins_a_word(found) && !is_not_a_number(found);
}

bool failed_value(const Mismatch& m) {
    std::string_view found(m.found.data(), m.found_size);
    return found.starts_with('*') || is_not_a_number(found);
}

// A word where a table's first number belongs, after blanks or a separator too, is most likely a
// line of column names, as numpy's savetxt and pandas' to_csv write; "inf" and "nan" are numbers.
static bool likely_column_names(const Mismatch& m) {
    if (m.at.line != 1 || !m.leads_line) return false;
    std::string_view found(m.found.data(), m.found_size);
    while (!found.empty() && (found[0] == ',' || found[0] == ';' || found[0] == '"'))
        found.remove_prefix(1);
    return begins_a_word(found) && !is_not_a_number(found);
}

// That glued, as "0.8334841-153", is probably one number that lost its E, and how to write it.
std::string glued_number(std::string_view glued, std::string_view here) {
    std::size_t sign = glued.find_last_of("+-");
    return cat("'", glued, "'", here,
               " is probably one number, which Fortran writes without the E of its three-digit "
               "exponent: write it with its E, as ",
               glued.substr(0, sign), "E", glued.substr(sign),
               ", by an E or ES format with an exponent width (Ew.dEe)");
}

// The decimal commas of a table whose fields part at semicolons: the first one from the text found
// on, in it or, where it is too short to tell and name is given, in the file read again.
static std::string semicolons_hint(const Mismatch& m, const char* name) {
    const std::string semicolons = ": fields are separated by blanks or tabs, not semicolons";
    std::string_view found(m.found.data(), m.found_size);
    CommaNumber comma = decimal_comma(found, m.at);
    const std::int64_t found_end = m.at.column + static_cast<std::int64_t>(found.size());
    bool cut = comma.at.line != 0 && m.found_more &&
               comma.at.column + static_cast<std::int64_t>(comma.size) == found_end;
    if ((comma.at.line == 0 || cut) && name) comma = first_decimal_comma(name, m.at);
    if (comma.at.line == 0) return semicolons;
    std::string_view number(comma.text.data(), comma.size);
    std::string point(number);
    point[point.find(',')] = '.';
    return cat(semicolons, ", and the numbers have decimal commas, as ", number, " at line ",
               comma.at.line, ", column ", comma.at.column,
               ": separate the fields with blanks or tabs, and write the numbers with decimal "
               "points, as ",
               point);
}

// What a mismatch's text shows of how the file was written, and what to do: ": write ..." or "".
std::string hint(const Mismatch& m, const char* name) {
    std::string_view before(m.before.data(), m.before_size);
    std::string_view found(m.found.data(), m.found_size);
    std::string_view whole = before;
    if (!whole.empty() && is_sign(whole[0])) whole.remove_prefix(1);
    // "0,55": digits, then a comma and digits glued on; a spreadsheet's fields may part at ';'.
    if (all_digits(whole) && found.starts_with(',')) {
        std::string_view after = found.substr(1, found.find(';') - 1);
        bool semicolon = found.find(';') != std::string_view::npos;
        if (all_digits(after) && (semicolon || !m.found_more))
            return cat(
                ": write ", before, ",", after, " with a decimal point, as ", before, ".", after,
                semicolon ? ", and separate the fields with blanks or tabs, not semicolons" : "");
        // More digits than the text found holds, as Fortran writes a double's 17.
        if (all_digits(after))
            return ": the numbers are written with decimal commas, as Fortran writes them with "
                   "decimal='comma': write them with decimal points (decimal='point')";
    }
    if (found.starts_with(',')) return ": fields are separated by blanks or tabs, not commas";
    if (found.starts_with(';')) return semicolons_hint(m, name);
    if (found.starts_with('#')) return ": the files hold no comments: delete the comment";
    if (!before.empty() && (found[0] | 0x20) == 'd') { // Fortran's "0.1000000D+01"
        std::string_view exponent = found.substr(1 + (found.size() > 1 && is_sign(found[1])));
        if (!exponent.empty() && is_digit(exponent[0]))
            return cat(": write the exponent with E, as ", before, "E", found.substr(1));
    }
    if (!before.empty() && !m.found_more && glued_exponent(cat(before, found)))
        return cat(": ", glued_number(cat(before, found), ""));
    // Fortran's list-directed "(1.9500000000000000,0.79000000000000004)", or with blanks inside.
    if (found.starts_with('(') &&
        (found.size() == 1 || is_digit(found[1]) || is_sign(found[1]) || found[1] == '.'))
        return ": it is a complex number, as Fortran's list-directed output writes one, and each "
               "field must be a real: write its real and imaginary parts as two numbers, or only "
               "the part meant";
    if (found.starts_with('*'))
        return ": Fortran writes asterisks where a number is too wide for its format: widen the "
               "format, as I0 or a wider I, F or E field";
    // A quoted word on line 1 is more likely a column name, which located() tells of.
    if (found.starts_with('"') && !(m.at.line == 1 && begins_a_word(found.substr(1))))
        return ": the field is a quoted text, as R's write.table writes one: write the table with "
               "quote=FALSE and row.names=FALSE";
    return "";
}

static bool binary(const Mismatch& m) { return m.encoding && m.encoding == unformatted; }

static std::string described(const Applied& a, const char* name) {
    const Mismatch& m = a.mismatch;
    std::string text =
        a.expected == Op::line ? "expected a line of text"
        : a.expected == Op::integer || a.expected == Op::skip_integer || a.expected == Op::index
            ? "expected an integer"
            : "expected a number";
    if (binary(m))
        return cat(text,
                   ", found a binary file, as Fortran writes with form='unformatted': write the "
                   "table as text, with form='formatted'");
    if (m.encoding)
        return cat(text, ", found ", m.encoding, " text: save the file as UTF-8 or plain text");
    text += ", found '";
    static constexpr char hex[] = "0123456789abcdef";
    for (char ch : std::string_view(m.found.data(), m.found_size)) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '\n')
            text += "\\n";
        else if (c < 0x20 || c >= 0x7f)
            text += {'\\', 'x', hex[c >> 4], hex[c & 15]};
        else if (c == '\'' || c == '\\')
            text += {'\\', ch};
        else
            text += ch;
    }
    return cat(text, m.found_more ? "...'" : "'", hint(m, name));
}

std::string describe(const Applied& a) { return described(a, nullptr); }

std::string located(const char* name, const Applied& a) {
    const Mismatch& m = a.mismatch;
    return cat(place(name, m.at), ": ", described(a, name),
               !binary(m) && likely_column_names(m)
                   ? ": if line 1 holds column names, delete that line"
                   : "");
}

} // namespace enh
