#include "fixed.hpp"
#include "numbers.hpp"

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

std::string fixed(double x) {
    char text[400];
    return {text, format_fixed(text, x)};
}

std::string printf_lf(double x) {
    char text[400];
    std::snprintf(text, sizeof text, "%lf", x);
    return text;
}

} // namespace

TEST(FormatFixed, WritesWhatPrintfWrites) {
    using limits = std::numeric_limits<double>;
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
    for (double x : cases) EXPECT_EQ(fixed(x), printf_lf(x)) << x;

    // Random bits of every magnitude, and values near the ties of six decimals.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        double x = std::bit_cast<double>(random());
        if (std::isnan(x)) continue;
        if (i % 2 == 0)
            x = std::ldexp(static_cast<double>(random() % 100000000),
                           -static_cast<int>(random() % 40));
        ASSERT_EQ(fixed(x), printf_lf(x)) << std::hexfloat << x;
    }
}

// Short decimals are written from their digits, as printf writes their
// double: nine digits before the point and six after it at most.
TEST(FormatFixed, ShortDecimalsAsTheirOwnDigits) {
    auto from_text = [](const std::string& t) {
        char text[64];
        return std::string(text, enh::fixed_from_text(text, t.data(), t.data() + t.size()));
    };
    auto printf_text = [](const std::string& t) {
        return printf_lf(std::strtod(t.c_str(), nullptr));
    };
    for (std::string t : {"0", "-0", "+0", "-0.000000", "+.5", "-.5", "5.", "007.25", "-00.000001",
                          "999999999.999999", "-999999999.999999", "000000000999999999.5",
                          "123456789", ".000001", "0.1", "0.7", "3.", "100000000.000001"}) {
        ASSERT_TRUE(enh::short_decimal(t.data(), t.data() + t.size())) << t;
        EXPECT_EQ(from_text(t), printf_text(t)) << t;
    }
    for (std::string t : {"1e5", "1.0000001", "1234567890", "1234567890.5", "0.0000005", "1E0"})
        EXPECT_FALSE(enh::short_decimal(t.data(), t.data() + t.size())) << t;

    std::mt19937_64 random(11);
    auto digits = [&](std::size_t n) {
        std::string d;
        for (std::size_t i = 0; i < n; ++i) d += static_cast<char>('0' + random() % 10);
        return d;
    };
    for (int i = 0; i < 1000000; ++i) {
        std::string t = random() % 4 == 0 ? "-" : random() % 8 == 0 ? "+" : "";
        t += std::string(random() % 3, '0');
        std::size_t whole = random() % 10, fraction = random() % 7;
        t += digits(whole);
        if (whole == 0 && fraction == 0) t += "0";
        if (fraction > 0 || random() % 2) {
            t += '.';
            t += digits(fraction);
        }
        ASSERT_TRUE(enh::short_decimal(t.data(), t.data() + t.size())) << t;
        ASSERT_EQ(from_text(t), printf_text(t)) << t;
    }
}
