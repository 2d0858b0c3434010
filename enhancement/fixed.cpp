#include "fixed.hpp"

#include "numbers.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace enh {

char* format_fixed_long(char* first, double value) {
    return std::to_chars(first, first + fixed_room, value, std::chars_format::fixed, 6).ptr;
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
    // More decimals: the seventh and the eighth decide, as for
    // fixed_from_decimal, where they can and the first six are not all that
    // stands.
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

char* fixed_from_text(char* out, const char* first, const char* readable) {
    return readable - first < 32 ? nullptr : copy_fixed<false>(out, first);
}

char* fixed_from_checked_text(char* out, const char* first, const char* checked_end) {
    return checked_end - first < 32 ? nullptr : copy_fixed<true>(out, first);
}

} // namespace enh
