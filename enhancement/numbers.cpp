#include "numbers.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>

namespace enh {

static const char* skip_digits(const char* p, const char* last) {
    if constexpr (std::endian::native == std::endian::little) {
        while (last - p >= 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            std::uint64_t stop = eight::non_digits(v);
            if (stop != 0) return p + (std::countr_zero(stop) >> 3);
            p += 8;
        }
    }
    while (p < last && is_digit(*p)) ++p;
    return p;
}

scan_result scan_real(const char* first, const char* last) noexcept {
    const char* p = first;
    if (p < last && (*p == '+' || *p == '-')) ++p;
    const char* q = skip_digits(p, last);
    bool digits = q != p;
    if (q < last && *q == '.') {
        const char* f = q + 1;
        q = skip_digits(f, last);
        digits = digits || q != f;
    }
    if (!digits) return {q, scan_error::invalid};
    if (const char* e = exponent_digits(q, last)) q = skip_digits(e, last);
    return {q, scan_error::none};
}

scan_result scan_integer(const char* first, const char* last) noexcept {
    const char* p = first;
    if (p < last && (*p == '+' || *p == '-')) ++p;
    const char* q = skip_digits(p, last);
    return {q, q == p ? scan_error::invalid : scan_error::none};
}

// w * 10^n + the n digits at p, up to eight at a time where it can; it wraps
// beyond 19 digits. Returns the end of the digits.
[[gnu::always_inline]] inline static const char* take_digits(const char* p, const char* last,
                                                             std::uint64_t& w) {
    if constexpr (std::endian::native == std::endian::little) {
        while (last - p >= 8) {
            std::uint64_t v = eight::load(p), part = 0;
            int n = 0;
            if (eight::leading(v, n, part)) {
                w = w * eight::tens[n] + part;
                return p + n;
            }
            w = w * 100000000 + eight::digits(v);
            p += 8;
        }
    }
    for (; p < last && is_digit(*p); ++p) w = w * 10 + static_cast<std::uint64_t>(*p - '0');
    return p;
}

// Where more than 19 digits make up the mantissa: its first 19 significant
// ones, and the exponent of the last of them.
static void significant_digits(const char* p, const char* mantissa_end, Decimal& d) {
    std::int64_t point = 0;   // digits after the point, of those taken
    std::int64_t dropped = 0; // whole-part digits beyond the 19th
    int count = 0;
    bool fraction = false;
    std::uint64_t w = 0;
    for (; p < mantissa_end; ++p) {
        if (*p == '.') {
            fraction = true;
            continue;
        }
        if (count == 0 && *p == '0') {
            point += fraction;
            continue;
        }
        if (count < 19) {
            w = w * 10 + static_cast<std::uint64_t>(*p - '0');
            ++count;
            point += fraction;
        } else {
            dropped += !fraction;
        }
    }
    d.digits = w;
    d.exponent += dropped - point;
}

Decimal scan_decimal(const char* first, const char* last) noexcept {
    constexpr std::int64_t clamp = 1'000'000'000'000;
    Decimal d;
    const char* p = first;
    d.negative = *p == '-';
    p += *p == '+' || *p == '-';
    const char* mantissa = p;
    std::uint64_t w = 0;
    p = take_digits(p, last, w);
    std::int64_t digits = p - mantissa, fraction = 0;
    d.integer = true;
    if (p < last && *p == '.') {
        d.integer = false;
        const char* f = ++p;
        p = take_digits(p, last, w);
        fraction = p - f;
        digits += fraction;
    }
    const char* mantissa_end = p;
    if (const char* e = exponent_digits(p, last)) {
        bool negative = e[-1] == '-';
        d.integer = false;
        std::int64_t exponent = 0;
        for (; e < last && is_digit(*e); ++e)
            exponent = std::min(clamp, exponent * 10 + (*e - '0'));
        d.exponent = negative ? -exponent : exponent;
        p = e;
    }
    d.end = p;
    // Up to 19 digits, leading zeros among them, w cannot have wrapped.
    d.exact = digits <= 19;
    if (d.exact) {
        d.digits = w;
        d.exponent -= fraction;
    } else {
        significant_digits(mantissa, mantissa_end, d);
    }
    return d;
}

// Decimal digits of w, at least 1.
static int length(std::uint64_t w) {
    int n = 1;
    for (; w >= 10; w /= 10) ++n;
    return n;
}

double decimal_value(const Decimal& d, const char* first) noexcept {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double value = 0;
    if (d.digits == 0) {
        value = 0;
    } else if (d.exact && d.digits <= std::uint64_t{1} << 53 && d.exponent >= -22 &&
               d.exponent <= 22) {
        // Both exact doubles: one correctly rounded operation.
        double x = static_cast<double>(d.digits);
        value = d.exponent < 0 ? x / powers[-d.exponent] : x * powers[d.exponent];
    } else {
        first += *first == '+' || *first == '-';
        auto [ptr, ec] = std::from_chars(first, d.end, value);
        if (ec == std::errc::result_out_of_range)
            value = d.exponent + length(d.digits) - 1 > 0 ? std::numeric_limits<double>::infinity()
                                                          : 0.0;
    }
    return d.negative ? -value : value;
}

double real_value(const char* first, const char* last) noexcept {
    return decimal_value(scan_decimal(first, last), first);
}

long long integer_value(const char* first, const char* last) noexcept {
    bool negative = *first == '-';
    if (*first == '+' || *first == '-') ++first;
    if (last - first <= 18) {
        std::uint64_t w = 0;
        for (const char* p = first; p < last; ++p)
            w = w * 10 + static_cast<std::uint64_t>(*p - '0');
        auto value = static_cast<long long>(w);
        return negative ? -value : value;
    }
    // Accumulated as a negative number, which reaches LLONG_MIN.
    long long value = 0;
    for (; first < last; ++first) {
        int digit = *first - '0';
        if (value < (LLONG_MIN + digit) / 10) {
            value = LLONG_MIN;
            continue;
        }
        value = value * 10 - digit;
    }
    if (negative) return value;
    return value == LLONG_MIN ? LLONG_MAX : -value;
}

} // namespace enh
