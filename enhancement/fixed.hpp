// The "%lf" writer: a double in fixed point with six decimals, byte for byte
// as the GNU C library's printf writes it, a NaN included ("nan" or "-nan"
// after its sign bit) on every platform.
#pragma once

#include "numbers.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace enh {

// Room that format_fixed may need: 309 integer digits, a sign, a point and
// six decimals.
inline constexpr int fixed_room = 330;

// format_fixed for values from 1e13 on, infinities and NaN.
char* format_fixed_long(char* first, double value);

// The eight decimal digits of x, below 10^8, leading zeros among them, as
// characters: the first in the lowest byte. Each step splits every lane in
// two, by a division by a constant made a multiplication that is exact in
// the lane's range.
inline std::uint64_t eight_digits(std::uint32_t x) {
    std::uint64_t v = x / 10000 | std::uint64_t{x % 10000} << 32;
    std::uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007f0000007f; // below 10^4
    v = hundreds | (v - hundreds * 100) << 16;
    std::uint64_t tens = ((v * 103) >> 10) & 0x000f000f000f000f; // below 100
    v = tens | (v - tens * 10) << 8;
    return v + 0x3030303030303030;
}

// Writes m millionths, m below 2^64, as "%lf" writes m / 10^6, with room for
// two bytes more after it.
inline char* write_millionths(char* p, std::uint64_t m) {
    // Below 10: the eight digits of m, "0" and the whole digit first, become
    // the whole digit, the point and the six decimals.
    if (std::endian::native == std::endian::little && m < 10000000) {
        std::uint64_t v = eight_digits(static_cast<std::uint32_t>(m));
        v = (v >> 8 & 0xff) | std::uint64_t{'.'} << 8 | (v & ~std::uint64_t{0xffff});
        std::memcpy(p, &v, 8);
        return p + 8;
    }
    std::uint64_t whole = m / 1000000;
    if (whole < 10)
        *p++ = static_cast<char>('0' + whole);
    else
        p = std::to_chars(p, p + 20, whole).ptr;
    *p++ = '.';
    std::uint64_t fraction = eight_digits(static_cast<std::uint32_t>(m - whole * 1000000));
    if constexpr (std::endian::native == std::endian::little) {
        fraction >>= 16;
    } else {
        fraction = __builtin_bswap64(fraction) << 16;
    }
    std::memcpy(p, &fraction, 8);
    return p + 6;
}

// Writes value at first, which has room for fixed_room characters, and
// returns the end.
inline char* format_fixed(char* first, double value) {
    // Below 1e13 the value in millionths, m * 2^e * 10^6 = m * 5^6 * 2^(e+6), is
    // an exact 128-bit product, rounded here to an integer half to even as
    // printf rounds, where the product in doubles below does not decide it;
    // larger values, infinities and NaN go the long way.
    const double magnitude = std::fabs(value);
    const bool small = magnitude < 2147.0;
    if (!small && !(magnitude < 1e13)) return format_fixed_long(first, value);
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    char* p = first;
    if (bits >> 63) *p++ = '-';
    // Below 2^31 millionths the product in doubles lies within 2^-22 of the
    // exact one: where it lies farther than that from halfway between two
    // integers, its nearest integer is the exact product's. Adding 2^52
    // rounds it to that integer, half to even.
    if (small) {
        const double product = magnitude * 1e6;
        const double nearest = (product + 0x1p52) - 0x1p52;
        if (std::fabs(product - nearest) < 0.5 - 0x1p-20)
            return write_millionths(p, static_cast<std::uint32_t>(nearest));
    }
    __extension__ using u128 = unsigned __int128;
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int biased = static_cast<int>((bits >> 52) & 0x7ff);
    int shift = biased == 0 ? 1074 - 6 : 1075 - 6 - biased; // 3 or more below 1e13
    if (biased != 0) mantissa |= std::uint64_t{1} << 52;
    std::uint64_t millionths = 0;
    u128 product = static_cast<u128>(mantissa) * 15625;
    if (shift < 64) {
        // The bits shifted out all lie in the product's low word.
        auto low = static_cast<std::uint64_t>(product);
        std::uint64_t rest = low & ((std::uint64_t{1} << shift) - 1),
                      half = std::uint64_t{1} << (shift - 1);
        millionths = static_cast<std::uint64_t>(product >> shift);
        millionths += rest > half || (rest == half && (millionths & 1));
    } else if (shift < 68) {
        u128 rest = product & ((u128{1} << shift) - 1), half = u128{1} << (shift - 1);
        millionths = static_cast<std::uint64_t>(product >> shift);
        millionths += rest > half || (rest == half && (millionths & 1));
    }
    return write_millionths(p, millionths);
}

// How the digits past the sixth decimal round the six, told by the seventh
// and the eighth (0 where there is none) alone: where they put the text more
// than 0.06 millionths from the halfway point, which is farther than the
// double nearest to a text below 10^9 can lie from it (2^-24, under 6e-8),
// printf rounds that double as the digits round. Undecided from 0.44 to 0.56
// millionths past the sixth.
enum class Rounding : std::uint8_t { down, up, undecided };
constexpr Rounding rounding_of(unsigned seventh, unsigned eighth) {
    if (seventh < 4 || (seventh == 4 && eighth < 4)) return Rounding::down;
    if (seventh > 5 || (seventh == 5 && eighth > 6)) return Rounding::up;
    return Rounding::undecided;
}

// Writes what format_fixed writes for the double of the text at first, where
// the text is that already but for its last decimals: an optional minus, an
// integer part of one to seven digits that begins with no zero but 0 alone,
// a point and one to fifteen decimals, then whitespace. The text is checked
// by the index, which tells a digit by one bit, and checked_reach bytes from
// first can be read. Up to six decimals are written out to six; past six,
// the seventh and eighth round them where they decide it, and the rounding
// does not carry into the integer part. Returns null, having written nothing
// of use, where the text is not so, and on a big-endian machine. Writes up
// to 24 bytes. Inline, as the runs of datos.txt call it twice a record.
inline char* copy_fixed(char* out, const char* first) {
    // Eight bytes at a time, as numbers.hpp reads them: the integer part ends
    // within eight bytes and the decimals within sixteen, and 32 bytes hold
    // the text and the byte after it.
    if constexpr (std::endian::native != std::endian::little) return nullptr;
    auto stops = [](const char* at) {
        std::uint64_t word = eight::load(at);
        return eight::checked_non_digits(word);
    };
    const char* p = first + (*first == '-');
    // One digit before the point, as most have, or up to seven.
    int whole = 1;
    if (p[1] != '.' || !eight::checked_digit(p[0])) {
        std::uint64_t stop = stops(p);
        if (stop == 0) return nullptr;
        whole = std::countr_zero(stop) >> 3;
        if (whole == 0 || (whole > 1 && *p == '0') || p[whole] != '.') return nullptr;
    }
    const char* decimals = p + whole + 1;
    std::uint64_t stop = stops(decimals);
    int n = std::countr_zero(stop) >> 3;
    if (stop == 0) {
        stop = stops(decimals + 8);
        if (stop == 0) return nullptr;
        n = 8 + (std::countr_zero(stop) >> 3);
    }
    // Of checked text, only whitespace lies at or below ' '.
    if (n == 0 || static_cast<unsigned char>(decimals[n]) > ' ') return nullptr;
    std::memcpy(out, first, 24);
    char* six = out + (decimals - first); // the six decimals written
    if (n <= 6) {
        std::memcpy(six + n, "00000000", 8);
        return six + 6;
    }
    // More decimals: the seventh and the eighth decide, where they can and
    // the first six are not all that stands.
    Rounding r = rounding_of(static_cast<unsigned>(decimals[6] - '0'),
                             n > 7 ? static_cast<unsigned>(decimals[7] - '0') : 0u);
    if (r == Rounding::undecided) return nullptr;
    if (whole == 1 && *p == '0' && std::memcmp(decimals, "000000", 6) == 0) return nullptr;
    if (r == Rounding::up) {
        int i = 5;
        for (; i >= 0 && six[i] == '9'; --i) six[i] = '0';
        if (i < 0) return nullptr; // the carry goes on into the integer part
        ++six[i];
    }
    return six + 6;
}

} // namespace enh
