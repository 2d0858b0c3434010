// Number texts: where a real or an integer ends, and what it is worth.
//
//   real     = [sign] mantissa [("e" | "E") [sign] digits]
//   mantissa = digits ["." [digits]] | "." digits
//   integer  = [sign] digits
//   sign     = "+" | "-"
//
// A field takes the longest text that fits its grammar: "1.0" read as an
// integer is "1", and ".0" is left for the next field; "2e+x" read as a real
// is "2". A real has the correctly rounded double of its decimal text, and a
// text beyond the range of double reads as rounding gives it: an infinity, a
// zero or a subnormal. Nothing here skips whitespace, allocates or throws.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace enh {

constexpr bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

enum class scan_error : std::uint8_t {
    none,    // a field was taken; ptr is just past it
    invalid, // no field starts at first; ptr is the first character that does
             // not fit (last if the text ran out)
};

struct scan_result {
    const char* ptr;
    scan_error ec;
};

// The text [first, last) ends where last is: nothing after it can extend a
// field.
scan_result scan_real(const char* first, const char* last) noexcept;
scan_result scan_integer(const char* first, const char* last) noexcept;

// How many characters past where a scan stopped can still change what it
// took: after "2" the text "e+" is only a real's exponent if a digit follows.
inline constexpr int scan_lookahead = 3;

// Where the digits of an exponent begin, where one begins at p: "e" or "E",
// a sign or none, and a digit; null where none does.
inline const char* exponent_digits(const char* p, const char* last) {
    if (p == last || (*p | 0x20) != 'e') return nullptr;
    ++p;
    p += p < last && (*p == '+' || *p == '-');
    return p < last && is_digit(*p) ? p : nullptr;
}

// A real's text scanned once: where it ends, and its significant digits as
// an integer times a power of ten. Its value, its six decimals and whether it
// is tiny all come from this.
struct Decimal {
    const char* end = nullptr;
    // The mantissa's digits: all of them where they are 19 or fewer, leading
    // zeros among them, else the first 19 significant ones.
    std::uint64_t digits = 0;
    std::int64_t exponent = 0; // of the last of them: the value is digits * 10^exponent
    bool exact = false;        // digits holds all of the mantissa's
    bool negative = false;
    bool integer = false; // the text of an integer: no point, no exponent
};

// Scans the real that begins at first, as scan_real takes it from
// [first, last), where the text has one there.
Decimal scan_decimal(const char* first, const char* last) noexcept;

// The correctly rounded double of a scanned text that begins at first.
double decimal_value(const Decimal& d, const char* first) noexcept;

// Eight characters at a time, the first in the lowest byte, where the
// machine is little-endian.
namespace eight {

// A set high bit in each byte that is no digit.
constexpr std::uint64_t non_digits(std::uint64_t v) {
    constexpr std::uint64_t high = 0x8080808080808080, low7 = 0x7f7f7f7f7f7f7f7f;
    std::uint64_t b = v & low7;
    std::uint64_t at_least_0 = (b + 0x5050505050505050) & high;
    std::uint64_t above_9 = (b + 0x4646464646464646) & high;
    return ~(at_least_0 & ~above_9 & ~v) & high;
}

// The value of eight digits; bytes of zero count as the digit 0.
constexpr std::uint64_t digits(std::uint64_t v) {
    v = ((v & 0x0f0f0f0f0f0f0f0f) * 2561) >> 8;
    v = ((v & 0x00ff00ff00ff00ff) * 6553601) >> 16;
    return ((v & 0x0000ffff0000ffff) * 42949672960001) >> 32;
}

// 10^n for n up to 8.
inline constexpr std::uint64_t tens[] = {1,      10,      100,      1000,     10000,
                                         100000, 1000000, 10000000, 100000000};

inline std::uint64_t load(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// How many digits v begins with, and their value: at most seven, else false.
[[gnu::always_inline]] inline bool leading(std::uint64_t v, int& n, std::uint64_t& value) {
    std::uint64_t stop = non_digits(v);
    if (stop == 0) return false;
    n = std::countr_zero(stop) >> 3;
    value = n == 0 ? 0 : digits(v << (64 - 8 * n));
    return true;
}

} // namespace eight

// scan_decimal for a short real: up to seven digits before the point, up to
// fifteen after it and 19 in all, and up to three in the exponent, where 40
// bytes from first can be read and the machine is little-endian. False where
// it is not so short; scan_decimal takes any.
[[gnu::always_inline]] inline bool scan_short(const char* first, Decimal& d) noexcept {
    if constexpr (std::endian::native != std::endian::little) return false;
    const char* p = first;
    d.negative = *p == '-';
    p += d.negative || *p == '+';
    int whole = 0, fraction = 0;
    std::uint64_t w = 0;
    // A single digit, as before the point of most reals, on its own.
    if (is_digit(p[0]) && !is_digit(p[1]))
        w = static_cast<std::uint64_t>(p[0] - '0'), whole = 1;
    else if (!eight::leading(eight::load(p), whole, w))
        return false;
    p += whole;
    d.integer = *p != '.';
    if (!d.integer) {
        ++p;
        int more = 0;
        std::uint64_t part = 0;
        if (!eight::leading(eight::load(p), more, part)) {
            w = w * 100000000 + eight::digits(eight::load(p));
            p += 8;
            fraction = 8;
            if (!eight::leading(eight::load(p), more, part)) return false;
        }
        w = w * eight::tens[more] + part;
        fraction += more;
        p += more;
        if (whole + fraction > 19) return false;
    }
    std::int64_t exponent = 0;
    if ((*p | 0x20) == 'e') {
        const char* e = p + 1;
        bool negative = *e == '-';
        e += negative || *e == '+';
        const char* digits = e;
        for (; is_digit(*e) && e - digits < 4; ++e) exponent = exponent * 10 + (*e - '0');
        if (e - digits > 3) return false;
        if (e != digits) {
            exponent = negative ? -exponent : exponent;
            d.integer = false;
            p = e;
        }
    }
    d.end = p;
    d.digits = w;
    d.exponent = exponent - fraction;
    d.exact = true;
    return true;
}

// Value of a text that scan_real took whole.
double real_value(const char* first, const char* last) noexcept;

// Value of a text that scan_integer took whole, clamped to the range of
// long long.
long long integer_value(const char* first, const char* last) noexcept;

} // namespace enh
