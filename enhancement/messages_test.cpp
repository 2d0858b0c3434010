#include "messages.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace enh;

// The whole text, as each program prints it: the columns of the files'
// table, and its words wrapped at the help's width.
TEST(Help, IsTheWholeTextOfEachProgram) {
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
