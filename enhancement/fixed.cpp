#include "fixed.hpp"

#include "numbers.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace enh {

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
