#include "fixed.hpp"

#include "numbers.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace enh {

// The eight decimal digits of x, below 10^8, leading zeros among them, as
// characters: the first in the lowest byte. Each step splits every lane in
// two, by a division by a constant made a multiplication that is exact in
// the lane's range.
static std::uint64_t eight_digits(std::uint32_t x) {
    std::uint64_t v = x / 10000 | std::uint64_t{x % 10000} << 32;
    std::uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007f0000007f; // below 10^4
    v = hundreds | (v - hundreds * 100) << 16;
    std::uint64_t tens = ((v * 103) >> 10) & 0x000f000f000f000f; // below 100
    v = tens | (v - tens * 10) << 8;
    return v + 0x3030303030303030;
}

// Writes m millionths, m below 2^64, as "%lf" writes m / 10^6, with room for
// two bytes more after it.
static char* write_millionths(char* p, std::uint64_t m) {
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

char* format_fixed(char* first, double value) {
    // Below 1e13 the value in millionths, m * 2^e * 10^6 = m * 5^6 * 2^(e+6), is
    // an exact 128-bit product, rounded here to an integer half to even as
    // printf rounds; larger values, infinities and NaN go the long way.
    if (!(std::fabs(value) < 1e13)) {
        return std::to_chars(first, first + fixed_room, value, std::chars_format::fixed, 6).ptr;
    }
    __extension__ using u128 = unsigned __int128;
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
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
    char* p = first;
    if (bits >> 63) *p++ = '-';
    return write_millionths(p, millionths);
}

char* fixed_from_decimal(char* out, const Decimal& d) {
    static constexpr std::uint64_t tens[] = {1,
                                             10,
                                             100,
                                             1000,
                                             10000,
                                             100000,
                                             1000000,
                                             10000000,
                                             100000000,
                                             1000000000,
                                             10000000000,
                                             100000000000,
                                             1000000000000,
                                             10000000000000,
                                             100000000000000,
                                             1000000000000000,
                                             10000000000000000,
                                             100000000000000000,
                                             1000000000000000000,
                                             10000000000000000000u};
    std::uint64_t millionths = 0;
    if (d.digits != 0) {
        // Below 10^9: digits * 10^exponent < 10^9.
        if (d.exponent > 8 || (d.exponent > -11 && d.digits >= tens[9 - d.exponent]))
            return nullptr;
        if (d.exponent >= -6) {
            millionths = d.digits * tens[d.exponent + 6];
        } else {
            std::int64_t below = -6 - d.exponent; // digits past the sixth decimal
            if (below > 19) return nullptr;       // all of them: below 0.000001
            std::uint64_t rest = d.digits % tens[below];
            millionths = d.digits / tens[below];
            auto seventh = rest / tens[below - 1];
            if (millionths == 0 || seventh == 4 || seventh == 5) return nullptr;
            millionths += seventh > 5;
        }
    }
    if (d.negative) *out++ = '-';
    return write_millionths(out, millionths);
}

// fixed_from_text once 32 bytes from first can be read; Checked: the index
// has checked them, and a digit is told by one bit.
template <bool Checked> static char* copy_fixed(char* out, const char* first) {
    // Eight bytes at a time, as numbers.hpp reads them: the integer part ends
    // within eight bytes and the decimals within sixteen, and 32 bytes hold
    // the text and the byte after it.
    if constexpr (std::endian::native != std::endian::little) return nullptr;
    auto stops = [](const char* at) {
        std::uint64_t v = eight::load(at);
        return Checked ? eight::checked_non_digits(v) : eight::non_digits(v);
    };
    const char* p = first + (*first == '-');
    std::uint64_t stop = stops(p);
    if (stop == 0) return nullptr;
    int whole = std::countr_zero(stop) >> 3;
    if (whole == 0 || (whole > 1 && *p == '0') || p[whole] != '.') return nullptr;
    const char* decimals = p + whole + 1;
    stop = stops(decimals);
    int n = std::countr_zero(stop) >> 3;
    if (stop == 0) {
        stop = stops(decimals + 8);
        if (stop == 0) return nullptr;
        n = 8 + (std::countr_zero(stop) >> 3);
    }
    if (n == 0 || !is_blank(decimals[n])) return nullptr;
    std::memcpy(out, first, 24);
    char* six = out + (decimals - first); // the six decimals written
    if (n <= 6) {
        std::memcpy(six + n, "00000000", 8);
        return six + 6;
    }
    // More decimals: the seventh decides, as for fixed_from_decimal, where
    // it is neither 4 nor 5 and the first six are not all that stands.
    char seventh = decimals[6];
    if (seventh == '4' || seventh == '5') return nullptr;
    if (whole == 1 && *p == '0' && std::memcmp(decimals, "000000", 6) == 0) return nullptr;
    if (seventh > '5') {
        int i = 5;
        for (; i >= 0 && six[i] == '9'; --i) six[i] = '0';
        if (i < 0) return nullptr; // the carry goes on into the integer part
        ++six[i];
    }
    return six + 6;
}

char* fixed_from_text(char* out, const char* first, const char* readable) {
    return readable - first < 32 ? nullptr : copy_fixed<false>(out, first);
}

char* fixed_from_checked_text(char* out, const char* first, const char* checked_end) {
    return checked_end - first < 32 ? nullptr : copy_fixed<true>(out, first);
}

} // namespace enh
