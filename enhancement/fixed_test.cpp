#include "fixed.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

using enh::format_fixed;

namespace {

// The writer puts no terminator after the text, so the string is built from the start and the
// returned end. The buffer is larger than the fixed_room characters that format_fixed asks for.
std::string fixed(double x) {
    char text[400];
    return {text, format_fixed(text, x)};
}

// The reference text. The longest finite double needs 317 characters and a terminator, so nothing
// is cut off.
std::string printf_lf(double x) {
    char text[400];
    std::snprintf(text, sizeof text, "%lf", x);
    return text;
}

} // namespace

TEST(FormatFixed, WritesWhatPrintfWrites) {
    using limits = std::numeric_limits<double>;
    // 0.0078125 is exactly 2^-7, or 7812.5 millionths, a true tie that goes to the even 0.007812.
    // Values such as 0.0000015 only look like ties, as their doubles lie slightly to one side.
    // 9.9999999999999e12 and 1e13 stand on either side of the switch to format_fixed_long.
    const double cases[] = {0.0,
                            -0.0,
                            1.0,
                            -1e-9,
                            0.0000005,
                            0.0000015,
                            0.0000025,
                            0.0078125,
                            -0.0078125,
                            0.5e-6,
                            1.0 / 3,
                            2.0 / 3,
                            123456.0000005,
                            9999999.9999995,
                            9.9999999999999e12,
                            1e13,
                            -1e13,
                            1e300,
                            limits::max(),
                            -limits::max(),
                            limits::denorm_min(),
                            limits::infinity(),
                            -limits::infinity(),
                            limits::quiet_NaN()};
    // Comparing text rather than values tells -0.0 from 0.0 and lets NaN be compared at all.
    for (double x : cases) EXPECT_EQ(fixed(x), printf_lf(x)) << x;

    // Random bits of every magnitude, and values near the ties of six decimals.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        double x = std::bit_cast<double>(random());
        if (std::isnan(x)) continue;
        // Dividing an integer by a power of two gives exact binary fractions. An odd integer over
        // 2^7 is always a tie at the sixth decimal, which random bits would hardly ever hit.
        if (i % 2 == 0)
            x = std::ldexp(static_cast<double>(random() % 100000000),
                           -static_cast<int>(random() % 40));
        ASSERT_EQ(fixed(x), printf_lf(x)) << std::hexfloat << x;
    }
    // The doubles next to halfway between two millionths, of either sign,
    // where the product in doubles may round either way.
    for (int i = 0; i < 100000; ++i) {
        // An integer count of millionths below 2^31 plus a half, so nearly all these values are
        // under the 2147 below which format_fixed tries the product in doubles first. Close to a
        // half that product may not decide, and the 128-bit one must take over.
        double x = (static_cast<double>(random() % 2147483648) + 0.5) / 1e6;
        if (i % 2) x = -x;
        // Step 0 looks one double away from x on each side, step 3 four doubles away.
        for (int step = 0; step < 4; ++step) {
            ASSERT_EQ(fixed(x), printf_lf(x)) << std::hexfloat << x;
            double below = x, above = x;
            for (int s = 0; s <= step; ++s) below = std::nextafter(below, 0.0);
            // The target 2 * x has the sign of x and twice its magnitude, so this moves away from
            // zero for negative x too, while the loop before moves towards zero.
            for (int s = 0; s <= step; ++s) above = std::nextafter(above, 2 * x);
            ASSERT_EQ(fixed(below), printf_lf(below)) << std::hexfloat << below;
            ASSERT_EQ(fixed(above), printf_lf(above)) << std::hexfloat << above;
        }
    }
}

// Texts whose digits decide how they print are written from their digits, as
// printf writes their double.
// A text that is not copied is written from its value, as printf writes
// that: texts of every layout, edge and tie.
TEST(FormatFixed, TextsAsTheirValues) {
    for (std::string t : {"0",
                          "-0",
                          "+0",
                          "-0.000000",
                          "+.5",
                          "-.5",
                          "5.",
                          "007.25",
                          "-00.000001",
                          "999999999.999999",
                          "-999999999.9999996",
                          "000000000999999999.5",
                          "123456789",
                          ".000001",
                          "0.1",
                          "3.",
                          "100000000.000001",
                          "0.9999996",
                          "-9.99999999",
                          "0.0000016",
                          "0.12345678901234567890",
                          "-0.0000010",
                          "1e5",
                          "1E0",
                          "-2.5E+2",
                          "1.2345675e2",
                          "4.4e-1",
                          "123456789e0",
                          "0.0001234567e4",
                          "1234567890123456789012e-13",
                          "1.0000004",
                          "1.00000043",
                          "1.00000057",
                          "-2.99999957",
                          "999999999.00000043",
                          "999999999.00000057",
                          "-999999998.99999943"}) {
        char text[64];
        std::string written(text,
                            format_fixed(text, enh::real_value(t.data(), t.data() + t.size())));
        EXPECT_EQ(written, printf_lf(std::strtod(t.c_str(), nullptr))) << t;
    }
}

// Texts that are "%lf"'s but for their last zeros are copied, and they are
// as printf writes their double; any other text is not copied.
TEST(FormatFixed, TextsThatAreAlreadyFixed) {
    if constexpr (std::endian::native != std::endian::little)
        GTEST_SKIP() << "texts are copied eight bytes at a time on little-endian machines";
    // As the index has checked it: bytes of the reals and blanks, far from
    // its end.
    auto copied = [](const std::string& t) {
        std::string checked = t + " 1.5 -2.5e3\t3 .4 5.\n6E+7 8 9.5 10";
        char out[32];
        char* end = enh::copy_fixed(out, checked.data());
        return end ? std::string(out, end) : "not copied";
    };
    for (std::string t : {"0.5",
                          "-0.0",
                          "0.0",
                          "7.25",
                          "-3.141593",
                          "1234567.123456",
                          "9999999.999999",
                          "1.000001",
                          "-100.5",
                          "1.1234567",
                          "0.0206017",
                          "0.1999996",
                          "2.1234563999",
                          "9.999998999999999",
                          "0.000001",
                          "-0.0000010",
                          "1.1234564",
                          "1.12345643",
                          "1.12345657",
                          "-0.0206014"})
        EXPECT_EQ(copied(t), printf_lf(std::strtod(t.c_str(), nullptr))) << t;
    // Not copied: what is no such text, a seventh and eighth decimal near the
    // halfway point, a value that the first six decimals leave 0, a carry
    // into the integer part, and more decimals than the copy reads.
    for (std::string t : {"5",
                          "5.",
                          ".5",
                          "+1.5",
                          "-.5",
                          "05.5",
                          "00.5",
                          "12345678.5",
                          "1.5e3",
                          "1.5E3",
                          "1.5.3",
                          "--1.5",
                          "1.1234565",
                          "1.1234564999",
                          "1.12345644",
                          "1.12345656",
                          "0.0000009",
                          "-0.0000006",
                          "-0.0000003",
                          "0.9999996",
                          "-9.99999999",
                          "1.1234567890123456",
                          "123456789012345678901234567890",
                          "1.12345678901234567890123456"})
        EXPECT_EQ(copied(t), "not copied") << t;
    std::mt19937_64 random(12);
    std::size_t taken = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string text = random() % 4 == 0 ? "-" : "";
        std::size_t whole = 1 + random() % 8, decimals = random() % 17;
        for (std::size_t k = 0; k < whole; ++k) text += static_cast<char>('0' + random() % 10);
        text += '.';
        for (std::size_t k = 0; k < decimals; ++k) text += static_cast<char>('0' + random() % 10);
        std::string result = copied(text);
        if (result == "not copied") continue;
        ++taken;
        ASSERT_EQ(result, printf_lf(std::strtod(text.c_str(), nullptr))) << text;
    }
    EXPECT_GT(taken, 100000u);
}
