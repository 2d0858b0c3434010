// The "%lf" writer: a double with six decimals byte for byte as the GNU C library's printf writes
// it, on every platform and for a NaN too ("nan" or "-nan" after its sign bit).
#pragma once

#include "numbers.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace enh {

// Room that format_fixed may need: 309 integer digits, a sign, a point and six decimals.
inline constexpr int fixed_room = 330;

// From 1e13 on, infinities and NaNs: rare, so kept out of line.
[[gnu::noinline]] inline char* format_fixed_long(char* first, double value) {
    return std::to_chars(first, first + fixed_room, value, std::chars_format::fixed, 6).ptr;
}

// The eight digits of x < 10^8 as characters, the first in the lowest byte. Each step splits every
// lane in two, dividing by a multiplication that is exact in the lane's range.
inline std::uint64_t eight_digits(std::uint32_t x) {
    std::uint64_t v = x / 10000 | std::uint64_t{x % 10000} << 32;
    std::uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007f0000007f; // below 10^4
    v = hundreds | (v - hundreds * 100) << 16;
    std::uint64_t tens = ((v * 103) >> 10) & 0x000f000f000f000f; // below 100
    v = tens | (v - tens * 10) << 8;
    return v + 0x3030303030303030;
}

// Writes m / 10^6 as "%lf" does, with room for two bytes more after it.
inline char* write_millionths(char* p, std::uint64_t m) {
    // Below 10: m's eight digits, "0" and the whole digit first, become digit, point and decimals.
    if (std::endian::native == std::endian::little && m < 10000000) {
        std::uint64_t v = eight_digits(static_cast<std::uint32_t>(m));
        v = (v >> 8 & 0xff) | std::uint64_t{'.'} << 8 | (v & ~std::uint64_t{0xffff});
        std::memcpy(p, &v, 8);
        return p + 8;
    }
    std::uint64_t whole = m / 1000000;
    p = std::to_chars(p, p + 20, whole).ptr;
    *p++ = '.';
    std::uint64_t fraction = eight_digits(static_cast<std::uint32_t>(m - whole * 1000000));
    fraction = std::endian::native == std::endian::little ? fraction >> 16
                                                          : __builtin_bswap64(fraction) << 16;
    std::memcpy(p, &fraction, 8);
    return p + 6;
}

// Writes value at first, which has room for fixed_room characters.
inline char* format_fixed(char* first, double value) {
    const double magnitude = std::fabs(value);
    const bool small = magnitude < 2147.0;
    if (!small && !(magnitude < 1e13)) return format_fixed_long(first, value);
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    char* p = first;
    if (bits >> 63) *p++ = '-';
    // Below 2^31 millionths the double product is within 2^-22 of the exact one: farther than that
    // from halfway, its nearest integer (adding 2^52 rounds half to even) is the exact product's.
    if (small) {
        const double product = magnitude * 1e6;
        const double nearest = (product + 0x1p52) - 0x1p52;
        if (std::fabs(product - nearest) < 0.5 - 0x1p-20)
            return write_millionths(p, static_cast<std::uint32_t>(nearest));
    }
    // Else the millionths below 1e13, m * 2^e * 10^6 = m * 5^6 * 2^(e+6), are exact in 128 bits.
    __extension__ using u128 = unsigned __int128;
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int biased = static_cast<int>((bits >> 52) & 0x7ff);
    int shift = biased == 0 ? 1074 - 6 : 1075 - 6 - biased; // 3 or more below 1e13
    if (biased != 0) mantissa |= std::uint64_t{1} << 52;
    // Past 67 bits the product, below 2^67, rounds to zero.
    shift = std::min(shift, 68);
    u128 product = static_cast<u128>(mantissa) * 15625;
    u128 rest = product & ((u128{1} << shift) - 1), half = u128{1} << (shift - 1);
    auto millionths = static_cast<std::uint64_t>(product >> shift);
    millionths += rest > half || (rest == half && (millionths & 1));
    return write_millionths(p, millionths);
}

// Writes what format_fixed writes for the double of the checked text at first (up to 24 bytes),
// where that text is so written but for how many decimals it has: a minus or none, point_digits'
// layout with a decimal at least and no needless zero, then whitespace. Null where it is not, where
// decimals past six do not decide how the six round, or where a carry would reach the integer part.
inline char* copy_fixed(char* out, const char* first) {
    if constexpr (std::endian::native != std::endian::little) return nullptr;
    const char* p = first + (*first == '-');
    int whole = 0, n = 0;
    std::uint64_t unused = 0;
    if (!point_digits<true>(p, whole, n, unused)) return nullptr;
    const char* decimals = p + whole + 1;
    if (n == 0 || !eight::checked_blank(decimals[n])) return nullptr;
    std::memcpy(out, first, 24);
    char* six = out + (decimals - first); // the six decimals written
    if (n <= 6) {
        std::memcpy(six + n, "00000000", 8);
        return six + 6;
    }
    // Where the 7th and 8th decimals put the text over 0.06 millionths from halfway, farther than a
    // text below 10^9 lies from its double (2^-24 < 6e-8), they round the six as printf rounds it.
    const int seventh = decimals[6] - '0', eighth = n > 7 ? decimals[7] - '0' : 0;
    const bool up = seventh > 5 || (seventh == 5 && eighth > 6);
    if (!up && !(seventh < 4 || (seventh == 4 && eighth < 4))) return nullptr;
    // A value under a millionth, perhaps not zero, is the caller's: it says where one prints as 0.
    if (whole == 1 && *p == '0' && std::memcmp(decimals, "000000", 6) == 0) return nullptr;
    if (up) {
        int i = 5;
        for (; i >= 0 && six[i] == '9'; --i) six[i] = '0';
        if (i < 0) return nullptr; // the carry goes on into the integer part
        ++six[i];
    }
    return six + 6;
}

} // namespace enh
