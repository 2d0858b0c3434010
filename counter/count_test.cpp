#include "apply.hpp"
#include "count.hpp"
#include "diagnose.hpp"
#include "messages.hpp"
#include "program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

using namespace enh;

namespace {

const std::size_t chunks[] = {1, 7, 16, 64, 4096};

// What tally says of where the records begin, counting the reals of text in
// records of width, read chunk bytes at a time.
std::string said(const std::string& text, int width, std::size_t chunk) {
    std::string format;
    for (int i = 0; i < width; ++i) format += "%*lf\t";
    Cursor c = memory_cursor(text, Finding::scanned, chunk);
    Counted n = count_reals(c, compile(format));
    return n.lines.record < 0 ? "" : begins_inside("datos.txt", n.lines, "record", width).text;
}

std::string lines(int count, int width, const char* end = "\n") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < width; ++j) text += std::to_string(i + j) + (j + 1 < width ? " " : "");
        text += end;
    }
    return text;
}

} // namespace

// Where a record begins inside a line, and which line made it so, depend on
// the text alone, not on the blocks it is read in.
TEST(Count, WhereRecordsBeginDoesNotDependOnTheBlocks) {
    struct Case {
        std::string text;
        int width;
        std::string said;
    };
    const Case cases[] = {
        {"1 2 3 4 5 6\n2 2 3 4 5 6\n3 2 3 4 5 6 4 2 3 4 5 6 7\n5 2 3 4 5 6\n", 6,
         "datos.txt:3:1: warning: line 3 holds 13 numbers, the lines before it 6: a number is "
         "probably extra there, so record 4 begins inside line 3"},
        {lines(3, 9) + "1 2 3 4 5 6 7 8\n" + lines(2, 9), 9,
         "datos.txt:4:1: warning: line 4 holds 8 numbers, the lines before it 9: a number is "
         "probably missing there, so record 5 begins inside line 5"},
        {lines(3, 9, "\r\n") + "\r\n\t 1 2 3 4 5 6 7 8 9 10\r\n" + lines(2, 9, "\r\n"), 9,
         "datos.txt:5:3: warning: line 5 holds 10 numbers, the lines before it 9: a number is "
         "probably extra there, so record 5 begins inside line 5"},
        // A long last line, which no block holds whole.
        {lines(3, 6) + "1 2 3 4 5 6 7" + std::string(300, ' ') + "8 9 10 11 12\n", 6,
         "datos.txt:4:1: warning: line 4 holds 12 numbers, the lines before it 6: a number is "
         "probably extra there, so record 5 begins inside line 4"},
        // The first record over two lines, read field by field as "2-3" is:
        // the lines that tell are kept whatever was read before them.
        {"1 2-3\r\n4 5 6 7 8 9\r\n" + lines(1, 9, "\r\n") + "1 2 3\r\n4 5 6 7 8\r\n" +
             lines(2, 9, "\r\n"),
         9,
         "datos.txt:4:1: warning: line 4 holds 3 numbers, the lines before it 9: a number is "
         "probably missing there, so record 4 begins inside line 6"},
        // The line before is the first, read field by field: it is kept too.
        {"333000000061623 9\t4\t5\t6\t03 +4223 +422\t0 9\r\n3 +4 7 8 91\t90\r \n3.3\t8\t9\n"
         "1 2 .5e-2 6 7 8 9 10 11\n",
         10,
         "datos.txt:2:1: warning: line 2 holds 6 numbers, the lines before it 10: a number is "
         "probably missing there, so record 3 begins inside line 4"},
        // No line before it to compare with.
        {"1 2 3 4 5\n" + lines(2, 6), 6,
         "datos.txt:2:3: warning: record 2 begins inside line 2: a field is missing or extra "
         "before it"},
        // Records wrapped over lines, and a number whose E was lost: on the first line, after
        // a byte order mark and blanks, or split between two records.
        {"\xef\xbb\xbf  1 2 3 0.4-153 5\n6 7 8 9\n1 2 3 4 5\n6 7 8 9\n", 9,
         "datos.txt:1:9: warning: record 2 begins inside line 2, as a number too many came before "
         "it: '0.4-153' here is probably one number, which Fortran writes without the E of its "
         "three-digit exponent: write it with its E, as 0.4E-153, by an E or ES format with an "
         "exponent width (Ew.dEe)"},
        {"1 2 3 4 5\n6 7 8 9\n\n 1 2 3 4 5\n6 7 8 0.4-153\n1 2 3 4 5\n6 7 8 9\n", 9,
         "datos.txt:5:7: warning: record 3 begins inside line 5, as a number too many came before "
         "it: '0.4-153' here is probably one number, which Fortran writes without the E of its "
         "three-digit exponent: write it with its E, as 0.4E-153, by an E or ES format with an "
         "exponent width (Ew.dEe)"},
        {"1 2 3 4 5\n6 7 8 9\n  1 2 3 4 5.25-153\n6 7 8 9\n1 2 3 4 5\n6 7 8 9\n", 9,
         "datos.txt:3:11: warning: record 3 begins inside line 4, as a number too many came before "
         "it: '5.25-153' here is probably one number, which Fortran writes without the E of its "
         "three-digit exponent: write it with its E, as 5.25E-153, by an E or ES format with an "
         "exponent width (Ew.dEe)"},
        // Written several records to a line, or one to a line: nothing to say.
        {"1 2 3 4 5 6 1 2 3 4 5 6\n1 2 3 4 5 6 1 2 3\n", 6, ""},
        {lines(50, 9), 9, ""},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : chunks) {
            SCOPED_TRACE(testing::Message() << "chunk " << chunk << ": " << c.text.substr(0, 60));
            EXPECT_EQ(said(c.text, c.width, chunk), c.said);
        }
    }
}

namespace {

// What counting the file of text tells: the reals, how reading ended, and
// where the records begin; with halves, where it counts two halves at once
// whenever it can, and whether it did.
std::string counted_file(const std::string& text, bool halves, bool* counted_halves = nullptr) {
    namespace fs = std::filesystem;
    fs::path path = fs::temp_directory_path() /
                    ("records-test-" + std::to_string(std::random_device{}()) + ".txt");
    std::ofstream(path, std::ios::binary) << text;
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    std::setvbuf(file, nullptr, _IONBF, 0);
    const Template t = compile("%*lf %*lf %*lf %*lf %*lf %*lf %*lf %*lf %*lf");
    Counted c = count_reals_in_file(file, path.string().c_str(), t, halves ? 1 : INT64_MAX);
    std::fclose(file);
    fs::remove(path);
    if (counted_halves) *counted_halves = c.halves;
    std::string said = std::to_string(c.fields) + " reals, error " + std::to_string(c.error);
    if (c.applied.outcome == Outcome::mismatch) said += ", " + located("datos.txt", c.applied);
    if (c.lines.record >= 0) said += ", " + begins_inside("datos.txt", c.lines, "record", 9).text;
    if (c.lines.several) said += ", several to a line";
    return said;
}

} // namespace

// A table counted in two halves at once counts as it does from its start,
// where its halves read as a table of one record to a line does and nothing
// across the split is amiss; else it is counted from its start. Each case
// puts what is amiss on each line around the middle in turn.
TEST(Count, TwoHalvesCountAsTheWholeFile) {
    const std::string clean = lines(40, 9);
    EXPECT_EQ(counted_file(clean, true), "360 reals, error 0");
    bool halves = false;
    counted_file(clean, true, &halves);
#ifndef _WIN32 // where the halves are counted at once
    if (usable_cores() >= 2) {
        EXPECT_TRUE(halves) << "the clean table was not counted in halves";
    }
#endif
    struct Amiss {
        const char* what;
        std::string line; // in place of a line
    };
    const Amiss amiss[] = {
        {"a number missing", "1 2 3 4 5 6 7 8\n"},
        {"a number extra", "1 2 3 4 5 6 7 8 9 10\n"},
        {"two records to a line", "1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9\n"},
        {"a byte order mark", "\xef\xbb\xbf"
                              "1 2 3 4 5 6 7 8 9\n"},
        {"a word", "1 2 3 x 5 6 7 8 9\n"},
        {"an empty line", "\n"},
        {"the last record cut short", "1 2 3\n"},
    };
    // Blanks at the end of the first line move the middle.
    for (const Amiss& a : amiss) {
        for (int at = 14; at < 27; ++at) {
            for (int blanks : {0, 6, 12, 18}) {
                std::string text = lines(at, 9) + a.line;
                if (std::string(a.what) != "the last record cut short")
                    text += lines(40 - at - 1, 9);
                text.insert(text.find('\n'), static_cast<std::size_t>(blanks), ' ');
                SCOPED_TRACE(testing::Message()
                             << a.what << " on line " << at + 1 << ", " << blanks << " blanks");
                EXPECT_EQ(counted_file(text, true), counted_file(text, false));
            }
        }
    }
    // No line feed after the middle: counted from the start.
    std::string one_line = lines(2, 9);
    for (int i = 0; i < 9000; ++i) one_line += "1 ";
    EXPECT_EQ(counted_file(one_line, true, &halves), counted_file(one_line, false));
    EXPECT_FALSE(halves);
}
