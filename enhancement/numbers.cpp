#include "numbers.hpp"

#include <charconv>
#include <climits>
#include <limits>

namespace enh {

// Where the n digits at p end; Value: w = w * 10^n + them, wrapping past 19 digits (callers allow).
template <bool Value>
[[gnu::always_inline]] static inline const char* take_digits(const char* p, const char* last,
                                                             std::uint64_t& w) {
    if constexpr (std::endian::native == std::endian::little) {
        for (; last - p >= 8; p += 8) {
            std::uint64_t v = eight::load(p), part = 0;
            int n = 0;
            if (eight::leading(v, n, part)) {
                if constexpr (Value) w = w * eight::tens[n] + part;
                return p + n;
            }
            if constexpr (Value) w = w * 100000000 + eight::digits(v);
        }
    }
    for (; p < last && is_digit(*p); ++p)
        if constexpr (Value) w = w * 10 + static_cast<std::uint64_t>(*p - '0');
    return p;
}

struct Decimal {
    const char* end = nullptr;
    // The mantissa's digits where 19 or fewer (exact), else its first 19 significant ones.
    std::uint64_t digits = 0;
    std::int64_t exponent = 0; // the value is digits * 10^exponent
    bool exact = false;
    bool negative = false;
};

// Where the real at first ends (d.end; false where none begins there) and, with Digits, its digits.
template <bool Digits>
[[gnu::always_inline]] static inline bool scan_real_as(const char* first, const char* last,
                                                       Decimal& d) {
    const char* p = sign_of(first, last, d.negative);
    const char* mantissa = p;
    std::uint64_t w = 0;
    p = take_digits<Digits>(p, last, w);
    std::ptrdiff_t whole = p - mantissa, fraction = 0;
    if (p < last && *p == '.') {
        const char* f = ++p;
        p = take_digits<Digits>(p, last, w);
        fraction = p - f;
    }
    if (whole + fraction == 0) {
        d.end = p;
        return false; // no digit, or a point alone
    }
    const char* mantissa_end = p;
    if (const char* e = exponent_digits(p, last)) {
        std::int64_t exponent = 0;
        for (; e < last && is_digit(*e); ++e)
            if constexpr (Digits) exponent = add_exponent_digit(exponent, *e);
        d.exponent = mantissa_end[1] == '-' ? -exponent : exponent; // any sign follows the "e"
        p = e;
    }
    d.end = p;
    if constexpr (!Digits) return true;
    d.exact = whole + fraction <= 19; // up to 19 digits, leading zeros too: w cannot have wrapped
    if (d.exact) {
        d.digits = w;
        d.exponent -= fraction;
        return true;
    }
    Significant<19> s;
    for (const char* q = mantissa; q < mantissa_end; ++q)
        if (*q != '.') s.add(*q, q > mantissa + whole);
    for (std::size_t i = 0; i < s.count; ++i)
        d.digits = d.digits * 10 + static_cast<std::uint64_t>(s.digits[i] - '0');
    d.exponent += s.point - static_cast<std::int64_t>(s.count);
    return true;
}

scan_result scan_real(const char* first, const char* last) noexcept {
    Decimal d;
    bool found = scan_real_as<false>(first, last, d);
    return {d.end, found ? scan_error::none : scan_error::invalid};
}

scan_result scan_integer(const char* first, const char* last) noexcept {
    bool negative = false;
    const char* p = sign_of(first, last, negative);
    std::uint64_t unused = 0;
    const char* q = take_digits<false>(p, last, unused);
    return {q, q == p ? scan_error::invalid : scan_error::none};
}

double real_value(const char* first, const char* last) noexcept {
    Decimal d;
    scan_real_as<true>(first, last, d);
    if (d.exact && d.digits <= std::uint64_t{1} << 53 && d.exponent >= -22 && d.exponent <= 22)
        return exact_value(d.digits, d.exponent, d.negative);
    double value = 0;
    if (d.digits != 0 && std::from_chars(first + is_sign(*first), d.end, value).ec ==
                             std::errc::result_out_of_range) {
        // The first significant digit's power of ten tells infinity from zero.
        std::int64_t leading = d.exponent;
        for (std::uint64_t w = d.digits; w >= 10; w /= 10) ++leading;
        value = leading > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return d.negative ? -value : value;
}

long long integer_of_digits(bool negative, const char* first, const char* last) noexcept {
    std::uint64_t w = 0;
    take_digits<true>(first, last, w);
    // The magnitude of LLONG_MIN is one more than LLONG_MAX's: both clamp alike.
    if (last - first > 19 || w > std::uint64_t{LLONG_MAX}) return negative ? LLONG_MIN : LLONG_MAX;
    auto value = static_cast<long long>(w);
    return negative ? -value : value;
}

long long integer_value(const char* first, const char* last) noexcept {
    bool negative = false;
    const char* p = sign_of(first, last, negative);
    while (p < last && *p == '0') ++p;
    return integer_of_digits(negative, p, last);
}

} // namespace enh
