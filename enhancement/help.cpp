/*
 * Composes two usage texts as strings and leaves the printing to the caller. What differs between
 * variants, such as program names, record width and header lines, is taken from the Variant passed
 * in, while the prose is fixed. The longer text first gathers its file descriptions in a table
 * that wraps and aligns them, then sets that table between the usage line and the notes on errors.
 * The shorter one is a single concatenation. No state outlives a call.
 */
#include "help.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace enh {

namespace {

// The help's table of files: names in a column, what each holds beside them,
// wrapped at the help's width of 76.
struct HelpTable {
    std::size_t column; // where the words begin
    // Finished rows, each ended by a line feed, in the order of the calls to add.
    std::string text;

    // label (as "Reads") before the first of names, and the words beside them.
    void add(std::string_view label, std::initializer_list<std::string_view> names,
             std::string_view words) {
        // Starts with one empty line, so that lines.back() is valid from the first word on.
        std::vector<std::string> lines(1);
        for (std::size_t at = 0; at < words.size();) {
            // After the last space find gives npos, which min turns into the end of the text; at
            // then passes the end and the loop stops.
            std::size_t end = std::min(words.find(' ', at), words.size());
            std::string_view word = words.substr(at, end - at);
            // The 1 is the joining space: with column 21 a line holds 55 characters, so 49 and a
            // word of 5 fit, 50 and 5 do not. A word too long for any line still gets one, uncut.
            if (!lines.back().empty() && lines.back().size() + 1 + word.size() > 76 - column)
                lines.emplace_back();
            if (!lines.back().empty()) lines.back() += ' ';
            lines.back() += word;
            at = end + 1;
        }
        auto name = names.begin();
        // Runs until both lists are used up, so the longer one goes on beside blanks.
        for (std::size_t i = 0; i < lines.size() || name != names.end(); ++i) {
            std::string row(i == 0 ? label : std::string_view());
            row.resize(7, ' ');
            if (name != names.end()) row += *name++;
            // This resize would also cut a longer row, so a name may have at most column - 7
            // characters.
            row.resize(column, ' ');
            if (i < lines.size()) row += lines[i];
            text += row + "\n";
        }
    }
};

std::string ordinal(int n) {
    // Right for 1 to 20 only: 21 would give 21th.
    return std::to_string(n) + (n == 1 ? "st" : n == 2 ? "nd" : n == 3 ? "rd" : "th");
}

} // namespace

std::string enhance_help(const Variant& v) {
    std::size_t longest = std::max({std::strlen(v.pure_file), std::strlen(table_file)});
    // Seven for the label, two for the gap: a longest name of 12 characters puts the words at 21.
    HelpTable files{7 + longest + 2, ""};
    files.add("Reads", {count_file},
              std::string("the number of cases N, as ") + v.tally_name + " writes it");
    files.add("", {parameter_file},
              "one record of " + std::to_string(v.width) + " numbers per case: rcore is the " +
                  ordinal(field_of_stored_real(v.parameter_template, 0)) + ", fcoat the " +
                  ordinal(field_of_stored_real(v.parameter_template, 1)));
    files.add("", {v.result_file, v.pure_file},
              std::string(v.header_lines == 0 ? "no header line; one row per case"
                                              : "a header line, then one row per case") +
                  ": an integer and five numbers; the case's value is the 4th field");
    files.add("Writes", {table_file},
              "rcore, fcoat and value / pure value for each of the first N cases, under a "
              "header line");
    // Only the table is wrapped by code; the other lines carry their own breaks, so new wording
    // must be broken by hand.
    return std::string("usage: ") + v.enhance_name +
           "\nWrites the absorption enhancement table of the cases in the current folder.\n\n" +
           files.text + "\nWorkflow: " + v.tally_name + " (datos.txt -> N.txt), then " +
           v.enhance_name +
           ".\n\n"
           "Where a file lacks a value, or holds a text that is no number, that value\n"
           "and every later one of that file are written as nan, the problem is\n"
           "reported, and the exit status is 1; the table is still written, with its N\n"
           "rows. Where an input cannot be opened or read, or the table cannot be\n"
           "written, the old table stays as it was. A warning on standard error says\n"
           "where the table is probably not what was meant; it leaves the exit status\n"
           "as it is, but with --strict, which makes it 1.\n";
}

std::string tally_help(const Variant& v) {
    return std::string("usage: ") + v.tally_name +
           "\nCounts the records of datos.txt in the current folder and writes\n"
           "the count to N.txt.\n"
           "\n"
           "A record is the next " +
           std::to_string(v.width) +
           " numbers, wherever the line ends fall; a last\n"
           "record of fewer numbers counts too. A text that is not a number is\n"
           "reported with its line and column, the exit status is 1, and N.txt\n"
           "stays as it was. A warning says where the count is probably not what\n"
           "was meant; it leaves the exit status as it is, but with --strict,\n"
           "which makes it 1.\n"
           "\n"
           "Workflow: " +
           v.tally_name + ", then " + v.enhance_name + ", which reads N.txt.\n";
}

} // namespace enh
