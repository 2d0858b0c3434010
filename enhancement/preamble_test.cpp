/*
 * Checks the reading of the count and of the headers by tables of cases, each capturing standard
 * error around one call. The count cases go through a temporary file and compare the whole message
 * and the value; the header cases read from memory and look for one phrase in what is said.
 */
#include "preamble.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

using namespace enh;

// What N.txt holds: the count, or what is said of it and none.
TEST(CountFile, ReadsTheCountOrSaysWhyNot) {
    const std::string header_only =
        ": the table has only its header line; run tally9 to count the records\n";
    struct Case {
        std::string text;
        std::optional<long long> count;
        std::string said;
    };
    // The limits are tried from both sides: 2147483647 passes in silence, while 2147483648, one
    // more, gives no value at all. A negative count is warned of but returned as it is.
    const Case cases[] = {
        {"12\n", 12, ""},
        {"\xef\xbb\xbf 0\r\n", 0, ""},
        {"", 0, "enhance9: N.txt: warning: the file holds no count" + header_only},
        {"-3\n", -3, "enhance9: N.txt:1:1: warning: the count is -3" + header_only},
        {"twelve\n", 0,
         "enhance9: N.txt:1:1: warning: expected an integer, found 'twelve'" + header_only},
        {"12.5\n", 12,
         "enhance9: N.txt:1:1: warning: the count is written as a real, and only its whole part, "
         "12, is read; run tally9 to count the records\n"},
        {"2147483647\n", 2147483647, ""},
        {"-2147483648\n", -2147483648LL,
         "enhance9: N.txt:1:1: warning: the count is -2147483648" + header_only},
        {"2147483648\n", std::nullopt,
         "enhance9: N.txt: the count does not fit a signed 32-bit integer\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fwrite(c.text.data(), 1, c.text.size(), file);
        // A stream just written must be repositioned before it is read, and the count stands at
        // its start.
        std::rewind(file);
        testing::internal::CaptureStderr();
        std::optional<long long> count = read_count(file, variant(9));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(count, c.count);
        std::fclose(file);
    }
}

// A first line that reads as a row is no header, whether or not a line
// feed ends it; a line longer than any row is none, nor is a header.
TEST(Header, AFirstLineThatHoldsARowIsSaid) {
    const Variant ten = variant(10);
    const std::string row = "1\t0\t0\t2.5\t0\t0";
    struct Case {
        std::string first;
        bool said;
    } cases[] = {{row + "\n", true},
                 {row, true},
                 {"case\ta\tb\tQabs\tc\td\n" + row + "\n", false},
                 {row + std::string(5000, ' ') + "\n", false}};
    // The last case is 13 characters of row and 5000 spaces, past the 4096 bytes searched for a
    // line feed, so it is not taken as a row. In the third, the row is on the second line and
    // draws no warning.
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        // Both tables get the same text, so a row is reported for each; the search below needs
        // just one.
        Cursor pure = memory_cursor(c.first), result = memory_cursor(c.first);
        EXPECT_TRUE(skip_headers("enhance10", ten, pure, result));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("is taken as its header but holds numbers") != std::string::npos, c.said)
            << c.first.substr(0, 20) << ": " << err;
    }
}
