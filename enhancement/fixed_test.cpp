#include "fixed.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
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
