#include "fixed.hpp"

#include "numbers.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace enh {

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
    if (shift < 68) {
        u128 product = static_cast<u128>(mantissa) * 15625;
        u128 rest = product & ((u128{1} << shift) - 1), half = u128{1} << (shift - 1);
        millionths = static_cast<std::uint64_t>(product >> shift);
        millionths += rest > half || (rest == half && (millionths & 1));
    }
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324"
                                    "25262728293031323334353637383940414243444546474849"
                                    "50515253545556575859606162636465666768697071727374"
                                    "75767778798081828384858687888990919293949596979899";
    char* p = first;
    if (bits >> 63) *p++ = '-';
    std::uint64_t whole = millionths / 1000000;
    if (whole < 10)
        *p++ = static_cast<char>('0' + whole);
    else
        p = std::to_chars(p, p + 20, whole).ptr;
    *p++ = '.';
    auto fraction = static_cast<std::uint32_t>(millionths % 1000000);
    std::memcpy(p, pairs + 2 * (fraction / 10000), 2);
    std::memcpy(p + 2, pairs + 2 * (fraction / 100 % 100), 2);
    std::memcpy(p + 4, pairs + 2 * (fraction % 100), 2);
    return p + 6;
}

char* fixed_from_text(char* out, const char* first, const char* last) {
    const char* p = first;
    if (*p == '-') *out++ = '-';
    p += *p == '+' || *p == '-';
    while (p < last && *p == '0') ++p;
    const char* digits = p;
    while (p < last && is_digit(*p)) ++p;
    std::size_t whole = static_cast<std::size_t>(p - digits);
    if (whole > 9 || (p < last && *p != '.')) return nullptr;
    const char* fraction = p < last ? p + 1 : last;
    const char* end = fraction;
    while (end < last && is_digit(*end)) ++end;
    if (end != last) return nullptr;
    std::size_t decimals = static_cast<std::size_t>(last - fraction);
    if (decimals > 6) {
        if (fraction[6] == '4' || fraction[6] == '5') return nullptr;
        bool nonzero = whole > 0;
        for (std::size_t i = 0; i < 6; ++i) nonzero = nonzero || fraction[i] != '0';
        if (!nonzero) return nullptr;
    }
    char* start = out;
    if (whole == 0) *out++ = '0';
    std::memcpy(out, digits, whole);
    out += whole;
    std::memcpy(out, ".000000", 7);
    std::memcpy(out + 1, fraction, decimals < 6 ? decimals : 6);
    out += 7;
    if (decimals > 6 && fraction[6] > '5') {
        // Round up: carry through the nines, and past the point.
        char* q = out - 1;
        for (; q >= start; --q) {
            if (*q == '.') continue;
            if (*q != '9') break;
            *q = '0';
        }
        if (q >= start) {
            ++*q;
        } else {
            std::memmove(start + 1, start, static_cast<std::size_t>(out - start));
            *start = '1';
            ++out;
        }
    }
    return out;
}

} // namespace enh
