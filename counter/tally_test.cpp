#include "cases.hpp"

#include <random>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

// The separator follows the last number too: numbers(3) is "0.5 1.5 2.5 ". Callers that need a
// text ending in a digit cut it off.
std::string numbers(int n, const char* separator = " ") {
    std::string text;
    for (int i = 0; i < n; ++i) text += std::to_string(i) + ".5" + separator;
    return text;
}

// Each line starts again at 0.5, so with a width of 9 or 10 the second number of a line stands at
// column 5, the column that many expected warnings name.
std::string records(int n, int width, const char* line_end = "\n") {
    std::string text;
    for (int i = 0; i < n; ++i) text += numbers(width) + line_end;
    return text;
}

// Records of width reals as Fortran writes them with form='unformatted', in this machine's byte
// order: each record's length in bytes, in a marker of marker bytes, before and after it.
std::string unformatted(int records, int width, std::size_t marker) {
    const double reals[] = {0.55, 1.95, 0.02, 0.79, 1.55, 0.001, 0.05, 1.8, 1.0, 1e-6};
    const auto length = static_cast<std::uint64_t>(records * width) * sizeof(double);
    char bytes[8];
    if (marker == 4) {
        const auto small = static_cast<std::uint32_t>(length);
        std::memcpy(bytes, &small, 4);
    } else {
        std::memcpy(bytes, &length, 8);
    }
    std::string text(bytes, marker);
    for (int r = 0; r < records; ++r)
        text.append(reinterpret_cast<const char*>(reals),
                    sizeof(double) * static_cast<std::size_t>(width));
    return text + std::string(bytes, marker);
}

} // namespace

// The counts as the rules give them, and the warnings where the numbers do
// not fall into records as they probably should.
TEST(Tally, CountsGroupsOfWidthNumbers) {
    struct Case {
        std::string text;
        int count9, count10;
        std::string said9, said10;
    };
    const std::string inside = " begins inside line ";
    const std::string missing = ": a field is missing or extra before it\n";
    const std::string nothing = "datos.txt: warning: the file holds no number, so the count is 0: "
                                "check that it is the parameter table of the study\n";
    const std::string of9 = "datos.txt: warning: each line holds 9 numbers, which do not make "
                            "records of 10: the records are probably of 9 numbers, which tally9 "
                            "and enhance9 read\n";
    const std::string of10 = "datos.txt: warning: each line holds 10 numbers, which do not make "
                             "records of 9: the records are probably of 10 numbers, which tally10 "
                             "and enhance10 read\n";
    const Case cases[] = {
        {"", 0, 0, nothing, nothing},
        {" \r\n\t\n\n", 0, 0, nothing, nothing},
        // Lines of another width tell it, whether the numbers fill records of the tool's or not.
        {"\xef\xbb\xbf" + records(2, 9), 2, 2, "", of9},
        {records(3, 9) + numbers(9).substr(0, numbers(9).size() - 1), 4, 4, "", of9},
        {records(200, 9), 200, 180, "", of9},
        {"\n\n" + records(1, 10) + "\n\n\n" + records(2, 10) + "\n\n", 4, 3, of10, ""},
        {records(3, 9, "\r\n"), 3, 3, "", of9},
        // Records of 10 written 5 a line, of 9 written 3 a line; 7 a line fits neither.
        {records(6, 5), 4, 3,
         "datos.txt: warning: each line holds 5 numbers, which do not make records of 9: the "
         "records are probably of 10 numbers, which tally10 and enhance10 read\n",
         ""},
        {records(6, 3), 2, 2, "",
         "datos.txt: warning: each line holds 3 numbers, which do not make records of 10: the "
         "records are probably of 9 numbers, which tally9 and enhance9 read\n"},
        {records(20, 7), 16, 14,
         "datos.txt: warning: each line holds 7 numbers, which do not make records of 9, and "
         "these tools read records of 9 or 10 numbers: check that each case's record holds all "
         "its parameters\n",
         "datos.txt: warning: each line holds 7 numbers, which do not make records of 10, and "
         "these tools read records of 9 or 10 numbers: check that each case's record holds all "
         "its parameters\n"},
        // pandas' row numbers before records of 10: the column and the width both named.
        {[] {
             std::string text;
             for (int i = 0; i < 20; ++i) text += std::to_string(i) + " " + numbers(10) + "\n";
             return text;
         }(),
         25, 22,
         "datos.txt: warning: each line holds 11 numbers, which do not make records of 9: the "
         "first counts the lines, so that column is probably row numbers, as pandas writes them "
         "unless told index=False, and the 10 after it records of 10, which tally10 and "
         "enhance10 read; delete that column\n",
         "datos.txt: warning: each line holds 11 numbers, the first of which counts the lines: "
         "that column is probably row numbers, as pandas writes them unless told index=False; "
         "delete that column\n"},
        // Several records to a line, alike: written so on purpose.
        {records(4, 18), 8, 8, "",
         "datos.txt: warning: each line holds 18 numbers, which do not make records of 10: the "
         "records are probably of 9 numbers, which tally9 and enhance9 read\n"},
        {numbers(25), 3, 3,
         "datos.txt: warning: 25 numbers do not fill records of 9: the last of the 3 records "
         "counted has only 7; a number is probably missing or extra\n",
         "datos.txt: warning: 25 numbers do not fill records of 10: the last of the 3 records "
         "counted has only 5; a number is probably missing or extra\n"},
        // One number a line: every record begins a line.
        {numbers(90, "\n"), 10, 9, "", ""},
        // A record over two lines, and two records on one line.
        {numbers(5) + "\n" + numbers(5) + "\n" + numbers(20) + "\n", 4, 3,
         "datos.txt:2:17: warning: record 2" + inside + "2" + missing +
             "datos.txt: warning: 30 numbers do not fill records of 9: the last of the 4 "
             "records counted has only 3; they fill 3 records of 10, so tally10 and enhance10 "
             "may be meant\n",
         "datos.txt:3:41: warning: record 3" + inside + "3" + missing},
    };
    for (const Case& c : cases) {
        for (int width : {9, 10}) {
            SCOPED_TRACE(testing::Message() << "width " << width << ": '" << c.text << "'");
            Folder f;
            f.write("datos.txt", c.text);
            std::string tool = "tally" + std::to_string(width);
            Ran r = f.run(tool);
            EXPECT_EQ(r.status, 0);
            std::string said = width == 9 ? c.said9 : c.said10, expected;
            for (std::size_t at = 0; at < said.size();) {
                std::size_t end = said.find('\n', at) + 1;
                expected += tool + ": " + said.substr(at, end - at);
                at = end;
            }
            EXPECT_EQ(r.out + r.err, expected);
            EXPECT_EQ(f.output("N.txt"), std::to_string(width == 9 ? c.count9 : c.count10) + "\n");
        }
    }
}

// In a table written one record per line, the warning names the line that
// holds a number too few or too many, where the lines before it tell.
TEST(Tally, NamesTheLineWithANumberMissingOrExtra) {
    const std::string lines = "tally9: datos.txt:";
    const std::string big = records(20000, 9);
    // Records of 9 as Fortran's format (5E15.7) writes them, over two lines each, with records
    // from 17 on written after one of 5 (or 4) lines of their own: 0.8334841E-153 without its E.
    const std::string five =
        "  0.5500000E+00  0.1950000E+01  0.2000000E-01  0.7900000E+00  0.1550000E+01\n";
    const std::string four = "  0.1000000E-02  0.5000000E-01  0.1800000E+01  0.1000000E+01\n";
    auto wrapped = [&](const std::string& first, const std::string& second) {
        std::string text;
        for (int i = 0; i < 16; ++i) text += five + four;
        text += first + second;
        for (int i = 0; i < 3; ++i) text += five + four;
        return text;
    };
    const std::string glued_there =
        " is probably one number, which Fortran writes without the E of its three-digit "
        "exponent: write it with its E, as 0.8334841E-153, by an E or ES format with an exponent "
        "width (Ew.dEe)\n";
    const std::string left_over = "tally9: datos.txt: warning: 181 numbers do not fill records "
                                  "of 9: the last of the 21 records counted has only 1; a number "
                                  "is probably missing or extra\n";
    struct Case {
        std::string text, said;
    };
    const Case cases[] = {
        {records(3, 9) + numbers(8) + "\n" + records(2, 9),
         lines +
             "4:1: warning: line 4 holds 8 numbers, the lines before it 9: a number is "
             "probably missing there, so record 5 begins inside line 5\n" +
             "tally9: datos.txt: warning: 53 numbers do not fill records of 9: the last of the 6 "
             "records counted has only 8; a number is probably missing or extra\n"},
        {records(3, 9, "\r\n") + "\r\n  " + numbers(10) + "\r\n" + records(2, 9, "\r\n"),
         lines +
             "5:3: warning: line 5 holds 10 numbers, the lines before it 9: a number is "
             "probably extra there, so record 5 begins inside line 5\n" +
             "tally9: datos.txt: warning: 55 numbers do not fill records of 9: the last of the 7 "
             "records counted has only 1; a number is probably missing or extra\n"},
        // Across the blocks in which the file is read.
        {big + numbers(8) + "\n" + records(2, 9),
         lines +
             "20001:1: warning: line 20001 holds 8 numbers, the lines before it 9: a number "
             "is probably missing there, so record 20002 begins inside line 20002\n" +
             "tally9: datos.txt: warning: 180026 numbers do not fill records of 9: the last of "
             "the 20003 records counted has only 8; a number is probably missing or extra\n"},
        // Fortran's numbers with a three- or two-digit exponent and no E,
        // on the last line without its line end too; with four digits, or
        // without a point, it is no such number.
        {records(1, 9) + numbers(8) + "0.1000000-119\n" + records(1, 9),
         lines +
             "2:1: warning: line 2 holds 10 numbers, the lines before it 9: a number is "
             "probably extra there, so record 3 begins inside line 2; '0.1000000-119' there "
             "is probably one number, which Fortran writes without the E of its three-digit "
             "exponent: write it with its E, as 0.1000000E-119, by an E or ES format with an "
             "exponent width (Ew.dEe)\n" +
             "tally9: datos.txt: warning: 28 numbers do not fill records of 9: the last of the 4 "
             "records counted has only 1; a number is probably missing or extra\n"},
        {records(1, 9) + numbers(8) + "-.5000000+99",
         lines +
             "2:1: warning: line 2 holds 10 numbers, the lines before it 9: a number is "
             "probably extra there, so record 3 begins inside line 2; '-.5000000+99' there "
             "is probably one number, which Fortran writes without the E of its three-digit "
             "exponent: write it with its E, as -.5000000E+99, by an E or ES format with an "
             "exponent width (Ew.dEe)\n" +
             "tally9: datos.txt: warning: 19 numbers do not fill records of 9: the last of the 3 "
             "records counted has only 1; a number is probably missing or extra\n"},
        // As long as the warning keeps, and one byte longer.
        {records(1, 9) + numbers(8) + "0.12345678901234567890123456-119\n" + records(1, 9),
         lines +
             "2:1: warning: line 2 holds 10 numbers, the lines before it 9: a number is "
             "probably extra there, so record 3 begins inside line 2; "
             "'0.12345678901234567890123456-119' there is probably one number, which Fortran "
             "writes without the E of its three-digit exponent: write it with its E, as "
             "0.12345678901234567890123456E-119, by an E or ES format with an exponent width "
             "(Ew.dEe)\n" +
             "tally9: datos.txt: warning: 28 numbers do not fill records of 9: the last of the 4 "
             "records counted has only 1; a number is probably missing or extra\n"},
        {records(1, 9) + numbers(8) + "0.123456789012345678901234567-119\n" + records(1, 9),
         lines +
             "2:1: warning: line 2 holds 10 numbers, the lines before it 9: a number is "
             "probably extra there, so record 3 begins inside line 2\n" +
             "tally9: datos.txt: warning: 28 numbers do not fill records of 9: the last of the 4 "
             "records counted has only 1; a number is probably missing or extra\n"},
        {records(1, 9) + numbers(8) + "0.5-1234\n" + records(1, 9),
         lines +
             "2:1: warning: line 2 holds 10 numbers, the lines before it 9: a number is "
             "probably extra there, so record 3 begins inside line 2\n" +
             "tally9: datos.txt: warning: 28 numbers do not fill records of 9: the last of the 4 "
             "records counted has only 1; a number is probably missing or extra\n"},
        {records(1, 9) + numbers(8) + "5-12\n" + records(1, 9),
         lines +
             "2:1: warning: line 2 holds 10 numbers, the lines before it 9: a number is "
             "probably extra there, so record 3 begins inside line 2\n" +
             "tally9: datos.txt: warning: 28 numbers do not fill records of 9: the last of the 4 "
             "records counted has only 1; a number is probably missing or extra\n"},
        // Records wrapped over lines: the glued number among the last record's fields, or
        // split between it and the record that begins inside a line.
        {wrapped("  0.5500000E+00  0.1950000E+01  0.8334841-153  0.7900000E+00  0.1550000E+01\n",
                 four),
         lines +
             "33:33: warning: record 18 begins inside line 34, as a number too many came "
             "before it: '0.8334841-153' here" +
             glued_there + left_over},
        {wrapped(five, "  0.1000000E-02  0.5000000E-01  0.1800000E+01  0.8334841-153\n"),
         lines +
             "34:48: warning: record 18 begins inside line 34, as a number too many came "
             "before it: '0.8334841-153' here" +
             glued_there + left_over},
        // Wrapped, a number missing: nothing to name.
        {wrapped(five, "  0.1000000E-02  0.5000000E-01  0.1800000E+01\n"),
         lines +
             "35:18: warning: record 18 begins inside line 35: a field is missing or extra "
             "before it\n" +
             "tally9: datos.txt: warning: 179 numbers do not fill records of 9: the last of the "
             "20 records counted has only 8; a number is probably missing or extra\n"},
        // Only one record before: no line before it to compare with.
        {numbers(8) + "\n" + records(2, 9),
         lines +
             "2:5: warning: record 2 begins inside line 2: a field is missing or extra "
             "before it\n" +
             "tally9: datos.txt: warning: 26 numbers do not fill records of 9: the last of the 3 "
             "records counted has only 8; a number is probably missing or extra\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        Folder f;
        f.write("datos.txt", c.text);
        Ran r = f.run("tally9");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.said);
    }
}

// In a table of one record to a line, thousands of lines long, one line a
// number short or long, anywhere: the warning names it, wherever the line
// falls among the regions and blocks in which the file is indexed.
TEST(Tally, NamesTheShiftedLineWhereverItFalls) {
    std::mt19937_64 random(31);
    for (int trial = 0; trial < 24; ++trial) {
        const int lines = 2000 + static_cast<int>(random() % 6000);
        const int at = 2 + static_cast<int>(random() % static_cast<std::uint64_t>(lines - 2));
        const bool longer = random() % 2 == 0;
        std::string text;
        for (int line = 1; line <= lines; ++line) {
            int fields = line == at ? (longer ? 10 : 8) : 9;
            for (int i = 0; i < fields; ++i) {
                text += std::to_string(random() % 1000);
                if (random() % 2) {
                    text += '.';
                    text += std::to_string(random() % 100000);
                }
                text += i + 1 < fields ? std::string(1 + random() % 2, ' ') : "\n";
            }
        }
        const std::int64_t numbers = 9 * std::int64_t{lines} + (longer ? 1 : -1);
        const std::int64_t count = (numbers + 8) / 9;
        const std::string k = std::to_string(at);
        // Built with += alone: GCC 12 warns of "text" + string where it inlines them.
        std::string said = "tally9: datos.txt:";
        said += k;
        said += ":1: warning: line ";
        said += k;
        said += longer ? " holds 10" : " holds 8";
        said += " numbers, the lines before it 9: a number is probably ";
        said += longer ? "extra" : "missing";
        said += " there, so record ";
        said += std::to_string(at + 1);
        said += " begins inside line ";
        said += std::to_string(longer ? at : at + 1);
        said += "\ntally9: datos.txt: warning: ";
        said += std::to_string(numbers);
        said += " numbers do not fill records of 9: the last of the ";
        said += std::to_string(count);
        said += " records counted has only ";
        said += longer ? "1; " : "8; ";
        if (numbers % 10 == 0) {
            said += "they fill ";
            said += std::to_string(numbers / 10);
            said += " records of 10, so tally10 and enhance10 may be meant\n";
        } else {
            said += "a number is probably missing or extra\n";
        }
        SCOPED_TRACE(testing::Message() << "line " << at << " of " << lines);
        Folder f;
        f.write("datos.txt", text);
        Ran r = f.run("tally9");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, said);
        EXPECT_EQ(f.output("N.txt"), std::to_string(count) + "\n");
    }
}

// A real written with a second point reads as two, wherever the second
// falls among the 64 bytes that the index checks at a time: one such text in
// a clean table of nine numbers to a line, moved a byte at a time.
TEST(Tally, ReadsASecondPointAsANewRealWhereverItFalls) {
    const std::string clean = "0.25 1.5 2 3.75 4 5.5 6 7 8\n";
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += clean;
    // A point after a point, and after an exponent.
    for (const char* two : {"1.5.5", "1e5.5"}) {
        for (std::size_t shift = 0; shift < 64; ++shift) {
            SCOPED_TRACE(testing::Message() << two << " " << shift);
            std::string text = "0.25 ";
            text += std::string(shift, ' ');
            text += lines.substr(5);
            text += two;
            text += " 2 3 4 5 6 7 8\n";
            text += lines;
            Folder f;
            f.write("datos.txt", text);
            Ran r = f.run("tally9");
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(f.output("N.txt"), "401\n");
        }
    }
}

// A table of several MiB, which two cores count in two halves at once,
// counts as one pass over it does.
TEST(Tally, CountsALargeTableAsOnePassDoes) {
    const int lines = 300000;
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += std::to_string(i);
        text += ".5 2 3 4 5 6 7 8 9\n";
    }
    ASSERT_GT(text.size(), std::size_t{4} << 20);
    for (const std::string& cores : one_core_and_all()) {
        SCOPED_TRACE(cores);
        Folder f;
        f.write("datos.txt", text);
        Ran r = f.run("tally9", "", cores);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(f.output("N.txt"), std::to_string(lines) + "\n");
    }
}

TEST(Tally, ReplacesAnExistingCount) {
    Folder f;
    f.write("datos.txt", records(3, 9));
    // The old count is longer than the new one, so a tool that wrote over it without cutting it
    // short would leave a tail behind.
    f.write("N.txt", "12345678\nmore\n");
    EXPECT_EQ(f.run("tally9").status, 0);
    EXPECT_EQ(f.output("N.txt"), "3\n");
    // Only the table and the count may be there: a working file left behind would make it three.
    EXPECT_EQ(f.files(), 2u);
}

TEST(Tally, StopsAtATextThatIsNoNumber) {
    struct Case {
        std::string text, said;
    };
    const Case cases[] = {
        {"rcore fcoat\n" + records(2, 9), "datos.txt:1:1: expected a number, found 'rcore': "
                                          "if line 1 holds column names, delete that line"},
        {"# r f\n" + records(2, 9), "datos.txt:1:1: expected a number, found '#': "
                                    "the files hold no comments: delete the comment"},
        {records(1, 9) + "1 2 3 # the second case\n",
         "datos.txt:2:7: expected a number, found '#': the files hold no comments: delete the "
         "comment"},
        // pandas' to_csv: a leading comma before the column names; an
        // indented header.
        {",rcore,fcoat\n" + records(2, 9),
         "datos.txt:1:1: expected a number, found ',rcore,fcoat': fields are separated by "
         "blanks or tabs, not commas: if line 1 holds column names, delete that line"},
        // A number after the separator: no column names.
        {",1,rcore\n", "datos.txt:1:1: expected a number, found ',1,rcore': fields are "
                       "separated by blanks or tabs, not commas"},
        {"   RCORE FCOAT\n" + records(2, 9), "datos.txt:1:4: expected a number, found 'RCORE': "
                                             "if line 1 holds column names, delete that line"},
        {"Inf " + records(1, 9), "datos.txt:1:1: expected a number, found 'Inf'"},
        {"Zcore\n", "datos.txt:1:1: expected a number, found 'Zcore': if line 1 holds column "
                    "names, delete that line"},
        {"Absorption enhancement\n",
         "datos.txt:1:1: expected a number, found 'Absorption': if line 1 holds column names, "
         "delete that line"},
        {"1.5D 2\n", "datos.txt:1:4: expected a number, found 'D'"},
        {"1.5D2 3\n", "datos.txt:1:4: expected a number, found 'D2': write the exponent with E, "
                      "as 1.5E2"},
        {"1 x\n", "datos.txt:1:3: expected a number, found 'x'"},
        {records(2, 9) + "1 2\t3,5 4\n",
         "datos.txt:3:6: expected a number, found ',5': write 3,5 with a decimal point, as 3.5"},
        // A comma between numbers of another kind is no decimal comma.
        {"1.5,2.5\n", "datos.txt:1:4: expected a number, found ',2.5': fields are separated by "
                      "blanks or tabs, not commas"},
        {"1.95,0.02,3,4\n", "datos.txt:1:5: expected a number, found ',0.02,3,4': fields are "
                            "separated by blanks or tabs, not commas"},
        // A European spreadsheet's: decimal commas, fields between semicolons.
        {"0,55;1,2;3\n", "datos.txt:1:2: expected a number, found ',55;1,2;3': write 0,55 with "
                         "a decimal point, as 0.55, and separate the fields with blanks or tabs, "
                         "not semicolons"},
        {"0.55;1.2;3\n", "datos.txt:1:5: expected a number, found ';1.2;3': fields are "
                         "separated by blanks or tabs, not semicolons"},
        // Fortran's D exponent.
        {"0.1000000D+01 2\n", "datos.txt:1:10: expected a number, found 'D+01': write the "
                              "exponent with E, as 0.1000000E+01"},
        {records(1, 9) + "nan", "datos.txt:2:1: expected a number, found 'nan'"},
        {"\xff\xfe" + std::string("1\0 \0", 4),
         "datos.txt:1:1: expected a number, found UTF-16 text: save the file as UTF-8 or plain "
         "text"},
        // A byte of one, or two that are no byte order mark.
        {"x", "datos.txt:1:1: expected a number, found 'x': if line 1 holds column names, delete "
              "that line"},
        {"5\xff", "datos.txt:1:2: expected a number, found '\\xff'"},
        {"\xfe"
         "5 6",
         "datos.txt:1:1: expected a number, found '\\xfe5'"},
        // UTF-32 with the byte order mark of either order.
        {std::string("\0\0\xfe\xff\0\0\0"
                     "1",
                     8),
         "datos.txt:1:1: expected a number, found UTF-32 text: save the file as UTF-8 or plain "
         "text"},
        {std::string("\xff\xfe\0\0"
                     "1\0\0\0",
                     8),
         "datos.txt:1:1: expected a number, found UTF-32 text: save the file as UTF-8 or plain "
         "text"},
        // Only the byte order mark, of either order.
        {"\xff\xfe", "datos.txt:1:1: expected a number, found UTF-16 text: save the file as "
                     "UTF-8 or plain text"},
        {"\xfe\xff", "datos.txt:1:1: expected a number, found UTF-16 text: save the file as "
                     "UTF-8 or plain text"},
        // Column names in quotes, as R and spreadsheets write them.
        {"\"rcore\" \"fcoat\"\n" + records(1, 9),
         "datos.txt:1:1: expected a number, found '\"rcore\"': if line 1 holds column names, "
         "delete that line"},
        {";\"rcore\";\"fcoat\"\n",
         "datos.txt:1:1: expected a number, found ';\"rcore\";\"fcoat\"': fields are separated "
         "by blanks or tabs, not semicolons: if line 1 holds column names, delete that line"},
        // R's write.table: quoted row names once the column names are gone.
        {"\"1\" 1 0.249 3 4 5 6 7 8 9\n",
         "datos.txt:1:1: expected a number, found '\"1\"': the field is a quoted text, as R's "
         "write.table writes one: write the table with quote=FALSE and row.names=FALSE"},
        {records(1, 9) + "\"x\" 1 2\n",
         "datos.txt:2:1: expected a number, found '\"x\"': the field is a quoted text, as R's "
         "write.table writes one: write the table with quote=FALSE and row.names=FALSE"},
        // gfortran's list-directed output with decimal='comma', which parts values at blanks.
        {"  0,55000000000000004        1,9500000000000000        2,0000000000000000E-002\n",
         "datos.txt:1:4: expected a number, found ',550000000000000...': the numbers are written "
         "with decimal commas, as Fortran writes them with decimal='comma': write them with "
         "decimal points (decimal='point')"},
        // A complex number as list-directed output writes one, with blanks inside or not.
        {records(1, 9) + "(1.9500000000000000,0.79000000000000004)  1.0\n",
         "datos.txt:2:1: expected a number, found '(1.9500000000000...': it is a complex number, "
         "as Fortran's list-directed output writes one, and each field must be a real: write its "
         "real and imaginary parts as two numbers, or only the part meant"},
        {"( 1.95 , 0.79 )\n",
         "datos.txt:1:1: expected a number, found '(': it is a complex number, as Fortran's "
         "list-directed output writes one, and each field must be a real: write its real and "
         "imaginary parts as two numbers, or only the part meant"},
        // Fortran's asterisks for a number too wide for its format, I3 from 1000 on.
        {records(1, 9) + "*** 2 3 4 5 6 7 8 9\n",
         "datos.txt:2:1: expected a number, found '***': Fortran writes asterisks where a number "
         "is too wide for its format: widen the format, as I0 or a wider I, F or E field"},
        {"1 2 0.5 ********** 5\n",
         "datos.txt:1:9: expected a number, found '**********': Fortran writes asterisks where a "
         "number is too wide for its format: widen the format, as I0 or a wider I, F or E field"},
        // Semicolons, and decimal commas after the text the first fault shows, or on a later line.
        {"1;2;0,01;4\n",
         "datos.txt:1:2: expected a number, found ';2;0,01;4': fields are separated by blanks or "
         "tabs, not semicolons, and the numbers have decimal commas, as 0,01 at line 1, column 5: "
         "separate the fields with blanks or tabs, and write the numbers with decimal points, as "
         "0.01"},
        {"1;2;3;4;5;6;7;8;0,0125;10\n",
         "datos.txt:1:2: expected a number, found ';2;3;4;5;6;7;8;0...': fields are separated by "
         "blanks or tabs, not semicolons, and the numbers have decimal commas, as 0,0125 at line "
         "1, column 17: separate the fields with blanks or tabs, and write the numbers with "
         "decimal points, as 0.0125"},
        {"1;2;3;4;5;6;7;8;9\r\n1;2;3;4;5;6;-7,5;8;9\r\n",
         "datos.txt:1:2: expected a number, found ';2;3;4;5;6;7;8;9': fields are separated by "
         "blanks or tabs, not semicolons, and the numbers have decimal commas, as -7,5 at line 2, "
         "column 13: separate the fields with blanks or tabs, and write the numbers with decimal "
         "points, as -7.5"},
        // Fortran's form='unformatted': records with lengths of 4 or 8 bytes, one record
        // longer than a block of the input; UTF-16 text still says so.
        {unformatted(3, 9, 4),
         "datos.txt:1:1: expected a number, found a binary file, as Fortran writes with "
         "form='unformatted': write the table as text, with form='formatted'"},
        {unformatted(2, 10, 8),
         "datos.txt:1:1: expected a number, found a binary file, as Fortran writes with "
         "form='unformatted': write the table as text, with form='formatted'"},
        {unformatted(4000, 9, 4),
         "datos.txt:1:1: expected a number, found a binary file, as Fortran writes with "
         "form='unformatted': write the table as text, with form='formatted'"},
        {std::string("1\0 \0"
                     "2\0 \0"
                     "3\0\n\0",
                     12),
         "datos.txt:1:2: expected a number, found UTF-16 text: save the file as UTF-8 or plain "
         "text"},
    };
    for (const Case& c : cases) {
        for (const char* tool : {"tally9", "tally10"}) {
            SCOPED_TRACE(tool);
            Folder f;
            f.write("datos.txt", c.text);
            f.write("N.txt", "7\n");
            Ran r = f.run(tool);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string(tool) + ": " + c.said + "\n");
            EXPECT_EQ(f.read("N.txt"), "7\n");
            EXPECT_EQ(f.files(), 2u);
        }
    }
}

TEST(Tally, AMissingTableLeavesTheCount) {
    Folder f;
    f.write("N.txt", "7\n");
    Ran r = f.run("tally10");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tally10: cannot open 'datos.txt' in " +
                         std::filesystem::canonical(f.path("")).string() +
                         ": No such file or directory\n");
    EXPECT_EQ(f.read("N.txt"), "7\n");
}

TEST(Tally, HelpAndVersionTouchNoFile) {
    // The folder starts empty: these options have to work without a table, and return before one
    // is opened.
    Folder f;
    Ran help = f.run("tally9", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("datos.txt"), std::string::npos);
    // The help names the other tool of the workflow.
    EXPECT_NE(help.out.find("enhance9"), std::string::npos);
    EXPECT_EQ(f.run("tally9", "-h").out, help.out);
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // version itself open.
    EXPECT_EQ(f.run("tally10", "--version").out.rfind("tally10 ", 0), 0u);
    EXPECT_EQ(f.files(), 0u);
}

// The whole workflow: the count that the counter writes is the one the
// builder reads.
TEST(Workflow, CountsThenBuildsTheTable) {
    for (int width : {9, 10}) {
        SCOPED_TRACE(width);
        Folder f;
        std::string params, results, pure, expected = "rcore\tfcoat\tAbsorption_enhancement\n";
        // The result tables of width 10 begin with a line of column names, those of width 9
        // directly with the first row.
        const char* head = width == 10 ? "index\tQext\tQsca\tQabs\tg\tQback\n" : "";
        results = pure = head;
        // Seven rows keep i to one digit, so "0." + k and k + "e-1" both stand for i / 10.
        for (int i = 1; i <= 7; ++i) {
            std::string k = std::to_string(i);
            // Field 3 is rcore; fcoat is field 7 of nine or field 8 of ten. The others hold 9, so
            // picking a wrong field shows up in the table.
            for (int field = 1; field <= width; ++field)
                params += field == 3                      ? "0." + k + "\t"
                          : field == (width == 9 ? 7 : 8) ? k + "e-1\t"
                                                          : "9\t";
            params += "\n";
            // The fourth column is the one divided: 3 * i here over 2 in the pure table gives 1.5
            // * i. The other columns are 1, so a wrong one would give a different ratio.
            results += k + "\t1\t1\t" + std::to_string(i * 3) + "\t1\t1\n";
            pure += k + "\t1\t1\t2\t1\t1\n";
            // std::to_string writes six decimals, as the table does: for i = 3 the row holds
            // 0.300000, 0.300000 and 4.500000.
            expected += "0." + k + "00000\t0." + k + "00000\t" + std::to_string(i * 1.5) + "\n";
        }
        f.write("datos.txt", params);
        f.write(width == 9 ? "z_Output.txt" : "z_Output_units.txt", results);
        f.write(width == 9 ? "z_Output_pure.txt" : "z_Output_pure_units.txt", pure);
        EXPECT_EQ(f.run("tally" + std::to_string(width)).status, 0);
        // The count is checked before the second tool runs, so that a fault in the counter is not
        // taken for one in the builder.
        EXPECT_EQ(f.output("N.txt"), "7\n");
        EXPECT_EQ(f.run("enhance" + std::to_string(width)).status, 0);
        EXPECT_EQ(f.output("zz_abs_enh.txt"), expected);
    }
}

// A parameter table written by pandas with its row numbers: tally9 says so,
// and suggests no other width; tally10 cannot tell such a table from one of
// records of 10.
TEST(Tally, TellsAColumnOfRowNumbers) {
    auto numbered = [](int lines, int from, const char* end) {
        std::string text;
        for (int i = 0; i < lines; ++i) text += std::to_string(from + i) + " " + numbers(9) + end;
        return text;
    };
    const std::string column = "datos.txt: warning: each line holds 10 numbers, the first of "
                               "which counts the lines: that column is probably row numbers, as "
                               "pandas writes them unless told index=False; delete that column\n";
    struct Case {
        std::string text, said9;
    };
    const Case cases[] = {
        {numbered(12, 0, "\n"), "tally9: datos.txt: warning: 120 numbers do not fill records of "
                                "9: the last of the 14 records counted has only 3; each line "
                                "holds 10 numbers, the first of which counts the lines: that "
                                "column is probably row numbers, as pandas writes them unless "
                                "told index=False; delete that column\n"},
        {numbered(9, 1, "\r\n"), "tally9: " + column},
        {numbered(9, 0, "\n").substr(0, numbered(9, 0, "\n").size() - 1), "tally9: " + column},
        {numbered(2, 1, "\n"), "tally9: datos.txt: warning: 20 numbers do not fill records of 9: "
                               "the last of the 3 records counted has only 2; " +
                                   column.substr(column.find("each line"))},
        // One line counts nothing.
        {numbered(1, 1, "\n"), "tally9: datos.txt: warning: 10 numbers do not fill records of 9: "
                               "the last of the 2 records counted has only 1; they fill 1 "
                               "records of 10, so tally10 and enhance10 may be meant\n"},
        // Not counting the lines: records of 10 after all.
        {numbered(11, 3, "\n"), "tally9: datos.txt: warning: each line holds 10 numbers, which do "
                                "not make records of 9: the records are probably of 10 numbers, "
                                "which tally10 and enhance10 read\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        Folder f;
        f.write("datos.txt", c.text);
        Ran r = f.run("tally9");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.said9);
        EXPECT_EQ(f.run("tally10").err, "");
    }
}

// With --strict a warning fails the run; the count is written all the same.
TEST(Tally, StrictFailsOnAWarning) {
    Folder f;
    // 25 numbers are two records of 9 and 7 more, which counts as 3 with a warning.
    f.write("datos.txt", numbers(25));
    Ran r = f.run("tally9", "--strict");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("warning: 25 numbers do not fill records of 9"), std::string::npos);
    // The tool looks at --strict only after the count has been committed, so status 1 does not
    // mean that N.txt is absent or old.
    EXPECT_EQ(f.output("N.txt"), "3\n");
    // The same folder with a table of whole records shows that the option by itself does not fail
    // a run.
    f.write("datos.txt", records(3, 9));
    r = f.run("tally9", "--strict");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

namespace {

std::size_t field_size(const char* text) { return std::strlen(text); }

// Built with += alone: GCC 12 warns of "text" + string where it inlines them.

// A real as Fortran's E15.7 writes it: " 0.1234567E+01".
std::string fortran_e(double x) {
    char text[32];
    // The mantissa is to lie from 0.1 up to 1, so the exponent is one more than that of scientific
    // notation: for 0.06, log10 is about -1.22, floor gives -2 and the exponent is -1, which makes
    // the mantissa 0.6. Zero is set apart because its logarithm is minus infinity.
    int exponent = x == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(x)))) + 1;
    double mantissa = x / std::pow(10.0, exponent);
    // The seven digits are printed as a whole number, padded with zeros: 0.6 becomes 6000000, and
    // the field " 0.6000000E-01". The signs of number and exponent are written by hand, so both
    // values go in without theirs.
    std::snprintf(text, sizeof text, "%s0.%07.0fE%c%02d", x < 0 ? "-" : " ",
                  std::fabs(mantissa) * 1e7, exponent < 0 ? '-' : '+', std::abs(exponent));
    // Pads on the left to 15 characters. With a two-digit exponent the text has 14, so one blank
    // goes before it; the test keeps the size from going below zero, which would wrap round.
    std::string field(field_size(text) < 15 ? 15 - field_size(text) : 0, ' ');
    field += text;
    return field;
}

// The fields of a record or row written as a code writes them, with lines
// wrapped where it wraps them.
using Writer = std::string (*)(const std::vector<double>& fields, bool index);

// The buffer has to hold the longest field: "%.18e" needs about 25 characters, and snprintf would
// cut a longer one short without a word.
std::string printed(const char* format, double x) {
    char text[64];
    std::snprintf(text, sizeof text, format, x);
    return text;
}

// The n fields, each as text(i) gives it after the gap(i) before it, in
// lines of at most wrap columns, each ended by end.
template <class Text, class Gap>
std::string written(std::size_t n, Text text, Gap gap, std::size_t wrap, const char* end) {
    std::string all, line;
    for (std::size_t i = 0; i < n; ++i) {
        std::string field = gap(i);
        field += text(i);
        // The line is closed before a field that would pass the limit, so a field is never split
        // and its gap moves to the next line with it. A line of exactly wrap characters is
        // allowed. With 15-character fields and a limit of 80, five make 75 and the sixth starts a
        // new line, so a record of nine is written as five and four.
        if (line.size() + field.size() > wrap) {
            all += line;
            all += end;
            line.clear();
        }
        line += field;
    }
    all += line;
    all += end;
    return all;
}

// Longer than any line the writers make: ten numbers in numpy's form take about 260 characters.
constexpr std::size_t unwrapped = 1000;
auto no_gap = [](std::size_t) { return std::string(); };

std::string fortran_e15(const std::vector<double>& fields, bool index) {
    auto text = [&](std::size_t i) {
        // The row number takes 5 columns, so a result row is 5 + 5 * 15 = 80 characters and just
        // fits on one line, while a parameter record is wrapped.
        return index && i == 0 ? printed("%5.0f", fields[i]) : fortran_e(fields[i]);
    };
    return written(fields.size(), text, no_gap, 80, "\n");
}

std::string list_directed(const std::vector<double>& fields, bool index) {
    auto text = [&](std::size_t i) {
        // A field such as -1.5 takes 18 characters with its blanks and the row number 12, so a
        // result row breaks after its fourth field, the one the builder divides. Parameter records
        // break after every four fields.
        return index && i == 0 ? printed("%12.0f", fields[i]) : printed("   %.8f    ", fields[i]);
    };
    return written(fields.size(), text, no_gap, 80, "\n");
}

// The flag is not used: the row number is written as a real like the rest, 1 as
// 1.000000000000000000e+00, and the builder has to accept it as such.
std::string numpy_default(const std::vector<double>& fields, bool) {
    auto text = [&](std::size_t i) { return printed("%.18e", fields[i]); };
    auto gap = [](std::size_t i) { return std::string(i ? " " : ""); };
    return written(fields.size(), text, gap, unwrapped, "\n");
}

std::string spreadsheet_tabs(const std::vector<double>& fields, bool) {
    auto text = [&](std::size_t i) { return printed("%g", fields[i]); };
    auto gap = [](std::size_t i) { return std::string(i ? "\t" : ""); };
    // This is the writer whose lines end in a carriage return and a newline.
    return written(fields.size(), text, gap, unwrapped, "\r\n");
}

// Negative numbers written without a blank before them.
std::string glued_negatives(const std::vector<double>& fields, bool index) {
    auto text = [&](std::size_t i) {
        return printed(index && i == 0 ? "%.0f" : "%.3f", fields[i]);
    };
    // Only a number of zero or more gets a blank before it, so the minus sign is all that
    // separates the others: a parameter record begins "-0.125-0.250 0.010-0.500" and a result row
    // "1-1.500 2.500".
    auto gap = [&](std::size_t i) { return std::string(i > 0 && fields[i] >= 0 ? " " : ""); };
    return written(fields.size(), text, gap, unwrapped, "\n");
}

// What a straightforward reading of the rules gives: every real of the text
// in turn, after a byte order mark, as strtod reads it; the table of the first n cases from the
// parameter table and the two result tables of width fields, each read so
// after its header lines.
std::vector<double> reals_of(const std::string& text, int header_lines) {
    const char* p = text.c_str();
    if (text.rfind("\xef\xbb\xbf", 0) == 0) p += 3;
    for (int h = 0; h < header_lines; ++h) p = std::strchr(p, '\n') + 1;
    std::vector<double> all;
    for (;;) {
        char* end = nullptr;
        double x = std::strtod(p, &end);
        if (end == p) break;
        all.push_back(x);
        p = end;
    }
    return all;
}

std::string straightforward_table(int n, int width, const std::string& datos,
                                  const std::string& results, const std::string& pure) {
    int header = width == 10 ? 1 : 0;
    std::vector<double> d = reals_of(datos, 0), r = reals_of(results, header),
                        p = reals_of(pure, header);
    auto lf = [](double x) { return printed("%lf", x); };
    std::string table = "rcore\tfcoat\tAbsorption_enhancement\n";
    const std::size_t fcoat = width == 9 ? 6 : 7;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        table += lf(d.at(i * static_cast<std::size_t>(width) + 2));
        table += '\t';
        table += lf(d.at(i * static_cast<std::size_t>(width) + fcoat));
        table += '\t';
        table += lf(r.at(6 * i + 3) / p.at(6 * i + 3));
        table += '\n';
    }
    return table;
}

} // namespace

// Clean files as the field's codes write them get the table and no word:
// a few cases, and studies of thousands, which cross many of the index's
// regions, the input's blocks and the reading threads' blocks of rows,
// checked against a straightforward reading of the same files.
TEST(Workflow, CleanFilesOfEachCodeAreSilent) {
    const std::pair<const char*, Writer> writers[] = {
        {"Fortran E15.7", fortran_e15},
        {"Fortran list-directed", list_directed},
        {"numpy", numpy_default},
        {"a spreadsheet's tabs", spreadsheet_tabs},
        {"glued negatives", glued_negatives},
    };
    std::mt19937_64 random(20261231);
    // Between low and high, with the low bits of a random draw.
    auto between = [&](double low, double high) {
        return low + (high - low) * static_cast<double>(random() >> 11) * 0x1p-53;
    };
    for (const auto& [code, write] : writers) {
        for (int width : {9, 10}) {
            for (int n : {6, 4500}) {
                SCOPED_TRACE(testing::Message() << code << ", width " << width << ", " << n);
                Folder f;
                std::string datos, results, pure;
                if (write == spreadsheet_tabs) datos = results = pure = "\xef\xbb\xbf";
                if (width == 10) {
                    results += "index\tQext\tQsca\tQabs\tg\tQback\r\n";
                    pure += "index Qext Qsca Qabs g Qback\n";
                }
                for (int i = 1; i <= n; ++i) {
                    std::vector<double> record;
                    for (int field = 1; field <= width; ++field)
                        record.push_back(n == 6       ? (field == 3 ? 0.01 * i : -0.125 * field)
                                         : field == 3 ? between(0.001, 0.5)
                                                      : between(-2, 2));
                    datos += write(record, false);
                    double value = n == 6 ? 3.0 * i : between(0.5, 20);
                    double bare = n == 6 ? 2.0 : between(0.5, 5);
                    results += write({double(i), -1.5, 2.5, value, -0.5, 0.25}, true);
                    pure += write({double(i), -1.5, 2.5, bare, -0.5, 0.25}, true);
                }
                f.write("datos.txt", datos);
                f.write(width == 9 ? "z_Output.txt" : "z_Output_units.txt", results);
                f.write(width == 9 ? "z_Output_pure.txt" : "z_Output_pure_units.txt", pure);
                const std::string expected = straightforward_table(n, width, datos, results, pure);
                // The few cases on all cores alone, the first of the ways.
                const std::vector<std::string> ways = one_core_and_all();
                for (std::size_t way = 0; way < (n == 6 ? 1 : ways.size()); ++way) {
                    const std::string& cores = ways[way];
                    SCOPED_TRACE(cores);
                    for (std::string tool : {"tally", "enhance"}) {
                        Ran r = f.run(tool + std::to_string(width), "--strict", cores);
                        EXPECT_EQ(r.status, 0) << tool;
                        EXPECT_EQ(r.err, "") << tool;
                    }
                    EXPECT_EQ(f.output("N.txt"), std::to_string(n) + "\n");
                    EXPECT_EQ(f.output("zz_abs_enh.txt"), expected);
                }
                if (n == 6) {
                    std::string row = "0.060000\t-";
                    row += width == 9 ? "0.875000" : "1.000000";
                    row += "\t9.000000\n";
                    EXPECT_NE(expected.find(row), std::string::npos) << expected;
                }
            }
        }
    }
}
