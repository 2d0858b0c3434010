#include "numbers.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

using namespace enh;

namespace {

bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace

// Every real is the double that the C library's strtod gives for its text.
TEST(Reader, RealsAreCorrectlyRounded) {
    std::mt19937_64 random(12345);
    auto digits = [&](std::size_t n) {
        std::string d;
        for (std::size_t i = 0; i < n; ++i) d += static_cast<char>('0' + random() % 10);
        return d;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string text = random() % 3 == 0 ? "-" : "";
        // Half of them short enough to be exact doubles times exact powers.
        bool short_text = i % 2 == 0;
        text += digits(random() % (short_text ? 9 : 25));
        text += '.';
        text += digits(1 + random() % (short_text ? 9 : 25));
        text += 'e';
        text += std::to_string(short_text ? static_cast<int>(random() % 50) - 25
                                          : static_cast<int>(random() % 700) - 350);
        double v = 0;
        scan_result r = scan_real(text.data(), text.data() + text.size());
        ASSERT_EQ(r.ec, scan_error::none);
        ASSERT_EQ(r.ptr, text.data() + text.size());
        v = real_value(text.data(), r.ptr);
        EXPECT_TRUE(same(v, std::strtod(text.c_str(), nullptr))) << text;
    }
}
