/*
 * Gives the ends of number fields and their values, for callers that do not take the inlined short
 * cuts. A real is scanned once into a Decimal; decimal_value then finds its value by one exact
 * operation where it can, and otherwise through decimal_value_slow and std::from_chars. Nothing is
 * kept between calls.
 */
#include "numbers.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <string_view>

namespace enh {

scan_result scan_real(const char* first, const char* last) noexcept {
    Decimal d;
    bool found = scan_real_as<Scan::end>(first, last, d);
    return {d.end, found ? scan_error::none : scan_error::invalid};
}

scan_result scan_integer(const char* first, const char* last) noexcept {
    bool negative = false;
    const char* p = sign_of(first, last, negative);
    std::uint64_t unused = 0;
    const char* q = take_digits<Scan::end>(p, last, unused);
    return {q, q == p ? scan_error::invalid : scan_error::none};
}

Decimal scan_decimal(const char* first, const char* last) noexcept {
    Decimal d;
    scan_real_as<Scan::digits>(first, last, d);
    return d;
}

double text_value(const char* first, const char* last, std::int64_t leading) noexcept {
    double value = 0;
    // Out of range, from_chars leaves value as it was, so leading decides: 400 for "1e400" gives
    // an infinity, -400 for "1e-400" a zero.
    if (std::from_chars(first, last, value).ec == std::errc::result_out_of_range)
        value = leading > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return value;
}

// Decimal digits of w, at least 1.
static std::int64_t length(std::uint64_t w) {
    std::int64_t n = 1;
    for (; w >= 10; w /= 10) ++n;
    return n;
}

double decimal_value_slow(Decimal d, const char* first) noexcept {
    double value = 0;
    if (d.digits != 0) {
        // from_chars takes no plus sign; a minus is put back at the end.
        first += is_sign(*first);
        // The exponent is that of the last digit: 123 with -2 is 1.23, whose first digit has the
        // power -2 + 3 - 1 = 0.
        value = text_value(first, d.end, d.exponent + length(d.digits) - 1);
    }
    return d.negative ? -value : value;
}

double real_value(const char* first, const char* last) noexcept {
    return decimal_value(scan_decimal(first, last), first);
}

// Texts of 19 digits compare as their numbers do, but only without leading zeros, which
// integer_value skips first.
long long integer_of_digits(bool negative, const char* digits, std::size_t n) noexcept {
    // The magnitude of LLONG_MIN is one more than LLONG_MAX's: both clamp
    // alike.
    if (n > 19 || (n == 19 && std::string_view(digits, n) > "9223372036854775807"))
        return negative ? LLONG_MIN : LLONG_MAX;
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i) w = w * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    auto value = static_cast<long long>(w);
    return negative ? -value : value;
}

long long integer_value(const char* first, const char* last) noexcept {
    bool negative = false;
    const char* p = sign_of(first, last, negative);
    while (p < last && *p == '0') ++p;
    return integer_of_digits(negative, p, static_cast<std::size_t>(last - p));
}

long long whole_part(double x) noexcept {
    // 2^63 is exact as a double, while LLONG_MAX is not.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (x >= limit) return LLONG_MAX;
    if (x < -limit) return LLONG_MIN;
    return static_cast<long long>(x);
}

} // namespace enh
