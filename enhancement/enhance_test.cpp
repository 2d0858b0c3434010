/*
 * Runs the built enhance and tally programs on input files in a folder of each test's own, and
 * compares exit status, messages and table with expected text. A test writes its files, often
 * starting from three_cases or write_workflow, runs a program by Folder::run and then reads what
 * it left in the folder. The expected messages carry the line and column of what is found, so a
 * change to an input's layout moves them too. Tests that go through one_core_and_all() expect the
 * same text however many cores the program may use. Failing reads are played through a
 * pseudo-terminal, with /proc to tell when the program waits.
 */
#include "cases.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#ifndef _WIN32
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#endif
#include <filesystem>
#include <utility>
#include <vector>

// The smallest whole run, which shows the columns: the third and seventh of a record's nine
// numbers are written as rcore and fcoat, and the fourth number of the result row is divided by
// the fourth of the pure row, 2.5 / 2.0 = 1.25.
TEST(Enhance, WritesTheExampleTable) {
    Folder f;
    f.write("N.txt", "1\n");
    f.write("datos.txt", "1 2 0.05 4 5 6 0.3 8 9\n");
    f.write("z_Output.txt", "1 0 0 2.5 0 0\n");
    f.write("z_Output_pure.txt", "1 0 0 2.0 0 0\n");
    Ran r = f.run("enhance9");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(f.output("zz_abs_enh.txt"), header + "0.050000\t0.300000\t1.250000\n");
    // Four inputs and the table make five; a sixth would be something the run left behind, such as
    // an unfinished output.
    EXPECT_EQ(f.files(), 5u);
}

// At width 10 fcoat is the eighth number of a record, not the seventh: here the seventh is 7 and
// would print as 7.000000.
TEST(Enhance, Width10SkipsOneHeaderLineOfAnyLength) {
    Folder f;
    f.write("N.txt", "2\n");
    f.write("datos.txt", "1 2 0.05 4 5 6 7 0.3 9 10\n1 2 0.06 4 5 6 7 0.4 9 10\n");
    // A header longer than any line store, and an empty one.
    f.write("z_Output_units.txt", std::string(300, 'h') + "\r\n1 0 0 2.5 0 0\n2 0 0 3.0 0 0\n");
    // The empty first line counts as the header, so row 1 is the line after it. Were it passed
    // over as blank, the first row would be taken as the header and the table would lack a pure
    // row.
    f.write("z_Output_pure_units.txt", "\n1 0 0 2.0 0 0\n2 0 0 2.0 0 0\n");
    Ran r = f.run("enhance10");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(f.output("zz_abs_enh.txt"),
              header + "0.050000\t0.300000\t1.250000\n0.060000\t0.400000\t1.500000\n");

    // A file whose first line is a data row loses that row, with a warning;
    // an index written as a real makes no difference.
    f.write("datos.txt", "1 2 0.05 4 5 6 7 0.3 9 10\n");
    f.write("z_Output_units.txt", "header\n1 0 0 2.5 0 0\n");
    // Both first lines hold a whole row with 4.0: read as row 1 it would give 2.5 / 4.0 = 0.625,
    // so the 1.250000 expected below shows that the line is skipped in spite of the warning. The
    // second spelling adds a byte order mark, a leading blank, exponents and a trailing tab, and
    // is still placed at 1:1.
    for (const char* first : {"1 0 0 4.0 0 0", "\xef\xbb\xbf 1.000000e+00 0 0 4.0 0 0e0\t"}) {
        f.write("z_Output_pure_units.txt", std::string(first) + "\r\n1 0 0 2.0 0 0\n");
        f.write("N.txt", "1\n");
        r = f.run("enhance10");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "enhance10: z_Output_pure_units.txt:1:1: warning: the first line of "
                         "z_Output_pure_units.txt is taken as its header but holds numbers: if "
                         "the file has no header line, add one\n");
        EXPECT_EQ(f.output("zz_abs_enh.txt"), header + "0.050000\t0.300000\t1.250000\n");
    }
    // A first line longer than any row is a header, wherever its line feed.
    f.write("z_Output_pure_units.txt", std::string(5000, 'h') + "\n1 0 0 2.0 0 0\n");
    EXPECT_EQ(f.run("enhance10").err, "");
    // A first line that begins as a row but holds more is a header.
    f.write("z_Output_pure_units.txt", "1 0 0 4.0 0 0 units\n1 0 0 2.0 0 0\n");
    EXPECT_EQ(f.run("enhance10").err, "");

    // Two header lines: only one is skipped.
    f.write("z_Output_pure_units.txt", "Case Qext Qsca Qabs g Qback\nindex - - - - -\n"
                                       "1 0 0 2.0 0 0\n");
    r = f.run("enhance10");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "enhance10: z_Output_pure_units.txt:2:1: expected an integer, found "
                     "'index': only one header line is skipped, and this one is read as a row: "
                     "delete the other header lines\n");
}

// A count of 0 is a count; none, or a negative one, is warned about.
TEST(Enhance, CountOfNoRowsGivesTheHeaderAlone) {
    const std::string hint =
        ": the table has only its header line; run tally9 to count the records\n";
    // Each case gives N.txt's text and the message expected. The byte order mark takes up no
    // column: after it and two blanks, -3 stands at 1:3. Where the file is empty or blank there is
    // no text to place, so the message has no line or column. A word in place of the count is a
    // warning too, and leaves the status 0.
    const std::pair<const char*, std::string> cases[] = {
        {"0\n", ""},
        {"-3\n", "enhance9: N.txt:1:1: warning: the count is -3" + hint},
        {"\xef\xbb\xbf  -3\n", "enhance9: N.txt:1:3: warning: the count is -3" + hint},
        {"", "enhance9: N.txt: warning: the file holds no count" + hint},
        {"  \r\n", "enhance9: N.txt: warning: the file holds no count" + hint},
        {"twelve\n", "enhance9: N.txt:1:1: warning: expected an integer, found 'twelve'" + hint},
    };
    for (const auto& [count, said] : cases) {
        SCOPED_TRACE(count);
        Folder f;
        three_cases(f);
        f.write("N.txt", count);
        // Nothing of the other files is read.
        f.write("z_Output.txt", "garbage");
        // Neither the word in z_Output.txt nor the records that datos.txt holds beyond the count
        // may bring a message: r.err must be the count's warning and no more.
        Ran r = f.run("enhance9");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, said);
        EXPECT_EQ(f.output("zz_abs_enh.txt"), header);
    }
}

TEST(Enhance, ReadsTheFirstNRecordsWhereverTheLinesEnd) {
    Folder f;
    three_cases(f);
    f.write("N.txt", "2\r\n");
    f.write("datos.txt",
            "1\t2\t0.05\t4\r\n5\t6\t0.3\t8\t9 1 2 0.06 4 5 6 0.4 8 9\r\n\r\nnot read\r\n");
    // Both result tables go on past the two rows counted, yet the message expected below speaks of
    // datos.txt alone, which goes on too. Where datos.txt ends with its last record, a result
    // table's surplus is said, as in the next test.
    f.write("z_Output.txt", "1\t0\t0\t2.5\t0\t0\r\n2\t0\t0\t3.0\t0\t0\r\nnot read");
    Ran r = f.run("enhance9");
    EXPECT_EQ(r.status, 0);
    // The table is what the rules give, but not what was probably meant.
    EXPECT_EQ(r.err, "enhance9: datos.txt:2:13: warning: record 2 begins inside line 2: a field "
                     "is missing or extra before it\n"
                     "enhance9: datos.txt:4:1: warning: more records follow the 2 that N.txt "
                     "counts: N.txt is probably older than datos.txt; run tally9 to count the "
                     "records\n");
    EXPECT_EQ(f.output("zz_abs_enh.txt"),
              header + "0.050000\t0.300000\t1.250000\n0.060000\t0.400000\t1.500000\n");
}

// An index written as a real, as numpy writes it by default, is one field:
// the fields after it keep their places. A text that does not begin as an
// integer is still no index: the table stops there, as the line is no row.
TEST(Enhance, AnIndexWrittenAsARealIsOneField) {
    // indexes are the first fields of the three rows as they are to be written; err and table must
    // come out the same whether or not text follows the rows.
    struct Case {
        std::vector<std::string> indexes;
        int status;
        std::string err, table;
    };
    // In the first two cases each index is a whole number in another spelling, and the table is as
    // with plain integers. Were 1.0 split into 1 and .0, the fourth field would be the 0 before
    // 2.5 and the enhancement 0. In the third, .5 stops the result table at row 1, so each
    // enhancement is nan, while rcore and fcoat, which come from datos.txt, are still written.
    const Case cases[] = {
        {{"1.000000000000000000e+00", "2.000000000000000000e+00", "3.000000000000000000e+00"},
         0,
         "",
         three_rows},
        {{"1.0", "2.", "+3e0"}, 0, "", three_rows},
        {{".5", "2", "3"},
         1,
         "enhance9: z_Output.txt:1:1: expected an integer, found '.5'\n",
         header + "0.050000\t0.300000\tnan\n0.060000\t0.400000\tnan\n"
                  "0.070000\t0.500000\tnan\n"},
    };
    const char* values[] = {"2.5", "3.0", "4.0"};
    for (const Case& c : cases) {
        // Text after the rows that is no number: every field is read on its
        // own, not by the index of a region. That more follows is said.
        for (const char* after : {"", "not read\n"}) {
            SCOPED_TRACE(testing::Message() << c.indexes[0] << " '" << after << "'");
            Folder f;
            three_cases(f);
            std::string results;
            for (std::size_t i = 0; i < 3; ++i)
                results += c.indexes[i] + "\t0\t0\t" + values[i] + "\t0\t0\n";
            f.write("z_Output.txt", results + after);
            Ran r = f.run("enhance9");
            EXPECT_EQ(r.status, c.status);
            // After a refused index the table has stopped at row 1, so no message about text
            // behind row 3 is expected there.
            std::string more = c.status == 0 && *after
                                   ? "enhance9: z_Output.txt:4:1: warning: more rows follow the 3 "
                                     "that N.txt counts: check that the table holds the rows of "
                                     "this study alone\n"
                                   : "";
            EXPECT_EQ(r.err, c.err + more);
            EXPECT_EQ(f.output("zz_abs_enh.txt"), c.table);
        }
    }
}

TEST(Enhance, WritesValuesAsPrintfDoes) {
    Folder f;
    // volatile makes the quotients by zero below be computed when the test runs, as the program
    // computes its own; folded by the compiler, 0 / 0 could be a nan of the other sign, which
    // prints differently.
    volatile double zero = 0.0;
    f.write("N.txt", "6\n");
    // Fields too long to hold, read in pieces: a negative zero, and a
    // number that rounds to zero.
    const std::string zeros(70000, '0');
    // Record 1 has values below the sixth decimal. Record 2 has one of 301 digits and -0.0078125,
    // which is -1/128 exactly, so its seventh decimal is a tie for the rounding. Records 3 to 5
    // are all zeros, as their rows are about the quotient.
    std::string params = "0 0 -1e-9 0 0 0 0.0000005 0 0\n"
                         "0 0 1e300 0 0 0 -0.0078125 0 0\n"
                         "0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
    // Built with += alone: GCC 12 warns of "text" + string where it inlines them.
    params += "0 0 -0.";
    // Record 6: rcore must keep the sign of its zero, as -0.000000, and fcoat, a 5 behind 70000
    // zeros, lies far below the smallest double and must give 0 and not an error.
    params += zeros;
    params += " 0 0 0 0.";
    params += zeros;
    params += "5 0 0\n";
    f.write("datos.txt", params);
    // The quotients in order: 1 / 3; 1e300 / 1e-10, which overflows to inf; 2 / 0 and -2 / 0, inf
    // of either sign; 0 / 0, nan; and 1 / 4. The status is 0 all the same, since each value was
    // there to be read.
    f.write("z_Output.txt", "1 0 0 1 0 0\n2 0 0 1e300 0 0\n3 0 0 2 0 0\n4 0 0 -2 0 0\n5 0 0 0 0 "
                            "0\n6 0 0 1 0 0\n");
    f.write("z_Output_pure.txt", "1 0 0 3 0 0\n2 0 0 1e-10 0 0\n3 0 0 0 0 0\n4 0 0 0 0 0\n5 0 0 0 "
                                 "0 0\n6 0 0 4 0 0\n");
    Ran r = f.run("enhance9");
    EXPECT_EQ(r.status, 0);
    // The expected quotients are computed from the same operands as the program's and not typed
    // in. r.err is left out of the comparison, because pure values of 0 bring a warning, whose
    // text other tests check.
    EXPECT_EQ(f.output("zz_abs_enh.txt"),
              header + lf(-1e-9) + "\t" + lf(0.0000005) + "\t" + lf(1.0 / 3) + "\n" + lf(1e300) +
                  "\t" + lf(-0.0078125) + "\t" + lf(1e300 / 1e-10) + "\n" + lf(0) + "\t" + lf(0) +
                  "\t" + lf(2 / zero) + "\n" + lf(0) + "\t" + lf(0) + "\t" + lf(-2 / zero) + "\n" +
                  lf(0) + "\t" + lf(0) + "\t" + lf(zero / zero) + "\n" + lf(-0.0) + "\t" + lf(0) +
                  "\t" + lf(0.25) + "\n");
}

// Index, rcore and result all depend on i, so a row lost, doubled or moved where one block of
// input meets the next shows in the comparison. A result of 3i over 2 is 1.5i, and the indexes
// start at 0 in both tables alike.
TEST(Enhance, StreamsMoreRowsThanAnyTableHolds) {
    Folder f;
    const int n = 20000;
    std::string params, results, pure, expected = header;
    for (int i = 0; i < n; ++i) {
        std::string k = std::to_string(i);
        params += "1 2 " + k + " 4 5 6 0.25 8 9\n";
        results += k + " 0 0 " + std::to_string(3 * i) + " 0 0\n";
        pure += k + " 0 0 2 0 0\n";
        expected += lf(i) + "\t0.250000\t" + lf(1.5 * i) + "\n";
    }
    write_workflow(f, n, params, results, pure);
    EXPECT_EQ(f.run("enhance9").status, 0);
    EXPECT_EQ(f.output("zz_abs_enh.txt"), expected);
}

// Rows that begin after blanks, here and there among many that begin a line,
// are read one by one, and the rest in runs, whichever way the text around
// them was indexed.
TEST(Enhance, ReadsRowsAfterBlanksAmongRowsThatBeginLines) {
    Folder f;
    const int n = 30000;
    std::string params, results, pure, expected = header;
    for (int i = 1; i <= n; ++i) {
        std::string k = std::to_string(i);
        // The remainders keep the oddities of the files apart: a blank begins each record with i %
        // 29 equal to 3 and each result row with i % 37 equal to 5, each 53rd result row ends in
        // CR LF, and pure rows with i % 1000 below 30 are indented as a block, so a longer stretch
        // is met as well.
        params.append(i % 29 == 3 ? " " : "").append("1 2 " + k + " 4 5 6 0.25 8 9\n");
        results.append(i % 37 == 5 ? " " : "").append(k + "\t0\t0\t" + std::to_string(3 * i));
        results.append(i % 53 == 0 ? "\t0\t0\r\n" : "\t0\t0\n");
        pure.append(i % 1000 < 30 ? "  " : "").append(k + " 0 0 2 0 0\n");
        expected += lf(i) + "\t0.250000\t" + lf(1.5 * i) + "\n";
    }
    write_workflow(f, n, params, results, pure);
    Ran r = f.run("enhance9");
    EXPECT_EQ(r.status, 0);
    // The blanks may bring no warning: an indented row is still the first thing on its line.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(f.output("zz_abs_enh.txt"), expected);
}

// Rows read together are placed line after line, and where a row runs on
// over two lines, those after it are placed by their own line feeds: where
// a table's order breaks, and where the two tables' indexes part.
TEST(Enhance, PlacesRowsAfterOneThatRunsOverTwoLines) {
    const int n = 5000;
    // The row where the result table's order breaks, at places that fall
    // differently among the 64 bytes whose line feeds are counted together.
    for (int part : {1001, 1002, 1005, 1010, 1014, 1019}) {
        // A result row here is 15 bytes long, so counted from row 1001 the other rows begin 15,
        // 60, 135, 195 and 270 bytes on, which modulo 64 is 15, 60, 7, 3 and 14.
        SCOPED_TRACE(part);
        std::string params, results, pure;
        for (int i = 1; i <= n; ++i) {
            params += "1 2 0.5 4 5 6 0.25 8 9\n";
            // Row 1000 has a line feed after its third field, so each row after it stands one line
            // further down than its number. From row part on the index is one more than the row's
            // number too, so at row part both the index and the line are part + 1.
            results += std::to_string(i < part ? i : i + 1) +
                       (i == 1000 ? "\t0\t0\n" : "\t0\t0\t") + "3\t0\t0\n";
            // The pure table's order breaks on its own at row 4500, where rows and lines still
            // have the same number.
            pure += std::to_string(i < 4500 ? i : i + 1) + " 0 0 2 0 0\n";
        }
        Folder f;
        write_workflow(f, n, params, results, pure);
        Ran r = f.run("enhance9");
        EXPECT_EQ(r.status, 0);
        // k is the row, and next is both the index found there and its line. In the last warning
        // the pure table is placed at line k, since none of its rows runs over two lines.
        const std::string k = std::to_string(part), next = std::to_string(part + 1);
        const std::string so = ", so each row is still taken for the case of its place, row ";
        EXPECT_EQ(r.err,
                  "enhance9: z_Output_pure.txt:4500:1: warning: row 4500 has the index 4501 where "
                  "4500 was expected: case 4500 is missing" +
                      so +
                      "4500 for record 4500 of "
                      "datos.txt; write a row for each case, in the order of datos.txt\n"
                      "enhance9: z_Output.txt:" +
                      next + ":1: warning: row " + k + " has the index " + next + " where " + k +
                      " was expected: case " + k + " is missing" + so + k + " for record " + k +
                      " of datos.txt; write a row for each case, in the "
                      "order of datos.txt\n"
                      "enhance9: z_Output.txt:" +
                      next + ":1: warning: the index " + next + " differs from the index " + k +
                      " at z_Output_pure.txt:" + k +
                      ":1: a row is probably missing from one of the two tables, and from here on "
                      "each enhancement divides two different cases\n");
    }
}

// Each of the four inputs is missing once, and the old table must come through untouched. The
// three inputs left and that table make four files, so no unfinished output may stay either.
TEST(Enhance, AnInputThatCannotBeOpenedLeavesTheOldTable) {
    for (const char* name : {"z_Output_pure.txt", "z_Output.txt", "N.txt", "datos.txt"}) {
        SCOPED_TRACE(name);
        Folder f;
        three_cases(f);
        f.write("zz_abs_enh.txt", "old table\n");
        std::filesystem::remove(f.path(name));
        Ran r = f.run("enhance9");
        EXPECT_EQ(r.status, 1);
        // tally9 writes N.txt, so the advice to run it belongs to that file's message. name is a
        // const char*, hence the std::string: two pointers would be compared by address and not by
        // their characters.
        std::string hint =
            name == std::string("N.txt") ? " (run tally9 first to count the records)" : "";
        // The folder looked in, as the program finds it: symbolic links resolved.
        const std::string folder = std::filesystem::canonical(f.path("")).string();
        EXPECT_EQ(r.err, std::string("enhance9: cannot open '") + name + "' in " + folder +
                             ": No such file or directory" + hint + "\n");
        EXPECT_EQ(f.read("zz_abs_enh.txt"), "old table\n");
        EXPECT_EQ(f.files(), 4u);
    }
}

TEST(Enhance, ACountBeyond32BitsIsAnError) {
    // A count of 100001 digits is too long to hold as one field and is read in pieces; it must end
    // in the same message as a count just past the limit.
    std::string long_count = "1";
    long_count += std::string(100000, '0');
    long_count += "\n";
    // 2147483648 is 2^31, one above the largest signed 32-bit integer, and -2147483649 is one
    // below the smallest. The third count is beyond 64 bits as well, so a value that was clamped
    // or wrapped on the way must not pass for a count either.
    for (const std::string& count : {std::string("2147483648\n"), std::string("-2147483649\n"),
                                     std::string("99999999999999999999999\n"), long_count}) {
        Folder f;
        three_cases(f);
        f.write("N.txt", count);
        Ran r = f.run("enhance9");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "enhance9: N.txt: the count does not fit a signed 32-bit integer\n");
        // The program reads the count after it has created its output, so this checks that leaving
        // at that point puts no table in place, not even one with the header alone.
        EXPECT_FALSE(f.exists("zz_abs_enh.txt"));
    }
}

// Each value of a record that is not whole is nan, and so is an enhancement
// without its values; each file's first problem is reported once.
TEST(Enhance, MissingValuesAreNanAndReported) {
    // Each file fails at another row: record 2 stops after five of its nine numbers, result row 3
    // holds abc, and the pure table that three_cases wrote has no row 4. The messages are expected
    // in the order of those rows.
    Folder f;
    three_cases(f);
    f.write("N.txt", "4\n");
    f.write("datos.txt", "1 2 0.05 4 5 6 0.3 8 9\n1 2 0.06 4 5\n");
    f.write("z_Output.txt", "1 0 0 2.5 0 0\n2 0 0 3.0 0 0\n3 0 0 abc 0 0\n4 0 0 1 0 0\n");
    Ran r = f.run("enhance9");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "enhance9: datos.txt: ended after 1 of 4 records\n"
                     "enhance9: z_Output.txt:3:7: expected a number, found 'abc': this row is "
                     "written as nan, and the rows after it are read from the next line; the "
                     "case's value must be a number: check the calculation of that case\n"
                     "enhance9: z_Output_pure.txt: ended after 3 of 4 rows: if datos.txt "
                     "holds 4 cases, the calculation did not write a row for each of them: "
                     "check it; if not, run tally9 to count the records\n");
    // Row 2 keeps its enhancement, 3.0 / 2.0 = 1.5, though its record is cut short, as the
    // quotient needs nothing of datos.txt. Row 4 has a result of 1 but no pure value, so it is
    // nan.
    EXPECT_EQ(f.output("zz_abs_enh.txt"), header + "0.050000\t0.300000\t1.250000\n"
                                                   "nan\tnan\t1.500000\n"
                                                   "nan\tnan\tnan\n"
                                                   "nan\tnan\tnan\n");
}

TEST(Enhance, HelpAndVersionTouchNoFile) {
    // The folder is empty, so a run that went on to open its inputs would fail: help and version
    // must answer before that, and the count of files below shows that they create nothing.
    Folder f;
    Ran help = f.run("enhance10", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("z_Output_pure_units.txt"), std::string::npos);
    EXPECT_NE(help.out.find("tally10"), std::string::npos);
    Ran version = f.run("enhance9", "ignored --version");
    EXPECT_EQ(version.status, 0);
    // rfind from position 0 can match at the start alone, so this asks whether the text begins
    // with the program's name and a blank.
    EXPECT_EQ(version.out.rfind("enhance9 ", 0), 0u);
    EXPECT_EQ(f.files(), 0u);
    // Other arguments are ignored.
    three_cases(f);
    EXPECT_EQ(f.run("enhance9", "-x whatever").status, 0);
    EXPECT_EQ(f.output("zz_abs_enh.txt"), three_rows);
}

// Where the table is written as the rules say but is probably not what was
// meant, a warning says why; the table and the exit status stay as the rules
// give them.
TEST(Enhance, WarnsWhereTheTableIsProbablyNotWhatWasMeant) {
    // files replaces files of three_cases by name, so a case lists just what differs from clean
    // data. Status, messages and table are compared whole, so a warning too many fails a case as
    // surely as one that is missing.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // over three_cases
        std::string args;
        int status;
        std::string err;
        std::string table;
    };
    const std::string w = "enhance9: ";
    const Case cases[] = {
        {"an index that is not a whole number",
         {{"z_Output_pure.txt", "1 0 0 2 0 0\n2 0 0 2 0 0\n2.5 0 0 2 0 0\n"}},
         "",
         0,
         w + "z_Output_pure.txt:3:1: warning: the index is not a whole number, so the row is left "
             "out where indexes are compared; write each row's index as a whole number\n",
         three_rows},
        {"a count written as a real",
         {{"N.txt", "2.5\n"}},
         "",
         0,
         w +
             "N.txt:1:1: warning: the count is written as a real, and only its whole part, 2, "
             "is read; run tally9 to count the records\n" +
             w +
             "datos.txt:3:1: warning: more records follow the 2 that N.txt counts: N.txt is "
             "probably older than datos.txt; run tally9 to count the records\n",
         header + "0.050000\t0.300000\t1.250000\n0.060000\t0.400000\t1.500000\n"},
        {"a count written as a real, after more zeros than a field holds",
         {{"N.txt", std::string(100000, '0') + "2.5\n"}},
         "",
         0,
         w +
             "N.txt:1:1: warning: the count is written as a real, and only its whole part, 2, "
             "is read; run tally9 to count the records\n" +
             w +
             "datos.txt:3:1: warning: more records follow the 2 that N.txt counts: N.txt is "
             "probably older than datos.txt; run tally9 to count the records\n",
         header + "0.050000\t0.300000\t1.250000\n0.060000\t0.400000\t1.500000\n"},
        {"a pure value of zero",
         {{"z_Output_pure.txt", "1 0 0 2 0 0\n2 0 0 0 0 0\n3 0 0 2 0 0\n"}},
         "",
         0,
         w + "z_Output_pure.txt:2:7: warning: the pure value of row 2 is 0, so its enhancement "
             "is written as inf or nan; check the calculation of that case\n",
         header + "0.050000\t0.300000\t1.250000\n0.060000\t0.400000\tinf\n"
                  "0.070000\t0.500000\t2.000000\n"},
        {"N.txt older than datos.txt",
         {{"N.txt", "4\n"},
          {"z_Output.txt", "1 0 0 2.5 0 0\n2 0 0 3.0 0 0\n3 0 0 4.0 0 0\n4 0 0 4.0 0 0\n"},
          {"z_Output_pure.txt", "1 0 0 2 0 0\n2 0 0 2 0 0\n3 0 0 2 0 0\n4 0 0 2 0 0\n"}},
         "",
         1,
         w + "datos.txt: ended after 3 of 4 records: N.txt is probably older than datos.txt: run "
             "tally9 to count the records\n",
         three_rows + "nan\tnan\t2.000000\n"},
        {"a field missing from a row of a result table",
         {{"N.txt", "5\n"},
          {"datos.txt", "1 2 0.05 4 5 6 0.3 8 9\n1 2 0.06 4 5 6 0.4 8 9\n1 2 0.07 4 5 6 0.5 8 9\n"
                        "1 2 0.08 4 5 6 0.6 8 9\n1 2 0.09 4 5 6 0.7 8 9\n"},
          {"z_Output.txt",
           "1 0 0 2.5 0 0\n2 0 0 3.0 0 0\n3 0 0 4.0 0 0\n4 0 0 4.0 0 0\n5 0 0 4.0 0 0\n"},
          {"z_Output_pure.txt", "1 0 0 2 0 0\n2 0 0 2 0 0\n3 0 0 2 0 0\n4 0 0 2 0\n5 0 0 2 0 0\n"}},
         "",
         1,
         w +
             "z_Output_pure.txt:4:1: warning: line 4 holds 5 numbers, the lines before it 6: a "
             "number is probably missing there, so row 5 begins inside line 5\n" +
             w + "z_Output_pure.txt: ended after 4 of 5 rows\n",
         three_rows + "0.080000\t0.600000\t2.000000\n0.090000\t0.700000\tnan\n"},
        // Whole rows after the first that begin inside a line, where a
        // number moved to the next line, are said however they are read.
        {"a number moved to the next line",
         {{"N.txt", "5\n"},
          {"datos.txt", "1 2 0.05 4 5 6 0.3 8 9\n1 2 0.06 4 5 6 0.4 8\n9 1 2 0.07 4 5 6 0.5 8 9\n"
                        "1 2 0.08 4 5 6 0.6 8 9\n1 2 0.09 4 5 6 0.7 8 9\n"},
          {"z_Output.txt",
           "1 0 0 2.5 0 0\n2 0 0 3.0 0 0\n3 0 0 4.0 0 0\n4 0 0 4.0 0 0\n5 0 0 4.0 0 0\n"},
          {"z_Output_pure.txt",
           "1 0 0 2 0 0\n2 0 0 2 0\n0 3 0 0 2 0 0\n4 0 0 2 0 0\n5 0 0 2 0 0\n"}},
         "",
         0,
         w +
             "z_Output_pure.txt:2:1: warning: line 2 holds 5 numbers, the lines before it 6: a "
             "number is probably missing there, so row 3 begins inside line 3\n" +
             w +
             "datos.txt:2:1: warning: line 2 holds 8 numbers, the lines before it 9: a number is "
             "probably missing there, so record 3 begins inside line 3\n",
         three_rows + "0.080000\t0.600000\t2.000000\n0.090000\t0.700000\t2.000000\n"},
        // Indexes beyond long long are clamped to it, and are told apart as
        // clamped; reading them may not overflow, nor what is expected of them.
        {"indexes beyond long long",
         {{"z_Output.txt", "9223372036854775806 0 0 2.5 0 0\n9223372036854775807 0 0 3.0 0 0\n"
                           "9223372036854775808 0 0 4.0 0 0\n"}},
         "",
         0,
         w + "z_Output.txt:3:1: warning: row 3 has the index 9223372036854775807 where "
             "9223372036854775808 was expected: case 9223372036854775807 is written again at row "
             "3, so each row is still taken for the case of its place, row 3 for record 3 of "
             "datos.txt; delete the repeated rows\n",
         three_rows},
        // Where the two tables' indexes lie apart by more than long long
        // holds, the warning says by how much all the same.
        {"indexes apart by more than long long holds",
         {{"z_Output.txt", "9223372036854775806 0 0 2.5 0 0\n9223372036854775805 0 0 3.0 0 0\n"
                           "9223372036854775807 0 0 4.0 0 0\n"},
          {"z_Output_pure.txt", "-2 0 0 2 0 0\n-4 0 0 2 0 0\n-3 0 0 2 0 0\n"}},
         "",
         0,
         w +
             "z_Output_pure.txt:2:1: warning: row 2 has the index -4 where -1 was expected: the "
             "rows are not in the order of their cases, and each row is still taken for the case "
             "of its place, row 2 for record 2 of datos.txt; sort the rows by their index, the "
             "first column\n" +
             w +
             "z_Output.txt:2:1: warning: row 2 has the index 9223372036854775805 where "
             "9223372036854775807 was expected: the rows are not in the order of their cases, and "
             "each row is still taken for the case of its place, row 2 for record 2 of datos.txt; "
             "sort the rows by their index, the first column\n" +
             w +
             "z_Output.txt:2:1: warning: the index 9223372036854775805 and the index -4 no "
             "longer differ by 9223372036854775808 as the rows before did at "
             "z_Output_pure.txt:2:1: the two tables hold their cases in different orders, and "
             "from here on each enhancement divides two different cases; sort both by their "
             "index\n",
         three_rows},
        {"a row missing from one result table",
         {{"z_Output.txt", "1 0 0 2.5 0 0\n3 0 0 4.0 0 0\n4 0 0 4.0 0 0\n"}},
         "",
         0,
         w + "z_Output.txt:2:1: warning: row 2 has the index 3 where 2 was expected: case 2 is "
             "missing, so each row is still taken for the case of its place, row 2 for record 2 "
             "of datos.txt; write a row for each case, in the order of datos.txt\n",
         header + "0.050000\t0.300000\t1.250000\n0.060000\t0.400000\t2.000000\n"
                  "0.070000\t0.500000\t2.000000\n"},
        {"a field missing from a line of datos.txt",
         {{"datos.txt", "1 2 0.05 4 5 6 0.3 8\n1 2 0.06 4 5 6 0.4 8 9\n1 2 0.07 4 5 6 0.5 8 9\n"}},
         "",
         1,
         w +
             "datos.txt:2:3: warning: record 2 begins inside line 2: a field is missing or "
             "extra before it\n" +
             w + "datos.txt: ended after 2 of 3 records\n",
         header + "0.050000\t0.300000\t1.250000\n4.000000\t8.000000\t1.500000\n"
                  "nan\tnan\t2.000000\n"},
        {"radii in metres print as zero",
         {{"datos.txt",
           "1 2 6e-7 4 5 6 0.3 8 9\n1 2 5e-8 4 5 6 0.4 8 9\n1 2 4e-8 4 5 6 0.5 8 9\n"}},
         "",
         0,
         w + "datos.txt:2:5: warning: rcore is 5e-08, which the table writes as 0.000000 with "
             "its six decimals, like every such value; write the column in a larger unit\n",
         header + "0.000001\t0.300000\t1.250000\n0.000000\t0.400000\t1.500000\n"
                  "0.000000\t0.500000\t2.000000\n"},
        {"arguments",
         {},
         "datos_small.txt -v",
         0,
         w + "warning: arguments are ignored ('datos_small.txt', '-v'): the tools read fixed "
             "file names in the current folder; see 'enhance9 --help'\n",
         three_rows},
        // --strict: a warning fails the run, and the table is written all the
        // same; clean data passes.
        {"--strict", {}, "--strict", 0, "", three_rows},
        {"--strict and a warning",
         {{"z_Output_pure.txt", "1 0 0 2 0 0\n2 0 0 0 0 0\n3 0 0 2 0 0\n"}},
         "--strict",
         1,
         w + "z_Output_pure.txt:2:7: warning: the pure value of row 2 is 0, so its enhancement "
             "is written as inf or nan; check the calculation of that case\n",
         header + "0.050000\t0.300000\t1.250000\n0.060000\t0.400000\tinf\n"
                  "0.070000\t0.500000\t2.000000\n"},
        {"--strict and another argument",
         {},
         "-v --strict",
         1,
         w + "warning: arguments are ignored ('-v'): the tools read fixed file names in the "
             "current folder; see 'enhance9 --help'\n",
         three_rows},
        {"byte order marks are skipped",
         {{"N.txt", "\xef\xbb\xbf"
                    "3\n"},
          {"z_Output_pure.txt", "\xef\xbb\xbf"
                                "1 0 0 2 0 0\n2 0 0 2 0 0\n3 0 0 2 0 0\n"},
          {"datos.txt", "\xef\xbb\xbf"
                        "1 2 0.05 4 5 6 0.3 8 9\n1 2 0.06 4 5 6 0.4 8 9\n"
                        "1 2 0.07 4 5 6 0.5 8 9\n"}},
         "",
         0,
         "",
         three_rows},
        {"rows in another order, as parallel workers write them",
         {{"z_Output.txt", "1 0 0 2.5 0 0\n3 0 0 4.0 0 0\n2 0 0 3.0 0 0\n"},
          {"z_Output_pure.txt", "1 0 0 2 0 0\n3 0 0 2 0 0\n2 0 0 2 0 0\n"}},
         "",
         0,
         w +
             "z_Output_pure.txt:2:1: warning: row 2 has the index 3 where 2 was expected: the "
             "rows are not in the order of their cases, and each row is still taken for the case "
             "of its place, row 2 for record 2 of datos.txt; sort the rows by their index, the "
             "first column\n" +
             w +
             "z_Output.txt:2:1: warning: row 2 has the index 3 where 2 was expected: the rows "
             "are not in the order of their cases, and each row is still taken for the case of "
             "its place, row 2 for record 2 of datos.txt; sort the rows by their index, the "
             "first column\n",
         header + "0.050000\t0.300000\t1.250000\n0.060000\t0.400000\t2.000000\n"
                  "0.070000\t0.500000\t1.500000\n"},
        {"one table numbered from 0, the other from 1",
         {{"z_Output_pure.txt", "0 0 0 2 0 0\n1 0 0 2 0 0\n2 0 0 2 0 0\n"}},
         "",
         0,
         "",
         three_rows},
        {"an earlier run left in front",
         {{"z_Output.txt", "1 0 0 9 0 0\n2 0 0 9 0 0\n1 0 0 2.5 0 0\n2 0 0 3.0 0 0\n"
                           "3 0 0 4.0 0 0\n"},
          {"z_Output_pure.txt", "1 0 0 2 0 0\n2 0 0 2 0 0\n1 0 0 2 0 0\n2 0 0 2 0 0\n"
                                "3 0 0 2 0 0\n"}},
         "",
         0,
         w +
             "z_Output_pure.txt:3:1: warning: row 3 has the index 1 again, as the first row "
             "does: the indexes start again there, so the 2 rows before it are probably those of "
             "an earlier run, left in the file when the calculation added to it, and the table is "
             "made of rows of both runs; delete the rows of the earlier run\n" +
             w +
             "z_Output.txt:3:1: warning: row 3 has the index 1 again, as the first row does: the "
             "indexes start again there, so the 2 rows before it are probably those of an earlier "
             "run, left in the file when the calculation added to it, and the table is made of "
             "rows of both runs; delete the rows of the earlier run\n",
         header + "0.050000\t0.300000\t4.500000\n0.060000\t0.400000\t4.500000\n"
                  "0.070000\t0.500000\t1.250000\n"},
        {"a three-digit exponent written without its E",
         {{"N.txt", "4\n"},
          {"datos.txt", "1 2 0.05 4 5 6 0.3 8 9\n1 2 0.06 4 5 6 0.4 8 9\n1 2 0.07 4 5 6 0.5 8 9\n"
                        "1 2 0.08 4 5 6 0.6 8 9\n"},
          {"z_Output.txt", "1 0 0 2.5 0 0\n2 0 0 3.0 0 0\n3 0 0 4.0 0 0.1000000-119\n"
                           "4 0 0 4.0 0 0\n"},
          {"z_Output_pure.txt", "1 0 0 2 0 0\n2 0 0 2 0 0\n3 0 0 2 0 0\n4 0 0 2 0 0\n"}},
         "",
         0,
         w + "z_Output.txt:3:1: warning: line 3 holds 7 numbers, the lines before it 6: a number "
             "is probably extra there, so row 4 begins inside line 3; '0.1000000-119' there is "
             "probably one number, which Fortran writes without the E of its three-digit "
             "exponent: write it with its E, as 0.1000000E-119, by an E or ES format with an "
             "exponent width (Ew.dEe)\n",
         three_rows + "0.080000\t0.600000\t0.000000\n"},
        // Records over two lines each, as the Fortran format (5E15.7) writes them.
        {"a three-digit exponent without its E, in records wrapped over lines",
         {{"datos.txt",
           "  0.1000000E+01  0.2000000E+01  0.5000000E-01  0.4000000E+01  0.5000000E+01\n"
           "  0.6000000E+01  0.3000000E+00  0.8000000E+01  0.9000000E+01\n"
           "  0.1000000E+01  0.2000000E+01  0.6000000E-01  0.4000000-153  0.5000000E+01\n"
           "  0.6000000E+01  0.4000000E+00  0.8000000E+01  0.9000000E+01\n"
           "  0.1000000E+01  0.2000000E+01  0.7000000E-01  0.4000000E+01  0.5000000E+01\n"
           "  0.6000000E+01  0.5000000E+00  0.8000000E+01  0.9000000E+01\n"}},
         "",
         0,
         w +
             "datos.txt:3:48: warning: record 3 begins inside line 4, as a number too many came "
             "before it: '0.4000000-153' here is probably one number, which Fortran writes "
             "without the E of its three-digit exponent: write it with its E, as 0.4000000E-153, "
             "by an E or ES format with an exponent width (Ew.dEe)\n" +
             w +
             "datos.txt:6:48: warning: more records follow the 3 that N.txt counts: N.txt is "
             "probably older than datos.txt; run tally9 to count the records\n",
         header + "0.050000\t0.300000\t1.250000\n0.060000\t6.000000\t1.500000\n"
                  "2.000000\t6.000000\t2.000000\n"},
        {"a number too many on a line that holds a text that is no number",
         {{"N.txt", "4\n"},
          {"datos.txt", "1 2 0.05 4 5 6 0.3 8 9\n1 2 0.06 4 5 6 0.4 8 9\n1 2 0.07 4 5 6 0.5 8 9\n"
                        "1 2 0.08 4 5 6 0.6 8 9\n"},
          {"z_Output.txt", "1 0 0 2.5 0 0\n2 0 0 3.0 0 0\n3 0 0 4.0 0 0 9 abc\n4 0 0 4 0 0\n"},
          {"z_Output_pure.txt", "1 0 0 2 0 0\n2 0 0 2 0 0\n3 0 0 2 0 0\n4 0 0 2 0 0\n"}},
         "",
         1,
         w +
             "z_Output.txt:3:1: warning: line 3 holds 8 numbers, the lines before it 6: a number "
             "is probably extra there, so row 4 begins inside line 3\n" +
             w + "z_Output.txt:3:17: expected a number, found 'abc'\n",
         three_rows + "0.080000\t0.600000\tnan\n"},
        {"indexes of 19 digits that part",
         {{"z_Output.txt", "1000000000000000001 0 0 2.5 0 0\n1000000000000000002 0 0 3.0 0 0\n"
                           "1000000000000000004 0 0 4.0 0 0\n"},
          {"z_Output_pure.txt", "1000000000000000001 0 0 2 0 0\n1000000000000000002 0 0 2 0 0\n"
                                "1000000000000000003 0 0 2 0 0\n"}},
         "",
         0,
         w + "z_Output.txt:3:1: warning: row 3 has the index 1000000000000000004 where "
             "1000000000000000003 was expected: case 1000000000000000003 is missing, so each row "
             "is still taken for the case of its place, row 3 for record 3 of datos.txt; write a "
             "row for each case, in the order of datos.txt\n",
         three_rows},
        {"more rows than a count of 1",
         {{"N.txt", "1\n"}, {"datos.txt", "1 2 0.05 4 5 6 0.3 8 9\n"}},
         "",
         0,
         w +
             "z_Output_pure.txt:2:1: warning: more rows follow the 1 that N.txt counts: check "
             "that the table holds the rows of this study alone\n" +
             w +
             "z_Output.txt:2:1: warning: more rows follow the 1 that N.txt counts: check that the "
             "table holds the rows of this study alone\n",
         header + "0.050000\t0.300000\t1.250000\n"},
        {"an rcore of many decimals that prints as zero",
         {{"datos.txt", "1 2 0.05 4 5 6 0.3 8 9\n1 2 0.00000000000000000000000005 4 5 6 0.4 8 "
                        "9\n1 2 0.07 4 5 6 0.5 8 9\n"}},
         "",
         0,
         w + "datos.txt:2:5: warning: rcore is 5e-26, which the table writes as 0.000000 with "
             "its six decimals, like every such value; write the column in a larger unit\n",
         header + "0.050000\t0.300000\t1.250000\n0.000000\t0.400000\t1.500000\n"
                  "0.070000\t0.500000\t2.000000\n"},
        {"Infinity where a calculation failed",
         {{"z_Output.txt", "1 0 0 2.5 0 0\n2 0 0 Infinity 0 0\n3 0 0 4.0 0 0\n"}},
         "",
         1,
         w + "z_Output.txt:2:7: expected a number, found 'Infinity': this row is written as nan, "
             "and the rows after it are read from the next line; the case's value must be a "
             "number: check the calculation of that case\n",
         header + "0.050000\t0.300000\t1.250000\n0.060000\t0.400000\tnan\n"
                  "0.070000\t0.500000\t2.000000\n"},
        {"NaN where a calculation failed",
         {{"z_Output_pure.txt", "1 0 0 2 0 0\n2 0 0 NaN 0 0\n3 0 0 2 0 0\n"}},
         "",
         1,
         w + "z_Output_pure.txt:2:7: expected a number, found 'NaN': this row is written as nan, "
             "and the rows after it are read from the next line; the case's value must be a "
             "number: check the calculation of that case\n",
         header + "0.050000\t0.300000\t1.250000\n0.060000\t0.400000\tnan\n"
                  "0.070000\t0.500000\t2.000000\n"},
        // An index written I3 from case 1000 on, as the third row's here.
        {"an index too wide for its format",
         {{"z_Output.txt", "1\t0\t0\t2.5\t0\t0\n2\t0\t0\t3.0\t0\t0\n***\t0\t0\t4.0\t0\t0\n"}},
         "",
         1,
         w + "z_Output.txt:3:1: expected an integer, found '***': Fortran writes asterisks where a "
             "number is too wide for its format: widen the format, as I0 or a wider I, F or E "
             "field: this row is written as nan, and the rows after it are read from the next "
             "line\n",
         header + "0.050000\t0.300000\t1.250000\n0.060000\t0.400000\t1.500000\n"
                  "0.070000\t0.500000\tnan\n"},
        // The decimal commas of a table of semicolons are said at once, from a later line too.
        {"semicolons, and decimal commas on the next line",
         {{"datos.txt",
           "1;2;0.05;4;5;6;0.3;8;9\n1;2;0,06;4;5;6;0,4;8;9\n1;2;0.07;4;5;6;0.5;8;9\n"}},
         "",
         1,
         w + "datos.txt:1:2: expected a number, found ';2;0.05;4;5;6;0....': fields are separated "
             "by blanks or tabs, not semicolons, and the numbers have decimal commas, as 0,06 at "
             "line 2, column 5: separate the fields with blanks or tabs, and write the numbers "
             "with decimal points, as 0.06\n",
         header + "nan\tnan\t1.250000\nnan\tnan\t1.500000\nnan\tnan\t2.000000\n"},
        // "0,3" must not pass as 0: the record gives none of its values.
        {"a decimal comma",
         {{"datos.txt",
           "1 2 0.05 4 5 6 0.3 8 9\n1 2 0.06 4 5 6 0,4 8 9\n1 2 0.07 4 5 6 0.5 8 9\n"}},
         "",
         1,
         w + "datos.txt:2:17: expected a number, found ',4': write 0,4 with a decimal point, as "
             "0.4\n",
         header + "0.050000\t0.300000\t1.250000\nnan\tnan\t1.500000\nnan\tnan\t2.000000\n"},
    };
    // Another case worked out: in the result table 0.1000000-119 is read as two numbers, so row 3
    // ends with 0.1000000 and row 4 becomes -119 4 0 0 4.0 0. Its fourth number is 0, and 0 / 2 is
    // the 0.000000 that ends the expected table.
    for (const Case& c : cases) {
        // With several cores the files may be read on another thread, and what is found must be
        // said in the same words and order as on one core.
        for (const std::string& cores : one_core_and_all()) {
            SCOPED_TRACE(testing::Message() << c.what << " " << cores);
            Folder f;
            three_cases(f);
            for (const auto& [name, text] : c.files) f.write(name, text);
            Ran r = f.run("enhance9", c.args, cores);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(f.output("zz_abs_enh.txt"), c.table);
        }
    }
}

// Where datos.txt's lines, alike, tell records of another width than the
// program's, it says so and names the programs of that width; records
// wrapped over lines alike, or several to a line, are clean.
TEST(Enhance, NamesTheWidthThatTheLinesTell) {
    // n lines of width numbers each, per numbers to a line.
    auto lines = [](int n, int width, int per) {
        // k counts the numbers of the current line, and the per-th is followed by a line feed in
        // place of a blank, wherever records end. n * width must be a multiple of per, or the last
        // line stays short and without its line feed.
        std::string text;
        for (int i = 0, k = 0; i < n * width; ++i) {
            // The values run from 0.25 to 6.25, so none prints as 0.000000, which would bring a
            // warning of its own.
            text += std::to_string(i % 7) + ".25";
            text += ++k == per ? "\n" : " ";
            if (k == per) k = 0;
        }
        return text;
    };
    // width and rows are what the program goes by: rows is the count in N.txt and how many result
    // rows are written. The width given to the lambda, which may differ, shapes datos.txt.
    struct Case {
        int width, rows; // of the program
        std::string datos, said;
    };
    const Case cases[] = {
        {10, 18, lines(20, 9, 9),
         "enhance10: datos.txt: warning: each line holds 9 numbers, which do not make records of "
         "10: the records are probably of 9 numbers, which tally9 and enhance9 read\n"},
        {9, 20, lines(20, 10, 10),
         "enhance9: datos.txt: warning: each line holds 10 numbers, which do not make records of "
         "9: the records are probably of 10 numbers, which tally10 and enhance10 read\n"
         "enhance9: datos.txt:19:1: warning: more records follow the 20 that N.txt counts: N.txt "
         "is probably older than datos.txt; run tally9 to count the records\n"},
        {10, 20, lines(20, 10, 5), ""},
        {9, 20, lines(20, 9, 18), ""},
        {9, 20, lines(20, 9, 3), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        Folder f;
        const std::string width = std::to_string(c.width);
        std::string rows = c.width == 10 ? "index Qext Qsca Qabs g Qback\n" : "";
        for (int i = 1; i <= c.rows; ++i) rows += std::to_string(i) + " 0 0 2.5 0 0\n";
        const char* units = c.width == 10 ? "_units" : "";
        // The tables are left empty here, since the rows go into both of them below, under the
        // names that the program of this width reads.
        write_workflow(f, c.rows, c.datos, "", "");
        f.write(std::string("z_Output") + units + ".txt", rows);
        f.write(std::string("z_Output_pure") + units + ".txt", rows);
        Ran r = f.run("enhance" + width);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.said);
        // tally says the same of the width.
        const std::string width_said = c.said.substr(0, c.said.find('\n') + 1);
        // What tally must say is enhance's line from the first colon on, behind its own name. The
        // surplus of the second case is left out, as it is a matter of N.txt's count, which tally
        // makes itself.
        EXPECT_EQ(f.run("tally" + width).err,
                  width_said.empty() ? ""
                                     : "tally" + width + width_said.substr(width_said.find(':')));
    }
}

// The bundled examples are clean data, with LF or CR LF line ends.
TEST(Enhance, CleanDataGetsNoWarning) {
    for (int width : {9, 10}) {
        for (bool crlf : {false, true}) {
            SCOPED_TRACE(testing::Message() << "width " << width << " crlf " << crlf);
            Folder f;
            std::filesystem::path examples =
                std::filesystem::path(EXAMPLES_DIR) / ("width" + std::to_string(width));
            for (const auto& e : std::filesystem::directory_iterator(examples)) {
                std::string text = Folder::slurp(e.path()), converted;
                for (char ch : text) converted += crlf && ch == '\n' ? "\r\n" : std::string(1, ch);
                f.write(e.path().filename().string(), converted);
            }
            // tally comes first because it writes the N.txt that enhance then reads; a count that
            // did not fit the example's tables would show as a message.
            for (std::string tool : {"tally", "enhance"}) {
                Ran r = f.run(tool + std::to_string(width));
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.out + r.err, "");
            }
            // More than the header must have been written, or a table without rows would pass as a
            // clean run.
            EXPECT_GT(f.output("zz_abs_enh.txt").size(), header.size());
        }
    }
}

// A folder in place of an input fails the run, even where nothing of it
// would be read.
TEST(Enhance, AnInputThatCannotBeReadLeavesTheOldTable) {
    // With a count of 0 no row is asked of the tables, and the run must fail all the same, with
    // the same message.
    for (const char* count : {"3\n", "0\n"}) {
        Folder f;
        three_cases(f);
        f.write("N.txt", count);
        f.write("zz_abs_enh.txt", "old table\n");
        std::filesystem::remove(f.path("z_Output_pure.txt"));
        // On Linux fopen opens a folder for reading without complaint and the first read fails, so
        // the program must notice it by itself and report it as an input that cannot be opened.
        std::filesystem::create_directory(f.path("z_Output_pure.txt"));
        Ran r = f.run("enhance9");
        EXPECT_EQ(r.status, 1);
#ifndef _WIN32
        // The reason is the system's own wording, so the text is compared where that wording is
        // known; the status and the files are checked on Windows too.
        EXPECT_EQ(r.err, "enhance9: cannot open 'z_Output_pure.txt' in " +
                             std::filesystem::canonical(f.path("")).string() +
                             ": Is a directory\n");
#endif
        EXPECT_EQ(f.read("zz_abs_enh.txt"), "old table\n");
        EXPECT_EQ(f.files(), 5u);
    }
}

#ifndef _WIN32
// Whether a process other than this one waits to read the terminal, once
// one does: one that has it open and a thread asleep in a read.
static bool waits_to_read(const std::string& terminal) {
    namespace fs = std::filesystem;
    // This process has the terminal open as well, so its own entry must be passed over; entries of
    // /proc whose names are not all digits are no processes.
    const std::string self = std::to_string(getpid());
    // Up to 1000 rounds with 5 ms between them give the program at least five seconds to reach its
    // read.
    for (int i = 0; i < 1000; ++i) {
        // A process may end between the listing and the look into it, or belong to another user.
        // With ec, opening such a folder gives an empty listing and reading such a link an empty
        // path, where an exception would end the test.
        std::error_code ec;
        for (const auto& process : fs::directory_iterator("/proc", ec)) {
            const std::string pid = process.path().filename().string();
            if (pid == self || pid.find_first_not_of("0123456789") != std::string::npos) continue;
            // Each entry of a process's fd folder is a link to the open file, so the process has
            // the terminal open if one of the links names it.
            bool reads = false;
            for (const auto& fd : fs::directory_iterator(process.path() / "fd", ec))
                reads = reads || fs::read_symlink(fd.path(), ec) == terminal;
            if (!reads) continue;
            // task lists the process's threads, as the read may wait on another thread than the
            // first. wchan names the kernel function in which a thread sleeps, and on Linux a
            // terminal's read waits in wait_woken.
            for (const auto& task : fs::directory_iterator(process.path() / "task", ec))
                if (Folder::slurp(task.path() / "wchan") == "wait_woken") return true;
        }
        usleep(5000);
    }
    return false;
}

// A read that fails, before the last row, in the look past it, or in a
// header line, fails the run, and the old output stays. A terminal whose
// other end has closed fails its reads so.
TEST(Enhance, AReadThatFailsFailsTheRun) {
    struct Case {
        const char* program;
        const char* file; // read from the terminal, which gives text and then fails
        std::string text;
    };
    // In turn, the read fails where row 3 should begin; behind the last row, in the look for more;
    // inside a header that has no line feed yet; and in tally9, which counts the records up to the
    // end of the file.
    const Case cases[] = {
        {"enhance9", "z_Output.txt", "1 0 0 2.5 0 0\n2 0 0 3.0 0 0\n"},
        {"enhance9", "z_Output.txt", "1 0 0 2.5 0 0\n2 0 0 3.0 0 0\n3 0 0 4.0 0 0\n"},
        {"enhance10", "z_Output_units.txt", "Case Qabs"},
        {"tally9", "datos.txt", "1 2 0.05 4 5 6 0.3 8 9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.program << " " << c.text);
        Folder f;
        three_cases(f);
        // three_cases writes the tables of width 9, so the two that enhance10 reads are added.
        // datos.txt may keep its nine numbers to a record, as enhance10 is to fail at its header.
        f.write("z_Output_units.txt", "Case\n1 0 0 2.5 0 0\n");
        f.write("z_Output_pure_units.txt", "Case\n1 0 0 2 0 0\n");
        const char* output = c.program[0] == 't' ? "N.txt" : "zz_abs_enh.txt";
        f.write(output, "old\n");
        // Neither end may pass to the program, or the terminal never closes.
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        // The other end can be opened once grantpt and unlockpt have succeeded. A system that
        // gives no terminal skips the test and does not fail it.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            GTEST_SKIP() << "no terminal to read from";
        // posix_openpt was given no close-on-exec flag, so it is set here, before the thread below
        // starts the program.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        const std::string terminal = ptsname(master);
        // This end stays open here to set the terminal's mode and to ask how much text waits in
        // it. O_NOCTTY keeps it from becoming this process's controlling terminal, whose closing
        // could send a hangup signal.
        int held = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        termios raw;
        ASSERT_EQ(tcgetattr(held, &raw), 0);
        // In its usual mode a terminal hands text over by whole lines, and Case Qabs has no line
        // feed, so it would not become readable. Raw mode gives each byte as it comes and leaves
        // line ends unchanged.
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(held, TCSANOW, &raw), 0);
        std::filesystem::remove(f.path(c.file));
        std::filesystem::create_symlink(terminal, f.path(c.file));
        // The text waits at the terminal before the program starts (a little,
        // which it holds whole); once the program has read it, the other end
        // closes.
        ASSERT_EQ(write(master, c.text.data(), c.text.size()), static_cast<ssize_t>(c.text.size()));
        // FIONREAD tells how many bytes wait to be read at this end. Up to 2000 rounds of 5 ms,
        // about ten seconds, pass before the text is given up.
        int waiting = 0;
        for (int i = 0; i < 2000 && waiting == 0; ++i)
            if (ioctl(held, FIONREAD, &waiting) != 0 || waiting == 0) usleep(5000);
        ASSERT_GT(waiting, 0) << "the text never reached the terminal";
        Ran r;
        // run returns when the program has ended, and the program goes on waiting until the other
        // end is closed, so it needs a thread of its own while this one does the closing.
        std::thread run([&] { r = f.run(c.program); });
        // At 0 the program has taken all its text. If 4000 rounds, about twenty seconds, are not
        // enough, waiting stays above 0 and is reported after the join.
        for (int i = 0; i < 4000 && waiting > 0; ++i)
            if (ioctl(held, FIONREAD, &waiting) != 0 || waiting > 0) usleep(5000);
        // A read that waits when the other end closes fails; one that starts
        // after it finds the end of the text.
        EXPECT_TRUE(waits_to_read(terminal)) << "no program waits to read the terminal";
        // Closed while the program sleeps in its read, which makes that read end in an
        // input/output error. From the thread's start up to its join the checks are EXPECT and not
        // ASSERT: leaving the function with the thread unjoined would end the whole test process.
        close(master);
        // The thread writes r, so r may be read once it is joined and not before.
        run.join();
        close(held);
        EXPECT_EQ(waiting, 0) << "the program never read its text";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  std::string(c.program) + ": " + c.file + ": cannot read: Input/output error\n");
        EXPECT_EQ(f.read(output), "old\n");
        // Four files of width 9 and the two tables of width 10 make six, the link among them. For
        // enhance the old table is a seventh, while tally9's output is N.txt, which is already
        // counted.
        EXPECT_EQ(f.files(), output == std::string("N.txt") ? 6u : 7u);
    }
}

// Help that cannot be written is an error, as in the standard tools.
TEST(Enhance, AHelpThatCannotBeWrittenFails) {
    // /dev/full can be opened, but each write to it fails for want of space.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Folder f;
    for (const char* tool : {"enhance9", "tally10"}) {
        for (const char* arg : {"--help", "--version"}) {
            SCOPED_TRACE(testing::Message() << tool << " " << arg);
            // The last argument is where standard output goes. Buffered text meets the error when
            // it is flushed, so a status of 1 shows that the program looks at how that went before
            // it ends.
            Ran r = f.run(tool, arg, "", "/dev/full");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string(tool) +
                                 ": cannot write to standard output: No space left on device\n");
        }
    }
}
#endif

// Problems far apart, in blocks of rows read on another thread: said in the
// order of the rows, as on one thread.
TEST(Enhance, SaysWhatItFindsInTheOrderOfTheRows) {
    const int n = 10000;
    std::string params, results, pure;
    for (int i = 1; i <= n; ++i) {
        std::string k = std::to_string(i);
        params += i == 4500   ? "1 2 0.05 4 5 6 0.3 8\n"
                  : i == 5000 ? "1 2 0.05 4 5 6 0,3 8 9\n"
                              : "1 2 0.05 4 5 6 0.3 8 9\n";
        // Leaving out index 6000 and adding 10001 below keeps the result table at 10000 rows, so
        // the gap is said and no early end. The pure table does end early, 1000 rows short.
        if (i != 6000) results += k + " 0 0 2.5 0 0\n";
        if (i <= 9000) pure += k + " 0 0 2 0 0\n";
    }
    results += "10001 0 0 2.5 0 0\n";
    // The first three messages stand in the order of their rows, 4500, 5000 and 9001. The gap at
    // row 6000 comes last, as what is said here of a table's order follows what is said of single
    // rows.
    std::string said = "enhance9: datos.txt:4500:1: warning: line 4500 holds 8 numbers, the lines "
                       "before it 9: a number is probably missing there, so record 4501 begins "
                       "inside line 4501\n"
                       "enhance9: datos.txt:5000:17: expected a number, found ',3': write 0,3 with "
                       "a decimal point, as 0.3\n"
                       "enhance9: z_Output_pure.txt: ended after 9000 of 10000 rows: if "
                       "datos.txt holds 10000 cases, the calculation did not write a row for "
                       "each of them: check it; if not, run tally9 to count the records\n"
                       "enhance9: z_Output.txt:6000:1: warning: row 6000 has the index 6001 where "
                       "6000 was expected: case 6000 is missing, so each row is still taken for "
                       "the case of its place, row 6000 for record 6000 of datos.txt; write a row "
                       "for each case, in the order of datos.txt\n";
    // Record 4500 takes the first number of line 4501, and the records after
    // it take the fields shifted by one; datos.txt gives nothing from record
    // 5000 on, nor the pure table from row 9001 on. The missing result row
    // changes no value: the results are all the same.
    std::string table = header;
    for (int i = 1; i <= n; ++i) {
        table += i <= 4500  ? "0.050000\t0.300000\t"
                 : i < 5000 ? "4.000000\t8.000000\t"
                            : "nan\tnan\t";
        table += i <= 9000 ? "1.250000\n" : "nan\n";
    }
    for (const std::string& cores : one_core_and_all()) {
        SCOPED_TRACE(cores);
        Folder f;
        write_workflow(f, n, params, results, pure);
        Ran r = f.run("enhance9", "", cores);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, said);
        EXPECT_EQ(f.output("zz_abs_enh.txt"), table);
    }
}

// Pure values of 0 among rows read together, written as printf's %.10e
// writes them, are said as ones written 0 are: the first, and how many.
TEST(Enhance, SaysAPureValueOfZeroAmongRowsReadTogether) {
    const int n = 40;
    std::string params, results, pure;
    char row[128];
    for (int i = 1; i <= n; ++i) {
        params += "1 2 0.05 4 5 6 0.3 8 9\n";
        // Each %.10e field is 16 characters, so in row 5 the index and two fields with their
        // blanks take 2 + 2 * 17 = 36, and the pure value begins at column 37, as the warning
        // says. A row is at most 88 characters long and fits the 128 bytes.
        std::snprintf(row, sizeof row, "%d %.10e %.10e %.10e %.10e %.10e\n", i, 1.0, 1.0, 3.0, 1.0,
                      1.0);
        results += row;
        std::snprintf(row, sizeof row, "%d %.10e %.10e %.10e %.10e %.10e\n", i, 1.0, 1.0,
                      i == 5 || i == 20 ? 0.0 : 2.0, 1.0, 1.0);
        pure += row;
    }
    for (const std::string& cores : one_core_and_all()) {
        SCOPED_TRACE(cores);
        Folder f;
        write_workflow(f, n, params, results, pure);
        Ran r = f.run("enhance9", "", cores);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "enhance9: z_Output_pure.txt:5:37: warning: the pure value of row 5 is "
                         "0, and of 1 more row up to row 20, so their enhancements are written as "
                         "inf or nan; check the calculation of those cases\n");
        std::string table = f.output("zz_abs_enh.txt");
        // Row 5 is looked for with its neighbours: 3 / 0 gives inf between two rows of 3 / 2. The
        // status is 0 because inf is a value that was computed, not one that is lacking.
        EXPECT_NE(table.find("\t1.500000\n0.050000\t0.300000\tinf\n0.050000\t0.300000\t1.500000\n"),
                  std::string::npos);
    }
}

// Only a word on the first line after the header is said to be a second
// header line: not one in a later row, nor one after a first row's index.
TEST(Enhance, OnlyTheLineAfterTheHeaderIsTakenForASecondHeader) {
    // The word stands, in turn, on the line after the header, at the start of row 2, and as the
    // second field of a row whose index +1 is alone on its line. In the last case it begins a line
    // as well, but a number is expected there and not an index.
    const std::pair<std::string, std::string> cases[] = {
        {"Case Qabs\nindex 0 0 2 0 0\n1 0 0 2 0 0\n",
         "z_Output_pure_units.txt:2:1: expected an integer, found 'index': only one header line "
         "is skipped, and this one is read as a row: delete the other header lines"},
        {"Case Qabs\n1 0 0 2 0 0\nword 0 0 2 0 0\n",
         "z_Output_pure_units.txt:3:1: expected an integer, found 'word'"},
        {"Case Qabs\n+1\nword 0 0 2 0 0\n",
         "z_Output_pure_units.txt:3:1: expected a number, found 'word'"},
    };
    for (const auto& [pure, said] : cases) {
        SCOPED_TRACE(pure);
        Folder f;
        // Two records are counted and the result table holds two good rows, so the one message can
        // come from the pure table alone.
        f.write("N.txt", "2\n");
        f.write("datos.txt", "1 2 0.05 4 5 6 7 0.3 9 10\n1 2 0.06 4 5 6 7 0.4 9 10\n");
        f.write("z_Output_units.txt", "Case Qabs\n1 0 0 2.5 0 0\n2 0 0 3.0 0 0\n");
        f.write("z_Output_pure_units.txt", pure);
        Ran r = f.run("enhance10");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "enhance10: " + said + "\n");
    }
}

// A number too many at the end of one line among hundreds: the next record
// or row begins inside that line, though its second field begins the next
// line; it is said, and the records after it take the shifted fields.
TEST(Enhance, ARecordThatBeginsInsideALineAmongManyIsSaid) {
    const int n = 300;
    for (bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows" : "records");
        std::string params, results, pure;
        for (int i = 1; i <= n; ++i) {
            std::string k = std::to_string(i), extra = i == 150 ? " 7" : "";
            params += "1 2 0.05 4 5 6 0.3 8 9" + (rows ? "" : extra) + "\n";
            results += k + " 0 0 3 0 0" + (rows ? extra : "") + "\n";
            pure += k + " 0 0 2 0 0\n";
        }
        Folder f;
        write_workflow(f, n, params, results, pure);
        Ran r = f.run("enhance9");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err,
                  rows ? "enhance9: z_Output.txt:150:1: warning: line 150 holds 7 numbers, the "
                         "lines before it 6: a number is probably extra there, so row 151 begins "
                         "inside line 150\n"
                       : "enhance9: datos.txt:150:1: warning: line 150 holds 10 numbers, the lines "
                         "before it 9: a number is probably extra there, so record 151 begins "
                         "inside line 150\n"
                         "enhance9: datos.txt:300:22: warning: more records follow the 300 that "
                         "N.txt counts: N.txt is probably older than datos.txt; run tally9 to "
                         "count the records\n");
        std::string table = f.output("zz_abs_enh.txt");
        EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), n + 1);
        if (!rows) {
            EXPECT_NE(table.find("\n0.050000\t0.300000\t1.500000\n2.000000\t6.000000\t1.500000\n"),
                      std::string::npos);
        }
    }
}

// Problems here and there among hundreds of rows that are read together:
// each said as where it is read on its own.
TEST(Enhance, SaysWhatItFindsAmongRowsReadTogether) {
    const int n = 300;
    std::string params, results, pure;
    // One oddity to a place: pure row 5 has a number too many, record 100 a tiny rcore, result row
    // 150 the index .5, records 200 and 250 a tiny fcoat, and pure row 280 holds -NaN. Between
    // them lie plain rows enough to be read together.
    for (int i = 1; i <= n; ++i) {
        std::string k = std::to_string(i);
        params += "1 2 ";
        params += i == 100 ? "0.00000005" : "0.05";
        params += " 4 5 6 ";
        // 0.00000004 prints as 0.000000. It comes twice, and the second, at record 250, must not
        // be said again.
        params += i == 200 || i == 250 ? "0.00000004" : "0.3";
        params += " 8 9\n";
        results += (i == 150 ? std::string(".5") : k) + " 0 0 3 0 0\n";
        pure += k + " 0 0 " + (i == 280 ? "-NaN" : "2") + " 0 0" + (i == 5 ? " 9" : "") + "\n";
    }
    const std::string w = "enhance9: ";
    for (const std::string& cores : one_core_and_all()) {
        SCOPED_TRACE(cores);
        Folder f;
        write_workflow(f, n, params, results, pure);
        Ran r = f.run("enhance9", "", cores);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  w +
                      "z_Output_pure.txt:5:1: warning: line 5 holds 7 numbers, the lines before it "
                      "6: a number is probably extra there, so row 6 begins inside line 5\n" +
                      w +
                      "datos.txt:100:5: warning: rcore is 5e-08, which the table writes as "
                      "0.000000 with its six decimals, like every such value; write the column in "
                      "a larger unit\n" +
                      w + "z_Output.txt:150:1: expected an integer, found '.5'\n" + w +
                      "datos.txt:200:16: warning: fcoat is 4e-08, which the table writes as "
                      "0.000000 with its six decimals, like every such value; write the column in "
                      "a larger unit\n" +
                      w +
                      "z_Output_pure.txt:280:9: expected a number, found '-NaN': this row and "
                      "every later one are written as nan; the case's value must be a number: "
                      "check the calculation of that case\n");
    }
}

// A first record over six lines, one more whole line, and then a line a
// number short, among hundreds of records that are read together: the
// warning names that line, as where each record is read on its own.
TEST(Enhance, NamesTheShortLineAfterAFirstRecordOverSeveralLines) {
    const int n = 300;
    const std::string whole = "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9\n";
    std::string params = "0.1\n0.2\n0.3\n0.4\n0.5\n0.6 0.7 0.8 0.9\n" + whole;
    params += "0.1 0.2 0.6 0.7 0.8 0.9\n";
    std::string results, pure;
    for (int i = 1; i <= n; ++i) {
        params += whole;
        results += std::to_string(i) + " 0 0 3 0 0\n";
        pure += std::to_string(i) + " 0 0 2 0 0\n";
    }
    Folder f;
    write_workflow(f, n, params, results, pure);
    Ran r = f.run("enhance9");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "enhance9: datos.txt:8:1: warning: line 8 holds 6 numbers, the lines before "
                     "it 9: a number is probably missing there, so record 4 begins inside line 9\n"
                     "enhance9: datos.txt:306:13: warning: more records follow the 300 that "
                     "N.txt counts: N.txt is probably older than datos.txt; run tally9 to count "
                     "the records\n");
}

// Values that "%lf" writes with hundreds of digits, in every record: a block
// of rows holds fewer of them, and ends early; every row is written whole.
TEST(Enhance, WritesRowsOfLongValuesWhole) {
    const int n = 3000;
    std::string params, results, pure, table = header;
    for (int i = 1; i <= n; ++i) {
        // The exponents run from 284 to 300, so rcore has between 285 and 301 digits before its
        // point, and in odd rows fcoat has another 201. The lengths vary, so blocks do not fill up
        // at the same number of rows each time.
        std::string rcore = std::to_string(i % 9 + 1) + "e" + std::to_string(300 - i % 17);
        std::string fcoat = i % 2 ? "-1.5e200" : "0.25";
        params += "1 2 " + rcore + " 4 5 6 " + fcoat + " 8 9\n";
        results += std::to_string(i) + " 0 0 3 0 0\n";
        pure += std::to_string(i) + " 0 0 2 0 0\n";
        // strtod reads the same text that went into datos.txt, so the expected digits are those of
        // the same double.
        table += lf(std::strtod(rcore.c_str(), nullptr)) + "\t" +
                 lf(std::strtod(fcoat.c_str(), nullptr)) + "\t1.500000\n";
    }
    for (const std::string& cores : one_core_and_all()) {
        SCOPED_TRACE(cores);
        Folder f;
        write_workflow(f, n, params, results, pure);
        Ran r = f.run("enhance9", "", cores);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(f.output("zz_abs_enh.txt"), table);
    }
}

// A case repeated in both tables, among hundreds of rows read together:
// each table's row out of its place is said.
TEST(Enhance, SaysARowOutOfItsPlaceAmongRowsReadTogether) {
    const int n = 300;
    std::string params, results, pure;
    for (int i = 1; i <= n; ++i) {
        // Row 150 repeats the index 149 in both tables, and row 151 has 151 again. The tables
        // agree with each other at each row, so no third warning may say that their indexes part.
        std::string k = std::to_string(i == 150 ? 149 : i);
        params += "1 2 0.05 4 5 6 0.3 8 9\n";
        results += k + " 0 0 3 0 0\n";
        pure += k + " 0 0 2 0 0\n";
    }
    Folder f;
    write_workflow(f, n, params, results, pure);
    Ran r = f.run("enhance9");
    EXPECT_EQ(r.status, 0);
    const std::string out_of_place =
        ":150:1: warning: row 150 has the index 149 where 150 was expected: case 149 is written "
        "again at row 150, so each row is still taken for the case of its place, row 150 for "
        "record 150 of datos.txt; delete the repeated rows\n";
    EXPECT_EQ(r.err, "enhance9: z_Output_pure.txt" + out_of_place + "enhance9: z_Output.txt" +
                         out_of_place);
}

// Indexes that part at the second row, the first that rows read together
// take: the warning places both rows.
TEST(Enhance, PlacesIndexesThatPartAtTheFirstRowReadTogether) {
    const int n = 40;
    std::string params, results, pure;
    char row[128];
    for (int i = 1; i <= n; ++i) {
        params += "1 2 0.05 4 5 6 0.3 8 9\n";
        // The result table has the indexes 1, 3, 2, 4 and on, where two rows have changed places;
        // the pure table has 1, 1, 3, 4 and on, where 1 stands in place of 2. So the first is said
        // to be out of order and the second to repeat a case.
        std::snprintf(row, sizeof row, "%d %.10e %.10e %.10e %.10e %.10e\n",
                      i == 2   ? 3
                      : i == 3 ? 2
                               : i,
                      1.0, 1.0, 3.0, 1.0, 1.0);
        results += row;
        std::snprintf(row, sizeof row, "%d %.10e %.10e %.10e %.10e %.10e\n", i == 2 ? 1 : i, 1.0,
                      1.0, 2.0, 1.0, 1.0);
        pure += row;
    }
    Folder f;
    write_workflow(f, n, params, results, pure);
    Ran r = f.run("enhance9");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "enhance9: z_Output_pure.txt:2:1: warning: row 2 has the index 1 where 2 was "
                     "expected: case 1 is written again at row 2, so each row is still taken for "
                     "the case of its place, row 2 for record 2 of datos.txt; delete the repeated "
                     "rows\n"
                     "enhance9: z_Output.txt:2:1: warning: row 2 has the index 3 where 2 was "
                     "expected: the rows are not in the order of their cases, and each row is "
                     "still taken for the case of its place, row 2 for record 2 of datos.txt; sort "
                     "the rows by their index, the first column\n"
                     "enhance9: z_Output.txt:2:1: warning: the index 3 differs from the index 1 "
                     "at z_Output_pure.txt:2:1: the two tables hold their cases in different "
                     "orders, and from here on each enhancement divides two different cases; sort "
                     "both by their index\n");
}

// Rows as real runs write them: each result table's order is told from its
// own indexes, whatever its first, and said once, naming the table, the
// first row concerned and what to do; --strict counts each warning.
TEST(Enhance, SaysWhatHappenedToEachTablesOrder) {
    // Both lists hold the same twelve indexes. workers begins with 2 and 8: a table is expected to
    // go on from its own first index, so the messages say 8 where 3 was expected, not where 2 was.
    const std::vector<long long> in_order = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<long long> workers = {2, 8, 11, 1, 7, 12, 5, 6, 3, 9, 10, 4};
    // value goes into the fourth field, the one that is divided. The good rows all give 3 / 2, so
    // the table could not show a wrong order, and just the messages and the status are compared.
    auto rows = [](const std::vector<long long>& indexes, int value) {
        std::string text;
        for (long long i : indexes)
            text += std::to_string(i) + " 0 0 " + std::to_string(value) + " 0 0\n";
        return text;
    };
    // The end of the message for a table out of order, from behind the expected index on. It
    // serves both tables, as the order breaks at row 2 in each.
    const std::string w = "enhance9: ", shuffled =
                                            " was expected: the rows are not in the order of "
                                            "their cases, and each row is still taken for "
                                            "the case of its place, row 2 for record 2 of "
                                            "datos.txt; sort the rows by their index, the "
                                            "first column\n";
    // Where both tables have the workers' order they agree row by row, so each gets its own
    // warning but none says that they part. Indexes from 101 on are clean, as they rise by one
    // from their first. In the last case row 13 has the first row's index again, and that tells a
    // second run from a last row written twice.
    struct Case {
        const char* what;
        std::string pure, result, err;
    } cases[] = {
        {"both tables as parallel workers write them", rows(workers, 2), rows(workers, 3),
         w + "z_Output_pure.txt:2:1: warning: row 2 has the index 8 where 3" + shuffled + w +
             "z_Output.txt:2:1: warning: row 2 has the index 8 where 3" + shuffled},
        {"a separate parallel loop for the bare cores", rows(workers, 2), rows(in_order, 3),
         w + "z_Output_pure.txt:2:1: warning: row 2 has the index 8 where 3" + shuffled},
        {"cases numbered from 101",
         rows({101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112}, 2), rows(in_order, 3),
         ""},
        // A row after the N-th that does not start the indexes again tells no order.
        {"the last row written twice", rows(in_order, 2), rows(in_order, 3) + rows({12}, 3),
         w + "z_Output.txt:13:1: warning: more rows follow the 12 that N.txt counts: check that "
             "the table holds the rows of this study alone\n"},
        // A row spoiled by a failed case is a row: no case is said to be missing.
        {"parallel workers and a failed case", rows(workers, 2),
         rows({2, 8, 11, 1, 7}, 3) + "12 0 0 NaN 0 0\n" + rows({5, 6, 3, 9, 10, 4}, 3),
         w +
             "z_Output.txt:6:8: expected a number, found 'NaN': this row is written as nan, and "
             "the "
             "rows after it are read from the next line; the case's value must be a number: "
             "check the calculation of that case\n" +
             w + "z_Output_pure.txt:2:1: warning: row 2 has the index 8 where 3" + shuffled + w +
             "z_Output.txt:2:1: warning: row 2 has the index 8 where 3" + shuffled},
        {"a second run after the first", rows(in_order, 2), rows(in_order, 3) + rows(in_order, 3),
         w + "z_Output.txt:13:1: warning: row 13, after the 12 that N.txt counts, has the index 1 "
             "again, as the first row does: the file probably holds two runs of the calculation, "
             "the later added after the earlier (as Fortran's position='append' does), and the "
             "table is made of the earlier; if the later is the one meant, delete the first 12 "
             "rows\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string params;
        for (int i = 1; i <= 12; ++i) params += "1 2 0.05 4 5 6 0.3 8 9\n";
        Folder f;
        // write_workflow takes the results before the pure table, while Case lists the pure table
        // first.
        write_workflow(f, 12, params, c.result, c.pure);
        Ran r = f.run("enhance9", "--strict");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    }
}

// A line that holds no row (a comment, a header written again by cat)
// takes no row's place: the table stops there, as the rows after it would
// be those of other cases.
TEST(Enhance, ALineThatIsNoRowStopsTheTable) {
    const std::string w = "enhance9: ";
    // Each pair is a line to set between rows 2 and 3, and the message for it. The # brings a hint
    // of its own; the repeated header brings none about header lines, as it is not on the line
    // after a skipped header.
    const std::pair<std::string, std::string> cases[] = {
        {"# restarted after a checkpoint\n",
         "z_Output.txt:3:1: expected an integer, found '#': the files hold no comments: delete "
         "the comment"},
        {"index Cext Csca Cabs g Cback\n", "z_Output.txt:3:1: expected an integer, found 'index'"},
    };
    for (const auto& [line, said] : cases) {
        SCOPED_TRACE(line);
        Folder f;
        three_cases(f);
        // The row of case 3 is whole and comes right after the line, and still its enhancement
        // must be nan.
        f.write("z_Output.txt", "1 0 0 2.5 0 0\n2 0 0 3.0 0 0\n" + line + "3 0 0 4.0 0 0\n");
        Ran r = f.run("enhance9");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, w + said + "\n");
        EXPECT_EQ(f.output("zz_abs_enh.txt"),
                  header + "0.050000\t0.300000\t1.250000\n0.060000\t0.400000\t1.500000\n"
                           "0.070000\t0.500000\tnan\n");
    }
}

// A failed case spoils its own row alone where every row lies on a line of
// its own: the first is said, the rows after it are read from the next line,
// and how many were spoiled is said at the end. Where rows run over lines,
// the table stops there, as it must.
TEST(Enhance, AFailedCaseSpoilsItsOwnRowAlone) {
    std::string params, pure, results, table = header;
    for (int i = 1; i <= 200; ++i) {
        params += "1 2 0.05 4 5 6 0.3 8 9\n";
        const std::string k = std::to_string(i);
        // Two pure rows fail, 1 and 150, and one result row, 120. Row 1 is among them, so the
        // table must be able to go on even where no whole row came before the failure.
        pure += k + " 0 0 " + (i == 1 || i == 150 ? "NaN" : "2") + " 0 0\n";
        // Fortran's asterisks, where the index outgrows its format.
        results += (i == 120 ? std::string("***") : k) + " 0 0 3 0 0\n";
        table += "0.050000\t0.300000\t" +
                 std::string(i == 1 || i == 120 || i == 150 ? "nan" : "1.500000") + "\n";
    }
    for (const std::string& cores : one_core_and_all()) {
        SCOPED_TRACE(cores);
        Folder f;
        write_workflow(f, 200, params, results, pure);
        Ran r = f.run("enhance9", "", cores);
        EXPECT_EQ(r.status, 1);
        // Each file's first failure is said with its place. The pure table's second, at row 150,
        // is not placed but counted in the closing message; z_Output.txt has a single failure and
        // so no such count.
        EXPECT_EQ(r.err, "enhance9: z_Output_pure.txt:1:7: expected a number, found 'NaN': this "
                         "row is written as nan, and the rows after it are read from the next "
                         "line; the case's value must be a number: check the calculation of that "
                         "case\n"
                         "enhance9: z_Output.txt:120:1: expected an integer, found '***': "
                         "Fortran writes asterisks where a number is too wide for its format: "
                         "widen the format, as I0 or a wider I, F or E field: this row is written "
                         "as nan, and the rows after it are read from the next line\n"
                         "enhance9: z_Output_pure.txt: 2 rows in all are written as nan, each "
                         "stopped at a text that is no number; check the calculation of those "
                         "cases\n");
        EXPECT_EQ(f.output("zz_abs_enh.txt"), table);
    }
    // Rows that run over two lines: the table stops at the text.
    Folder f;
    write_workflow(f, 3, "1 2 0.05 4 5 6 0.3 8 9\n1 2 0.06 4 5 6 0.4 8 9\n1 2 0.07 4 5 6 0.5 8 9\n",
                   "1 0 0\n2.5 0 0\n2 0 0\nNaN 0 0\n3 0 0\n4.0 0 0\n",
                   "1 0 0 2 0 0\n2 0 0 2 0 0\n3 0 0 2 0 0\n");
    Ran r = f.run("enhance9");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "enhance9: z_Output.txt:4:1: expected a number, found 'NaN': this row and "
                     "every later one are written as nan; the case's value must be a number: "
                     "check the calculation of that case\n");
    // Row 3 is nan although its 4.0 is in the file; row 1, read before the failure, keeps 2.5 /
    // 2.0 = 1.25.
    EXPECT_EQ(f.output("zz_abs_enh.txt"), header + "0.050000\t0.300000\t1.250000\n"
                                                   "0.060000\t0.400000\tnan\n"
                                                   "0.070000\t0.500000\tnan\n");
}
