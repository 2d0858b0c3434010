/*
 * Turns numbers into fixed point with six decimals by routes kept out of line from format_fixed.
 * One hands a double to the standard library; the others work from the digits or characters of a
 * text and never form a double. Those two return null where the text alone does not settle the
 * last decimal, so a caller must test the result before using it as the end.
 */
#include "fixed.hpp"

#include "numbers.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace enh {

// The longest finite result, a sign, 309 digits, a point and six decimals, takes 317 characters,
// so the conversion cannot run out of room and its error code is not looked at.
char* format_fixed_long(char* first, double value) {
    return std::to_chars(first, first + fixed_room, value, std::chars_format::fixed, 6).ptr;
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
    // A zero skips the range tests and keeps its sign: "-0" becomes "-0.000000".
    if (d.digits != 0) {
        // Below 10^9: digits * 10^exponent < 10^9.
        if (d.exponent > 8 || (d.exponent > -11 && d.digits >= tens[9 - d.exponent]))
            return nullptr;
        // With at most six decimals nothing is rounded: 12.5, as digits 125 and exponent -1, gives
        // 125 * 10^5 = 12500000.
        if (d.exponent >= -6) {
            millionths = d.digits * tens[d.exponent + 6];
        } else {
            // For 1.12345657, with exponent -8, below is 2: millionths is 1123456 and rest 57, so
            // 5 and 7 round it up to 1123457.
            std::int64_t below = -6 - d.exponent; // digits past the sixth decimal
            if (below > 19) return nullptr;       // all of them: below 0.000001
            std::uint64_t rest = d.digits % tens[below];
            millionths = d.digits / tens[below];
            auto seventh = static_cast<unsigned>(rest / tens[below - 1]);
            auto eighth = below < 2 ? 0u : static_cast<unsigned>(rest / tens[below - 2] % 10);
            Rounding r = rounding_of(seventh, eighth);
            if (millionths == 0 || r == Rounding::undecided) return nullptr;
            millionths += r == Rounding::up;
        }
    }
    if (d.negative) *out++ = '-';
    return write_millionths(out, millionths);
}

// The length is tested first because copy_fixed loads whole words without looking for an end.
char* fixed_from_text(char* out, const char* first, const char* readable) {
    return readable - first < 32 ? nullptr : copy_fixed<false>(out, first);
}

} // namespace enh
