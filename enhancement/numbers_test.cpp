#include "numbers.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>

using namespace enh;

namespace {

bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace

// Every real is the double that the C library's strtod gives for its text.
TEST(Numbers, RealsAreCorrectlyRounded) {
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

// On text of the bytes the index checks, as every text here is, the value
// that checked_value gives for the usual layouts is the correctly rounded
// one, as real_value's is for any.
TEST(Numbers, TheCheckedReadingAgreesWithStrtod) {
    if constexpr (std::endian::native != std::endian::little)
        GTEST_SKIP() << "checked text is read eight digits at a time on little-endian machines";
    std::mt19937_64 random(2027);
    auto digits = [&](std::size_t n) {
        std::string d;
        for (std::size_t i = 0; i < n; ++i) d += static_cast<char>('0' + random() % 10);
        return d;
    };
    int usual_ones = 0;
    for (int i = 0; i < 100000; ++i) {
        // Built with += alone: GCC 12 warns of "text" + string where it
        // inlines them.
        std::string text = random() % 3 == 0 ? "-" : random() % 5 == 0 ? "+" : "";
        std::size_t whole = random() % 10, fraction = random() % 18;
        text += digits(whole);
        if (whole == 0 || random() % 4 != 0) {
            text += '.';
            text += digits(fraction + (whole == 0));
        }
        if (random() % 3 == 0) {
            text += random() % 2 ? "e" : "E";
            text += random() % 3 == 0 ? "-" : random() % 2 ? "+" : "";
            text += digits(1 + random() % 4);
        }
        std::string padded = text;
        padded += random() % 2 ? " " : "\n1.5e";
        padded += std::string(48, ' ');
        const char* first = padded.data();
        ASSERT_EQ(scan_real(first, first + padded.size()).ptr, first + text.size()) << text;
        const double expected = std::strtod(text.c_str(), nullptr);
        EXPECT_TRUE(same(real_value(first, first + text.size()), expected)) << text;
        if (double x = 0; checked_value(first, x)) {
            ++usual_ones;
            EXPECT_TRUE(same(x, expected)) << text;
        }
    }
    EXPECT_GT(usual_ones, 5000);
}

// Texts laid out as "%.10e" writes them, and texts one byte from that
// layout, as the index passes them: the machine's way of reading the layout
// reads what the portable one reads, and checked_value gives strtod's double
// wherever it takes one, and takes the layout wherever its value is one
// operation away.
TEST(Numbers, TheScientificLayoutReadsAsStrtodDoes) {
    if constexpr (std::endian::native != std::endian::little)
        GTEST_SKIP() << "the layout is read eight bytes at a time on little-endian machines";
    std::mt19937_64 random(1015);
    const std::string checked = " \t\n.+-eE0123456789";
    auto whole_reals = [](const std::string& text) {
        for (std::size_t i = 0; i < text.size();) {
            if (is_blank(text[i])) {
                ++i;
                continue;
            }
            std::size_t end = text.find_first_of(" \t\n", i);
            scan_result r = scan_real(text.data() + i, text.data() + end);
            if (r.ec != scan_error::none || r.ptr != text.data() + end) return false;
            i = end;
        }
        return true;
    };
    int taken = 0, laid_out = 0, read_digits = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        text += static_cast<char>('0' + random() % 10);
        text += '.';
        for (int d = 0; d < 10; ++d) text += static_cast<char>('0' + random() % 10);
        text += random() % 4 ? 'e' : 'E';
        int written = static_cast<int>(random() % 40);
        text += random() % 2 ? '-' : '+';
        text += static_cast<char>('0' + written / 10);
        text += static_cast<char>('0' + written % 10);
        bool mutated = random() % 2 == 0;
        if (mutated) {
            std::size_t at = random() % (text.size() + 1);
            char c = checked[random() % checked.size()];
            switch (random() % 3) {
            case 0:
                if (at < text.size()) text[at] = c;
                break;
            case 1:
                text.insert(at, 1, c);
                break;
            default:
                if (at < text.size()) text.erase(at, 1);
            }
        }
        std::string padded = text + (random() % 2 ? " " : "\n") + std::string(48, ' ');
        if (text.empty() || is_blank(text[0]) || !whole_reals(padded)) continue;
        // The machine's way of reading the layout against the portable one.
        const char* digits = padded.data() + is_sign(padded[0]);
        std::uint64_t mantissa = 0, portable_mantissa = 0;
        std::int64_t exponent = 0, portable_exponent = 0;
        bool read = scientific_digits(digits, mantissa, exponent);
        ASSERT_EQ(read, scientific::portable(digits, portable_mantissa, portable_exponent)) << text;
        if (read) {
            ++read_digits;
            EXPECT_EQ(mantissa, portable_mantissa) << text;
            EXPECT_EQ(exponent, portable_exponent) << text;
        }
        double x = 0;
        bool takes = checked_value(padded.data(), x);
        if (takes) {
            ++taken;
            EXPECT_TRUE(same(x, std::strtod(text.c_str(), nullptr))) << text;
        }
        bool in_range = text[text.size() - 3] == '-' ? written <= 12 : written <= 32;
        if (!mutated && in_range) {
            ++laid_out;
            EXPECT_TRUE(takes) << text;
        }
    }
    EXPECT_GT(laid_out, 50000);
    EXPECT_GT(taken, 80000);
    EXPECT_GT(read_digits, 80000);
}

// An integer beyond long long is clamped to it, with or without leading
// zeros.
TEST(Numbers, IntegersAreClampedToLongLong) {
    const std::pair<std::string, long long> cases[] = {
        {"9223372036854775807", LLONG_MAX},
        {"9223372036854775808", LLONG_MAX},
        {"-9223372036854775808", LLONG_MIN},
        {"-9223372036854775809", LLONG_MIN},
        {"+000000000000000000000000042", 42},
        {"-0", 0},
        {"123456789012345678901234567890", LLONG_MAX},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(integer_value(text.data(), text.data() + text.size()), value) << text;
}

// Counted up from anywhere, an odometer's text is its number's, which it
// matches whole and followed by whitespace alone, until it gives up at 10^7.
TEST(Numbers, AnOdometerMatchesTheTextOfItsNumber) {
    if (std::endian::native != std::endian::little) GTEST_SKIP() << "it reads words as text";
    const std::pair<long long, long long> runs[] = {
        {0, 1100000}, {7, 2000}, {990, 2000}, {123456, 2000}, {9999980, 30}};
    for (auto [from, count] : runs) {
        Odometer counted(from);
        for (long long value = from; value < from + count; ++value) {
            ASSERT_EQ(counted.value, value);
            const std::string digits = std::to_string(value);
            auto match = [&counted](std::string text) {
                text.append(16, ' ');
                return counted.matches(text.data());
            };
            if (value < 10000000) {
                ASSERT_TRUE(match(digits + "\t")) << digits;
                ASSERT_TRUE(match(digits + "\n")) << digits;
            }
            ASSERT_FALSE(match(digits + "0\t")) << digits << " with another digit";
            ASSERT_FALSE(match(digits + ".0\t")) << digits << " written as a real";
            ASSERT_FALSE(match(std::to_string(value + 1) + "\t")) << digits << " counted on";
            if (value > 0) {
                ASSERT_FALSE(match(digits.substr(1) + "\t")) << digits << " cut";
            }
            counted.next();
        }
    }
}
