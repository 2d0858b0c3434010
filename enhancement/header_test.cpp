#include "header.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace enh;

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
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        Cursor pure = memory_cursor(c.first), result = memory_cursor(c.first);
        EXPECT_TRUE(skip_headers("enhance10", ten, pure, result));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("is taken as its header but holds numbers") != std::string::npos, c.said)
            << c.first.substr(0, 20) << ": " << err;
    }
}
