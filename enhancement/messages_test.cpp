/*
 * Compares the texts shown to the user with complete expected strings, so that a change of one
 * word, blank or line break fails. The help of both programs is checked for both variants, because
 * the longer file names of one move the column and with it the wrapping. The descriptions of
 * mismatches are checked on Applied values that a helper fills in by hand, without reading a file,
 * which keeps each case down to the characters that decide its wording.
 */
#include "diagnose.hpp"
#include "messages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace enh;

// The whole text, as each program prints it: the columns of the files'
// table, and its words wrapped at the help's width.
TEST(Help, IsTheWholeTextOfEachProgram) {
    // The longest name, z_Output_pure.txt, has 17 characters, so the words start after 7 + 17 + 2
    // = 26. The raw string starts right after its bracket and ends with a line break, and both
    // count in the comparison.
    EXPECT_EQ(enhance_help(variant(9)), R"(usage: enhance9 [--strict]
Writes the absorption enhancement table of the cases in the current folder.

Reads  N.txt              the number of cases N, as tally9 writes it
       datos.txt          one record of 9 numbers per case: rcore is the
                          3rd, fcoat the 7th
       z_Output.txt       no header line; one row per case: an integer and
       z_Output_pure.txt  five numbers; the case's value is the 4th field
Writes zz_abs_enh.txt     rcore, fcoat and value / pure value for each of
                          the first N cases, under a header line

The 4th field must be the case's absorption cross-section, in the same unit
in both tables, or an absorption efficiency normalised to the bare core's
area in both, not each particle's own efficiency Q.

Workflow: tally9 (datos.txt -> N.txt), then enhance9.

Where a file lacks a value, or holds a text that is no number, that value
and every later one of that file are written as nan: in a result table of
a row a line, that row alone, and the next is read from the next line. The
problem is reported, and the exit status is 1; the table is still written,
with its N rows. Where an input cannot be opened or read, or the table
cannot be written, the old table stays as it was. A warning on standard
error says where the table is probably not what was meant; it leaves the
exit status as it is, but with --strict, which makes it 1.

  --strict     a warning makes the exit status 1
  --help, -h   this help
  --version    the version
)");
    // z_Output_pure_units.txt has 23 characters, which moves the words to 32 and leaves less room
    // for them. The description of the two result tables then takes three lines for two names, so
    // this also checks a row with words and no name. The 8th field for fcoat and the header line
    // are the variant's own.
    EXPECT_EQ(enhance_help(variant(10)), R"(usage: enhance10 [--strict]
Writes the absorption enhancement table of the cases in the current folder.

Reads  N.txt                    the number of cases N, as tally10 writes it
       datos.txt                one record of 10 numbers per case: rcore is
                                the 3rd, fcoat the 8th
       z_Output_units.txt       a header line, then one row per case: an
       z_Output_pure_units.txt  integer and five numbers; the case's value
                                is the 4th field
Writes zz_abs_enh.txt           rcore, fcoat and value / pure value for each
                                of the first N cases, under a header line

The 4th field must be the case's absorption cross-section, in the same unit
in both tables, or an absorption efficiency normalised to the bare core's
area in both, not each particle's own efficiency Q.

Workflow: tally10 (datos.txt -> N.txt), then enhance10.

Where a file lacks a value, or holds a text that is no number, that value
and every later one of that file are written as nan: in a result table of
a row a line, that row alone, and the next is read from the next line. The
problem is reported, and the exit status is 1; the table is still written,
with its N rows. Where an input cannot be opened or read, or the table
cannot be written, the old table stays as it was. A warning on standard
error says where the table is probably not what was meant; it leaves the
exit status as it is, but with --strict, which makes it 1.

  --strict     a warning makes the exit status 1
  --help, -h   this help
  --version    the version
)");
    // This help has no table of files, so its breaks are those written in the text, and only the
    // names and the width come from the variant.
    EXPECT_EQ(tally_help(variant(9)), R"(usage: tally9 [--strict]
Counts the records of datos.txt in the current folder and writes
the count to N.txt.

A record is the next 9 numbers, wherever the line ends fall; a last
record of fewer numbers counts too. A text that is not a number is
reported with its line and column, the exit status is 1, and N.txt
stays as it was. A warning says where the count is probably not what
was meant; it leaves the exit status as it is, but with --strict,
which makes it 1.

Workflow: tally9, then enhance9, which reads N.txt.

  --strict     a warning makes the exit status 1
  --help, -h   this help
  --version    the version
)");
    // The same lines as for 9 break at the same words, although "10" and the longer program names
    // add characters.
    EXPECT_EQ(tally_help(variant(10)), R"(usage: tally10 [--strict]
Counts the records of datos.txt in the current folder and writes
the count to N.txt.

A record is the next 10 numbers, wherever the line ends fall; a last
record of fewer numbers counts too. A text that is not a number is
reported with its line and column, the exit status is 1, and N.txt
stays as it was. A warning says where the count is probably not what
was meant; it leaves the exit status as it is, but with --strict,
which makes it 1.

Workflow: tally10, then enhance10, which reads N.txt.

  --strict     a warning makes the exit status 1
  --help, -h   this help
  --version    the version
)");
}

namespace {

// A mismatch at line 3, column 11: found, glued to the field before it where before is given.
Applied mismatch(std::string_view before, std::string_view found, bool more = false) {
    // Members that are not set below keep their initial values, so a case depends only on the
    // arguments.
    Applied a{};
    a.outcome = Outcome::mismatch;
    a.expected = Op::real;
    Mismatch& m = a.mismatch;
    // Fixed for all cases, so positions in the expected texts count from here: a character one
    // further on in found is at column 12.
    m.at = {3, 11};
    // copy returns how many characters it wrote, never more than the array holds, so the size
    // always fits the data. It adds no closing null, and a text longer than the array would be cut
    // without found_more being set.
    m.before_size = before.copy(m.before.data(), m.before.size());
    m.found_size = found.copy(m.found.data(), m.found.size());
    // Tells that the text went on beyond what was kept, which the description shows as "..." after
    // it.
    m.found_more = more;
    return a;
}

} // namespace

// What the text found, and the field glued before it, tell of how the file was written.
TEST(Describe, NamesWhatTheTextShows) {
    // One mismatch with the complete sentence expected for it; said also names the case when it
    // fails.
    struct Case {
        Applied a;
        std::string said;
    };
    // Kept apart because of its length. It expects the two pieces to be shown both as found,
    // 0.8334841-153, and as they should be written, 0.8334841E-153.
    const std::string glued = "expected a number, found '-153': '0.8334841-153' is probably one "
                              "number, which Fortran writes without the E of its three-digit "
                              "exponent: write it with its E, as 0.8334841E-153, by an E or ES "
                              "format with an exponent width (Ew.dEe)";
    // Most cases are near misses of another: one more digit, no point in the field before, a
    // letter after the digits, text cut off or no field before each take away the advice on the
    // exponent. Among the semicolons, 2,5 is read as a decimal comma and placed at column 12, one
    // after the semicolon at 11, while 1.5,5 has a point as well and so gets no such advice.
    const Case cases[] = {
        {mismatch("0.8334841", "-153"), glued},
        {mismatch("-.5", "+99"), "expected a number, found '+99': '-.5+99' is probably one number, "
                                 "which Fortran writes without the E of its three-digit exponent: "
                                 "write it with its E, as -.5E+99, by an E or ES format with an "
                                 "exponent width (Ew.dEe)"},
        // Four digits, no point, or more text after it: no such number.
        {mismatch("0.8334841", "-1534"), "expected a number, found '-1534'"},
        {mismatch("8334841", "-153"), "expected a number, found '-153'"},
        {mismatch("0.8334841", "-153x"), "expected a number, found '-153x'"},
        {mismatch("0.8334841", "-153", true), "expected a number, found '-153...'"},
        {mismatch("", "-153"), "expected a number, found '-153'"},
        // Without a file to read again, only the text found tells of decimal commas.
        {mismatch("1", ";2;3;4;5;6;7;8;9", true),
         "expected a number, found ';2;3;4;5;6;7;8;9...': fields are separated by blanks or "
         "tabs, not semicolons"},
        {mismatch("1", ";2,5;3"),
         "expected a number, found ';2,5;3': fields are separated by blanks or tabs, not "
         "semicolons, and the numbers have decimal commas, as 2,5 at line 3, column 12: separate "
         "the fields with blanks or tabs, and write the numbers with decimal points, as 2.5"},
        {mismatch("1", ";1.5,5;3"), "expected a number, found ';1.5,5;3': fields are separated "
                                    "by blanks or tabs, not semicolons"},
    };
    for (const Case& c : cases) {
        // Adds the expected sentence to a failure's output, which tells the cases of the loop
        // apart. EXPECT_EQ does not stop the test, so the cases after a failed one still run.
        SCOPED_TRACE(c.said);
        EXPECT_EQ(describe(c.a), c.said);
    }
}
