/*
 * Turns what the tools find into sentences for the user and writes them to standard error. Nearly
 * every function joins fixed words and its arguments with cat and returns a Said, an error made by
 * problem or a warning made by the warning template; building one prints and counts nothing until
 * it is given to report. The longer functions choose between explanations, testing the most
 * specific evidence first and falling back to a general one. Small helpers return bare clauses
 * without a file name or a closing stop, so that several messages can end with the same advice.
 * The two help texts at the end are put together in the same way from a Variant, so names and
 * widths follow the variant.
 */
#include "messages.hpp"
#include "diagnose.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <type_traits>

namespace enh {

// The number is part of the result, so callers add only the words around it. Only exactly 1 takes
// the singular: 1 gives "1 case", while 0 and 2 give "0 cases" and "2 cases".
static std::string count_of(wide n, std::string_view one, std::string_view more) {
    return cat(n, " ", n == 1 ? one : more);
}

// Counted by any thread that warns, read by the main thread once the readers are done.
static std::atomic<std::size_t> warnings{0};

// Counts only the warnings that went through report; a Said that was built and then dropped is not
// in it, and neither are errors.
std::size_t warnings_given() { return warnings.load(); }

void report(const char* program, const Said& said) {
    if (said.severity == Severity::warning) warnings.fetch_add(1);
    // The line is joined before it is written, so that one call puts out all of it and lines from
    // threads that report at once do not mix.
    std::string line = cat(program, ": ", said.text, "\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Takes the text as it is. Unlike warning, it adds no name, so callers that speak of a file put
// its name into the text themselves.
Said problem(std::string text) { return {Severity::error, std::move(text)}; }

// The name may be a bare file name or the result of place, which adds a position; the parts follow
// it in the order given, without separators, so they carry their own blanks and colons.
template <class... Parts> static Said warning(std::string_view name, const Parts&... what) {
    return {Severity::warning, cat(name, ": warning: ", what...)};
}

// The GNU strerror_r returns its text, the POSIX one fills the buffer.
[[maybe_unused]] static const char* strerror_text(const char* text, const char*) { return text; }
// A nonzero result means that the buffer may not hold a usable text, so a fixed one is returned.
// Overload resolution on the type that strerror_r returns picks this function or the one above,
// and the other stays unused, hence maybe_unused on both.
[[maybe_unused]] static const char* strerror_text(int failed, const char* buffer) {
    return failed == 0 ? buffer : "Unknown error";
}

// The buffer belongs to the call, so threads that ask at once do not overwrite each other's text;
// the text is copied into the returned string before the buffer goes.
std::string error_text(int error) {
    char buffer[256] = "";
#ifdef _WIN32
    if (strerror_s(buffer, sizeof buffer, error) != 0) return "Unknown error";
    return buffer;
#else
    // The returned pointer must be used, not the buffer: the GNU function may return a constant
    // string of its own and leave the buffer empty.
    return strerror_text(strerror_r(error, buffer, sizeof buffer), buffer);
#endif
}

Said cannot(Failing what, std::string_view name, std::string_view why) {
    // Indexed by the value of Failing, so the verbs must stand in the order of its enumerators. An
    // enumerator added there without a verb here would index past the end.
    static constexpr const char* verbs[] = {"open", "write", "replace", "set the owner of",
                                            "set the permissions of"};
    return problem(cat("cannot ", verbs[static_cast<int>(what)], " '", name, "': ", why));
}

// An empty folder drops the word " in " as well, which gives "cannot open 'N.txt': ..." rather
// than a gap before the colon. The error is an errno value that the caller saved, since later
// calls may change errno itself.
Said cannot_open(const char* name, std::string_view folder, int error, const char* hint) {
    Said said = problem(cat("cannot open '", name, "'", folder.empty() ? "" : " in ", folder, ": ",
                            error_text(error)));
    // A null hint means that there is none, and the message then ends with the system's text.
    if (hint) said.text += cat(" (", hint, ")");
    return said;
}

Said unreadable(const char* name, int error) {
    return problem(cat(name, ": cannot read: ", error_text(error)));
}

// Gives only the reason, in words that can follow the colon of cannot. Both openings end so that
// "that another user made" continues them: "it is a link that another user made" or "it leads to
// the link 'b', which is one that another user made".
std::string link_not_followed(std::string_view link) {
    return cat(link.empty() ? "it is a link"
                            : cat("it leads to the link '", link, "', which is one"),
               " that another user made in a folder that everyone may write, and such a link is "
               "not followed: run the tool in a folder of your own");
}

Said memory_ran_out() {
    return problem("memory ran out: the tools need about 20 MB, whatever the number of cases; "
                   "check the limit that the shell (ulimit -v) or the batch system sets on this "
                   "run");
}

Said cannot_print(int error) {
    return problem(cat("cannot write to standard output: ", error_text(error)));
}

// Built without the warning template because no file name comes first: the text brings its own
// "warning: ", and report puts the program's name before it.
Said arguments_ignored(const char* program, std::string_view quoted) {
    return {Severity::warning,
            cat("warning: arguments are ignored (", quoted,
                "): the tools read fixed file names in the current folder; see '", program,
                " --help'")};
}

Said width_differs(const char* name, const LineShape& shape, std::int64_t width) {
    // Only the widths 9 and 10 exist here, so the other is whichever this tool does not read. The
    // explanations below go from the most telling to the least: a column of row numbers, then
    // records of the other width, then no guess at all.
    const std::int64_t other = width == 9 ? 10 : 9, numbers = shape.numbers;
    std::string text =
        cat("each line holds ", numbers, " numbers, which do not make records of ", width);
    // pandas' row numbers before records of the other width.
    if (shape.counting && numbers == other + 1)
        return warning(name, text,
                       ": the first counts the lines, so that column is probably row "
                       "numbers, as pandas writes them unless told index=False, and the ",
                       other, " after it records of ", other, ", which tally", other,
                       " and enhance", other, " read; delete that column");
    // The first test finds lines of one or more whole records, as 20 numbers for records of 10;
    // the second finds records spread evenly over lines, as 5 numbers a line for records of 10. A
    // line of 0 numbers passes the first test, so the second never divides by zero.
    if (numbers % other == 0 || other % numbers == 0)
        return warning(name, text, ": the records are probably of ", other, " numbers, which tally",
                       other, " and enhance", other, " read");
    return warning(name, text,
                   ", and these tools read records of 9 or 10 numbers: check that each case's "
                   "record holds all its parameters");
}

// Tries the causes in order: lines that all tell the other width, a glued number where no line at
// fault is known, an unknown field too many or too few, and last a line whose number of fields
// differs from the lines before it. A line number of 0 in lines.line means that no such line was
// found.
Said begins_inside(const char* name, const RecordLines& lines, std::string_view unit,
                   std::int64_t width) {
    if (lines.shape.other_width(width)) return width_differs(name, lines.shape, width);
    // The record is counted from 0 and shown from 1, so 4 is shown as 5.
    std::string inside = cat(unit, " ", lines.record + 1, " begins inside line ", lines.at.line);
    const LineFields& line = lines.line;
    // The text lies in a fixed array with its length beside it, so the view is made from both and
    // does not look for a closing null.
    std::string_view glued(line.glued.data(), line.glued_size);
    if (line.at.line == 0 && !glued.empty())
        return warning(place(name, line.glued_at), inside,
                       ", as a number too many came before it: ", glued_number(glued, " here"));
    if (line.at.line == 0)
        return warning(place(name, lines.at), inside, ": a field is missing or extra before it");
    std::string text = cat("line ", line.at.line, " holds ", line.fields,
                           " numbers, the lines before it ", width, ": a number is probably ",
                           line.fields < width ? "missing" : "extra", " there, so ", inside);
    // This says "there" and not "here", because the warning is placed at the line at fault and not
    // at the glued text itself.
    if (!glued.empty()) text += cat("; ", glued_number(glued, " there"));
    return warning(place(name, line.at), text);
}

// A clause without a stop, so that it can end other sentences: "run tally9 first to count the
// records", or the same without "first".
std::string count_hint(const Variant& v, bool first) {
    return cat("run ", v.tally_name, first ? " first" : "", " to count the records");
}

// Shared by the messages about a count that is absent, unreadable or negative. Each is a warning
// and not an error, since a table is still written, though with no rows.
static std::string header_only(const Variant& v) {
    return "the table has only its header line; " + count_hint(v);
}

Said no_count(const Variant& v) {
    return warning(count_file, "the file holds no count: ", header_only(v));
}

Said count_mismatch(const Variant& v, const Applied& a) {
    return warning(place(count_file, a.mismatch.at), describe(a), ": ", header_only(v));
}

// An error, unlike the other complaints about the count, and so without the words on a table of
// only a header line.
Said count_too_large() {
    return problem(cat(count_file, ": the count does not fit a signed 32-bit integer"));
}

Said count_negative(const Variant& v, Position p, long long n) {
    return warning(place(count_file, p), "the count is ", n, ": ", header_only(v));
}

// n is the whole part already taken by the caller: for a count written as 12.0 it is 12. The count
// is used, so only the advice to count again follows, not the words on an empty table.
Said count_as_real(const Variant& v, Position p, long long n) {
    return warning(place(count_file, p),
                   "the count is written as a real, and only its whole part, ", n, ", is read; ",
                   count_hint(v));
}

Said header_holds_numbers(const char* name, Position p) {
    return warning(place(name, p), "the first line of ", name,
                   " is taken as its header but holds numbers: if the file has no header "
                   "line, add one");
}

Said index_not_whole(const char* name, Position p) {
    return warning(place(name, p),
                   "the index is not a whole number, so the row is left out where indexes are "
                   "compared; write each row's index as a whole number");
}

Said ended_after(const Variant& v, const char* name, std::int64_t read, std::int64_t rows,
                 bool records, bool cut_short) {
    // Gives for example "datos.txt: ended after 40 of 50 records".
    std::string text =
        cat(name, ": ended after ", read, " of ", rows, records ? " records" : " rows");
    // A file that ends inside a record is broken in itself, so no advice on an outdated count is
    // added.
    if (cut_short) return problem(text);
    // For datos.txt the count is suspected at once. For a result table the calculation may have
    // stopped early, so that is to be checked first; its sentence ends in "if not, " and
    // count_hint completes it.
    return problem(cat(text,
                       records ? ": N.txt is probably older than datos.txt: "
                               : cat(": if datos.txt holds ", rows,
                                     " cases, the calculation did not write a row for each of "
                                     "them: check it; if not, "),
                       count_hint(v)));
}

// Starts from the located description and adds a consequence or a remedy only where the text found
// supports one; otherwise the description stands alone.
Said stops_table(const char* name, const Applied& a, bool rows, bool after_header) {
    std::string text = located(name, a);
    const Mismatch& m = a.mismatch;
    std::string_view found(m.found.data(), m.found_size);
    if (is_not_a_number(found)) {
        text += rows ? ": this row and every later one are written as nan; the case's value must "
                       "be a number: check the calculation of that case"
                     : ": this record and every later one are written as nan; each parameter "
                       "must be a number";
    } else if (after_header && m.leads_line && begins_a_word(found)) {
        text += ": only one header line is skipped, and this one is read as a row: delete the "
                "other header lines";
    }
    return problem(text);
}

Said prints_as_zero(Position p, std::size_t column, double value) {
    char shown[32];
    // The value is shown with %g because six fixed decimals would show the very zero that the
    // warning is about: 2e-09 stays "2e-09". At most six significant digits and an exponent fit
    // easily in 32 characters.
    std::snprintf(shown, sizeof shown, "%g", value);
    return warning(place(parameter_file, p), column == 0 ? "rcore" : "fcoat", " is ", shown,
                   ", which the table writes as 0.000000 with its six decimals, like every "
                   "such value; write the column in a larger unit");
}

Said pure_zero(const char* name, Position p, std::int64_t row, std::int64_t rows,
               std::int64_t last) {
    // rows counts all the zeros, the one at row included, and must be at least 1. A single one
    // gets its own wording, and last is then not used.
    if (rows == 1)
        return warning(place(name, p), "the pure value of row ", row,
                       " is 0, so its enhancement is written as inf or nan; check the "
                       "calculation of that case");
    // The first zero is named by its row, so the others number rows - 1: with row 5, rows 3 and
    // last 9, the text says "row 5 is 0, and of 2 more rows up to row 9".
    return warning(place(name, p), "the pure value of row ", row, " is 0, and of ",
                   count_of(rows - 1, "more row", "more rows"), " up to row ", last,
                   ", so their enhancements are written as inf or nan; check the calculation of "
                   "those cases");
}

// The general advice is added only where hint has nothing to say of this mismatch, so that the
// user does not get two remedies.
Said spoils(const char* name, const Applied& a) {
    return problem(cat(located(name, a),
                       ": this row is written as nan, and the rows after it are read from the "
                       "next line",
                       hint(a.mismatch, name).empty()
                           ? "; the case's value must be a number: check the calculation of that "
                             "case"
                           : ""));
}

Said spoiled_rows(const char* name, std::int64_t rows) {
    return problem(cat(name, ": ", rows,
                       " rows in all are written as nan, each stopped at a text that is no "
                       "number; check the calculation of those cases"));
}

Said more_records(const Variant& v, Position p, std::int64_t rows) {
    return warning(place(parameter_file, p), "more records follow the ", rows,
                   " that N.txt counts: N.txt is probably older than datos.txt; ", count_hint(v));
}

// The warning is placed at the row of the result table, and the place in the pure table is given
// in the text, as both must be looked at.
Said index_differs(const char* result, Position result_at, long long result_index, const char* pure,
                   Position pure_at, long long pure_index, wide difference, bool reordered) {
    // A difference of 0 means that the indexes were equal until now. Otherwise the tables kept a
    // constant distance, as when one counts from 0 and the other from 1, and only a change of that
    // distance is reported.
    std::string differs = difference == 0
                              ? cat(" differs from the index ", pure_index)
                              : cat(" and the index ", pure_index, " no longer differ by ",
                                    difference, " as the rows before did");
    return warning(
        place(result, result_at), "the index ", result_index, differs, " at ", place(pure, pure_at),
        reordered ? ": the two tables hold their cases in different orders, and from here on "
                    "each enhancement divides two different cases; sort both by their index"
                  : ": a row is probably missing from one of the two tables, and from here on "
                    "each enhancement divides two different cases");
}

Said disorder(const char* name, const Order& o, std::int64_t rows, bool more_rows) {
    // broke_at counts rows from 0, while the messages and the advice to delete rows count from 1.
    const std::int64_t row = o.broke_at + 1;
    const wide expected = o.expected();
    // Opens three of the four verdicts; a restart builds its own sentence and returns without it.
    std::string text =
        cat("row ", row, " has the index ", o.found, " where ", expected, " was expected: ");
    // The consequence common to those three verdicts: rows are paired with records by place and
    // not by index, so one misplaced row can shift every pair after it.
    const std::string place_taken = cat("each row is still taken for the case of its place, row ",
                                        row, " for record ", row, " of datos.txt");
    // How many cases are missing is told only where every index was told apart and no row past
    // the N-th might hold them.
    const wide missing = more_rows || o.unseen != 0 ? 0 : o.missing();
    switch (o.verdict()) {
    case Disorder::restarted:
        // As broke_at counts from 0, equality means that the index starts again at the row just
        // after the N-th. With N = 50 that is row 51, so the table is made of the first run alone.
        if (o.broke_at == rows)
            return warning(place(name, o.where), "row ", row, ", after the ", rows,
                           " that N.txt counts, has the index ", o.found,
                           " again, as the first row does: the file probably holds two runs of "
                           "the calculation, the later added after the earlier (as Fortran's "
                           "position='append' does), and the table is made of the earlier; if "
                           "the later is the one meant, delete the first ",
                           rows, " rows");
        // The restart lies within the N rows, so the table mixes two runs. The rows of the earlier
        // run are those from first_row up to the break: with first_row 0 and broke_at 20 they are
        // 20.
        return warning(place(name, o.where), "row ", row, " has the index ", o.found,
                       " again, as the first row does: the indexes start again there, so the ",
                       o.broke_at - o.first_row == 1
                           ? "row before it is probably that"
                           : cat(o.broke_at - o.first_row, " rows before it are probably those"),
                       " of an earlier run, left in the file when "
                       "the calculation added to it, and the table is made of rows of both "
                       "runs; delete the rows of the earlier run");
    case Disorder::repeated:
        text += cat("case ", o.repeated, " is written again at row ", o.repeated_at + 1);
        // The first repeat is named with its case and row, so only the rest is counted: 3 repeats
        // give "and 2 more rows repeat a case".
        if (o.repeats > 1) text += cat(", and ", o.repeats - 1, " more rows repeat a case");
        text += cat(", so ", place_taken, "; delete the repeated rows");
        break;
    case Disorder::shuffled:
        text += cat("the rows are not in the order of their cases, and ", place_taken);
        // 0 stands both for no case missing and for a number that cannot be told, so nothing is
        // said in either.
        if (missing > 0)
            text += cat("; ", count_of(missing, "case", "cases"), " from ", o.low, " to ", o.high,
                        missing == 1 ? " is" : " are", " missing");
        text += "; sort the rows by their index, the first column";
        break;
    // A gap in the indexes. The expected case is named even where the number missing is unknown,
    // and the total, which includes that case, is added only when it is above 1.
    default:
        text += cat("case ", expected, " is missing");
        if (missing > 1) text += cat(", and ", count_of(missing, "case", "cases"), " in all");
        text += cat(", so ", place_taken, "; write a row for each case, in the order of datos.txt");
        break;
    }
    return warning(place(name, o.where), text);
}

// Unlike more_records, this does not blame an outdated count: a result table may simply hold rows
// that belong to something else.
Said more_rows(const char* name, Position p, std::int64_t rows) {
    return warning(place(name, p), "more rows follow the ", rows,
                   " that N.txt counts: check that the table holds the rows of this study alone");
}

// The row is shown as given, without adding 1, so the caller must count from 1. An empty why
// leaves out the brackets too.
Said reading_stopped(const char* name, std::string_view unit, std::int64_t row,
                     std::string_view why) {
    std::string text = cat(name, ": reading stopped before ", unit, " ", row);
    if (!why.empty()) text += cat(" (", why, ")");
    return problem(text);
}

Said no_numbers() {
    return warning(parameter_file, "the file holds no number, so the count is 0: check that it "
                                   "is the parameter table of the study");
}

// The column of row numbers comes on top of a whole record, so width 9 speaks of 10 numbers a
// line. It names no file, since both its callers pass it to warning.
static std::string row_number_column(std::int64_t width) {
    return cat("each line holds ", width + 1,
               " numbers, the first of which counts the lines: that column is probably row "
               "numbers, as pandas writes them unless told index=False; delete that column");
}

// Expects fields not to be a multiple of width. With 50 fields and width 9, 6 records are counted,
// the last with only 50 % 9 = 5 numbers, and as 50 % 10 is 0 the text suggests 5 records of 10.
Said numbers_left_over(std::int64_t fields, std::int64_t width, std::int64_t count,
                       bool row_numbers) {
    std::int64_t other = width == 9 ? 10 : 9;
    // Row numbers are tested first, because such a column explains the leftover by itself, even if
    // the total also happens to divide by the other width.
    std::string fits = row_numbers ? row_number_column(width)
                       : fields % other == 0
                           ? cat("they fill ", fields / other, " records of ", other, ", so tally",
                                 other, " and enhance", other, " may be meant")
                           : "a number is probably missing or extra";
    return warning(parameter_file, fields, " numbers do not fill records of ", width,
                   ": the last of the ", count, " records counted has only ", fields % width, "; ",
                   fits);
}

Said row_numbers(std::int64_t width) { return warning(parameter_file, row_number_column(width)); }

Said too_many_records() {
    return problem(cat(parameter_file, ": more records than a signed 32-bit count holds"));
}

// Rows of the help's table of files: label (as "Reads") before the first of names, in a column,
// and the words beside them from column on, wrapped at the help's width of 76.
static void add_files(std::string& text, std::size_t column, std::string_view label,
                      std::initializer_list<std::string_view> names, std::string_view words) {
    auto name = names.begin();
    // Makes the left part of a row and takes the next name, if one is left, so each call moves the
    // list on. resize cuts as well as pads, so column must leave room for 7 characters and the
    // longest name.
    auto row = [&](std::string_view first) {
        std::string r(first);
        r.resize(7, ' ');
        if (name != names.end()) r += *name++;
        r.resize(column, ' ');
        return r;
    };
    std::string line = row(label);
    for (std::size_t at = 0; at < words.size();) {
        // After the last word find returns npos, which min turns into the end of the text; at then
        // steps past the end and stops the loop.
        std::size_t end = std::min(words.find(' ', at), words.size());
        // A line longer than column already holds a word. Without that test a first word too long
        // for the space would leave a row with no words before it. The 1 is for the blank between
        // words.
        if (line.size() > column && line.size() + 1 + (end - at) > 76) {
            text += line + "\n";
            line = row("");
        }
        if (line.size() > column) line += ' ';
        line += words.substr(at, end - at);
        at = end + 1;
    }
    // Writes the last line, which the loop leaves unfinished. Names still left then get rows of
    // their own, with nothing beside them.
    text += line + "\n";
    while (name != names.end()) text += row("") + "\n";
}

// Right for 1 to 20, which is enough for the fields of records of 9 or 10 numbers.
static std::string ordinal(int n) {
    return cat(n, n == 1 ? "st" : n == 2 ? "nd" : n == 3 ? "rd" : "th");
}

// Begins with a line break, which leaves an empty line after the text before it in both helps.
static constexpr const char* options = "\n"
                                       "  --strict     a warning makes the exit status 1\n"
                                       "  --help, -h   this help\n"
                                       "  --version    the version\n";

std::string enhance_help(const Variant& v) {
    std::string files;
    // The label's 7 characters, the longer of two names and 2 blanks. The other names listed must
    // not be longer than these two, or row would cut them.
    const std::size_t column = 7 + std::max(std::strlen(v.pure_file), std::strlen(table_file)) + 2;
    add_files(files, column, "Reads", {count_file},
              cat("the number of cases N, as ", v.tally_name, " writes it"));
    // The places of rcore and fcoat are worked out from the template that the records are read
    // with, so the help cannot disagree with the reading: 3rd and 7th for 9 numbers, 3rd and 8th
    // for 10. The empty label keeps "Reads" on the first row alone.
    add_files(files, column, "", {parameter_file},
              cat("one record of ", v.width, " numbers per case: rcore is the ",
                  ordinal(field_of_stored_real(v.parameter_template, 0)), ", fcoat the ",
                  ordinal(field_of_stored_real(v.parameter_template, 1))));
    // Two names share one description, so the second name stands beside its second line.
    add_files(files, column, "", {v.result_file, v.pure_file},
              cat(v.header_lines == 0 ? "no header line; one row per case"
                                      : "a header line, then one row per case",
                  ": an integer and five numbers; the case's value is the 4th field"));
    add_files(files, column, "Writes", {table_file},
              "rcore, fcoat and value / pure value for each of the first N cases, under a "
              "header line");
    // Only the table of files is wrapped by code; the line breaks of the other paragraphs are
    // written into the text and must be set again by hand when words change.
    return cat("usage: ", v.enhance_name, " [--strict]",
               "\nWrites the absorption enhancement table of the cases in the current folder.\n\n",
               files,
               "\nThe 4th field must be the case's absorption cross-section, in the same unit\n"
               "in both tables, or an absorption efficiency normalised to the bare core's\n"
               "area in both, not each particle's own efficiency Q.\n\n"
               "Workflow: ",
               v.tally_name, " (datos.txt -> N.txt), then ", v.enhance_name,
               ".\n\n"
               "Where a file lacks a value, or holds a text that is no number, that value\n"
               "and every later one of that file are written as nan: in a result table of\n"
               "a row a line, that row alone, and the next is read from the next line. The\n"
               "problem is reported, and the exit status is 1; the table is still written,\n"
               "with its N rows. Where an input cannot be opened or read, or the table\n"
               "cannot be written, the old table stays as it was. A warning on standard\n"
               "error says where the table is probably not what was meant; it leaves the\n"
               "exit status as it is, but with --strict, which makes it 1.\n",
               options);
}

// Only the program names and the width vary, and no line is wrapped again for them, so a longer
// name or number makes its line longer.
std::string tally_help(const Variant& v) {
    return cat("usage: ", v.tally_name, " [--strict]",
               "\nCounts the records of datos.txt in the current folder and writes\n"
               "the count to N.txt.\n"
               "\n"
               "A record is the next ",
               v.width,
               " numbers, wherever the line ends fall; a last\n"
               "record of fewer numbers counts too. A text that is not a number is\n"
               "reported with its line and column, the exit status is 1, and N.txt\n"
               "stays as it was. A warning says where the count is probably not what\n"
               "was meant; it leaves the exit status as it is, but with --strict,\n"
               "which makes it 1.\n"
               "\n"
               "Workflow: ",
               v.tally_name, ", then ", v.enhance_name, ", which reads N.txt.\n", options);
}

} // namespace enh
