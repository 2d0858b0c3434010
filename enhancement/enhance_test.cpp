#include "folder.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

const std::string header = "rcore\tfcoat\tAbsorption_enhancement\n";

// As "%lf" of the C library writes it; a NaN as the GNU C library writes it,
// with its sign.
std::string lf(double x) {
    if (std::isnan(x)) return std::signbit(x) ? "-nan" : "nan";
    char text[400];
    std::snprintf(text, sizeof text, "%lf", x);
    return text;
}

// Three cases of width 9 whose enhancements are 1.25, 1.5 and 2.
void three_cases(const Folder& f) {
    f.write("N.txt", "3\n");
    f.write("datos.txt", "1 2 0.05 4 5 6 0.3 8 9\n"
                         "1 2 0.06 4 5 6 0.4 8 9\n"
                         "1 2 0.07 4 5 6 0.5 8 9\n");
    f.write("z_Output.txt", "1\t0\t0\t2.5\t0\t0\n2\t0\t0\t3.0\t0\t0\n3\t0\t0\t4.0\t0\t0\n");
    f.write("z_Output_pure.txt", "1\t0\t0\t2.0\t0\t0\n2\t0\t0\t2.0\t0\t0\n3\t0\t0\t2.0\t0\t0\n");
}

const std::string three_rows = header + "0.050000\t0.300000\t1.250000\n"
                                        "0.060000\t0.400000\t1.500000\n"
                                        "0.070000\t0.500000\t2.000000\n";

} // namespace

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
    EXPECT_EQ(f.files(), 5u);
}

TEST(Enhance, Width10SkipsOneHeaderLineOfAnyLength) {
    Folder f;
    f.write("N.txt", "2\n");
    f.write("datos.txt", "1 2 0.05 4 5 6 7 0.3 9 10\n1 2 0.06 4 5 6 7 0.4 9 10\n");
    // A header longer than any line store, and an empty one.
    f.write("z_Output_units.txt", std::string(300, 'h') + "\r\n1 0 0 2.5 0 0\n2 0 0 3.0 0 0\n");
    f.write("z_Output_pure_units.txt", "\n1 0 0 2.0 0 0\n2 0 0 2.0 0 0\n");
    Ran r = f.run("enhance10");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(f.output("zz_abs_enh.txt"),
              header + "0.050000\t0.300000\t1.250000\n0.060000\t0.400000\t1.500000\n");

    // A file whose first line is a data row loses that row.
    f.write("z_Output_pure_units.txt", "1 0 0 4.0 0 0\n1 0 0 2.0 0 0\n2 0 0 2.0 0 0\n");
    f.write("N.txt", "1\n");
    EXPECT_EQ(f.run("enhance10").status, 0);
    EXPECT_EQ(f.output("zz_abs_enh.txt"), header + "0.050000\t0.300000\t1.250000\n");
}

// A count of 0 is a count; none, or a negative one, is warned about.
TEST(Enhance, CountOfNoRowsGivesTheHeaderAlone) {
    const std::string hint =
        ": the table has only its header line; run tally9 to count the records\n";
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

// "1.0" as the first field is the integer 1 and the real .0: this row and
// every later one shift by a field.
TEST(Enhance, AnIntegerWithADecimalPointShiftsTheFields) {
    Folder f;
    three_cases(f);
    f.write("N.txt", "2\n");
    f.write("z_Output.txt", "1.0\t0.1\t0.2\t2.5\t0.3\t0.4\n2\t0.1\t0.2\t5.0\t0.3\t0.4\n");
    f.write("z_Output_pure.txt", "1 0 0 0.1 0 0\n2 0 0 0.1 0 0\n");
    Ran r = f.run("enhance9");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(f.output("zz_abs_enh.txt"),
              header + "0.050000\t0.300000\t2.000000\n0.060000\t0.400000\t1.000000\n");
}

TEST(Enhance, WritesValuesAsPrintfDoes) {
    Folder f;
    volatile double zero = 0.0;
    f.write("N.txt", "5\n");
    f.write("datos.txt", "0 0 -1e-9 0 0 0 0.0000005 0 0\n"
                         "0 0 1e300 0 0 0 -0.0078125 0 0\n"
                         "0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n");
    f.write("z_Output.txt",
            "1 0 0 1 0 0\n2 0 0 1e300 0 0\n3 0 0 2 0 0\n4 0 0 -2 0 0\n5 0 0 0 0 0\n");
    f.write("z_Output_pure.txt",
            "1 0 0 3 0 0\n2 0 0 1e-10 0 0\n3 0 0 0 0 0\n4 0 0 0 0 0\n5 0 0 0 0 0\n");
    Ran r = f.run("enhance9");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(f.output("zz_abs_enh.txt"),
              header + lf(-1e-9) + "\t" + lf(0.0000005) + "\t" + lf(1.0 / 3) + "\n" + lf(1e300) +
                  "\t" + lf(-0.0078125) + "\t" + lf(1e300 / 1e-10) + "\n" + lf(0) + "\t" + lf(0) +
                  "\t" + lf(2 / zero) + "\n" + lf(0) + "\t" + lf(0) + "\t" + lf(-2 / zero) + "\n" +
                  lf(0) + "\t" + lf(0) + "\t" + lf(zero / zero) + "\n");
}

TEST(Enhance, ReplacesAnExistingTableKeepingItsPermissions) {
    namespace fs = std::filesystem;
    Folder f;
    three_cases(f);
    f.write("zz_abs_enh.txt", std::string(10000, 'x'));
    const fs::perms perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(f.path("zz_abs_enh.txt"), perms);
    EXPECT_EQ(f.run("enhance9").status, 0);
    EXPECT_EQ(f.output("zz_abs_enh.txt"), three_rows);
#ifndef _WIN32 // where a file has no more than a read-only flag
    EXPECT_EQ(fs::status(f.path("zz_abs_enh.txt")).permissions(), perms);
#endif
    EXPECT_EQ(f.files(), 5u);
}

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
    f.write("N.txt", std::to_string(n) + "\n");
    f.write("datos.txt", params);
    f.write("z_Output.txt", results);
    f.write("z_Output_pure.txt", pure);
    EXPECT_EQ(f.run("enhance9").status, 0);
    EXPECT_EQ(f.output("zz_abs_enh.txt"), expected);
}

TEST(Enhance, AnInputThatCannotBeOpenedLeavesTheOldTable) {
    for (const char* name : {"z_Output_pure.txt", "z_Output.txt", "N.txt", "datos.txt"}) {
        SCOPED_TRACE(name);
        Folder f;
        three_cases(f);
        f.write("zz_abs_enh.txt", "old table\n");
        std::filesystem::remove(f.path(name));
        Ran r = f.run("enhance9");
        EXPECT_EQ(r.status, 1);
        std::string hint =
            name == std::string("N.txt") ? " (run tally9 first to count the records)" : "";
        EXPECT_EQ(r.err, std::string("enhance9: cannot open '") + name +
                             "': No such file or directory" + hint + "\n");
        EXPECT_EQ(f.read("zz_abs_enh.txt"), "old table\n");
        EXPECT_EQ(f.files(), 4u);
    }
}

TEST(Enhance, ACountBeyond32BitsIsAnError) {
    for (const char* count : {"2147483648\n", "-2147483649\n", "99999999999999999999999\n"}) {
        Folder f;
        three_cases(f);
        f.write("N.txt", count);
        Ran r = f.run("enhance9");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "enhance9: N.txt: the count does not fit a signed 32-bit integer\n");
        EXPECT_FALSE(f.exists("zz_abs_enh.txt"));
    }
}

// Each value of a record that is not whole is nan, and so is an enhancement
// without its values; each file's first problem is reported once.
TEST(Enhance, MissingValuesAreNanAndReported) {
    Folder f;
    three_cases(f);
    f.write("N.txt", "4\n");
    f.write("datos.txt", "1 2 0.05 4 5 6 0.3 8 9\n1 2 0.06 4 5\n");
    f.write("z_Output.txt", "1 0 0 2.5 0 0\n2 0 0 3.0 0 0\n3 0 0 abc 0 0\n4 0 0 1 0 0\n");
    Ran r = f.run("enhance9");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "enhance9: datos.txt: ended after 1 of 4 records\n"
                     "enhance9: z_Output.txt:3:7: expected a number, found 'abc'\n"
                     "enhance9: z_Output_pure.txt: ended after 3 of 4 rows\n");
    EXPECT_EQ(f.output("zz_abs_enh.txt"), header + "0.050000\t0.300000\t1.250000\n"
                                                   "nan\tnan\t1.500000\n"
                                                   "nan\tnan\tnan\n"
                                                   "nan\tnan\tnan\n");
}

TEST(Enhance, AWriteErrorLeavesTheOldTable) {
#ifdef _WIN32
    GTEST_SKIP() << "no file size limit to run under";
#endif
    Folder f;
    std::string params, results;
    for (int i = 0; i < 2000; ++i) {
        params += "1 2 0.05 4 5 6 0.3 8 9\n";
        results += "1 0 0 2.5 0 0\n";
    }
    f.write("N.txt", "2000\n");
    f.write("datos.txt", params);
    f.write("z_Output.txt", results);
    f.write("z_Output_pure.txt", results);
    f.write("zz_abs_enh.txt", "old table\n");
    // The table needs 56 kB; the limit is 4 kB.
    Ran r = f.run("enhance9", "", "ulimit -f 8 && trap '' XFSZ &&");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "enhance9: cannot write 'zz_abs_enh.txt': File too large\n");
    EXPECT_EQ(f.read("zz_abs_enh.txt"), "old table\n");
    EXPECT_EQ(f.files(), 5u);
}

TEST(Enhance, HelpAndVersionTouchNoFile) {
    Folder f;
    Ran help = f.run("enhance10", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("z_Output_pure_units.txt"), std::string::npos);
    Ran version = f.run("enhance9", "ignored --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("enhance9 ", 0), 0u);
    EXPECT_EQ(f.files(), 0u);
    // Other arguments are ignored.
    three_cases(f);
    EXPECT_EQ(f.run("enhance9", "-x whatever").status, 0);
    EXPECT_EQ(f.output("zz_abs_enh.txt"), three_rows);
}
