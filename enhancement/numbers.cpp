#include "numbers.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>

namespace enh {

// Eight bytes at a time where the machine is little-endian: a set high bit in
// each byte of the mask that is no digit.
static std::uint64_t non_digits(std::uint64_t v) {
    constexpr std::uint64_t high = 0x8080808080808080, low7 = 0x7f7f7f7f7f7f7f7f;
    std::uint64_t b = v & low7;
    std::uint64_t at_least_0 = (b + 0x5050505050505050) & high;
    std::uint64_t above_9 = (b + 0x4646464646464646) & high;
    return ~(at_least_0 & ~above_9 & ~v) & high;
}

static const char* skip_digits(const char* p, const char* last) {
    if constexpr (std::endian::native == std::endian::little) {
        while (last - p >= 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            std::uint64_t stop = non_digits(v);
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
    if (q < last && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        if (e < last && (*e == '+' || *e == '-')) ++e;
        const char* x = skip_digits(e, last);
        if (x != e) q = x;
    }
    return {q, scan_error::none};
}

scan_result scan_integer(const char* first, const char* last) noexcept {
    const char* p = first;
    if (p < last && (*p == '+' || *p == '-')) ++p;
    const char* q = skip_digits(p, last);
    return {q, q == p ? scan_error::invalid : scan_error::none};
}

// The exponent of a real text whose mantissa ends at p, clamped well inside
// the range of long long; 0 without one.
static long long exponent_value(const char* p, const char* last) {
    constexpr long long clamp = 1'000'000'000'000;
    if (p == last) return 0;
    ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    long long exponent = 0;
    for (; p < last; ++p) exponent = std::min(clamp, exponent * 10 + (*p - '0'));
    return negative ? -exponent : exponent;
}

// Decimal exponent of the leading nonzero digit of a real text without its
// sign; the text has a nonzero digit.
static long long leading_exponent(const char* first, const char* last) {
    const char* mantissa_end =
        std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
    long long lead = std::find(first, mantissa_end, '.') - first - 1;
    for (const char* p = first; p < mantissa_end && (*p == '0' || *p == '.'); ++p)
        lead -= *p == '0';
    return lead + exponent_value(mantissa_end, last);
}

// w * 10^n + the n digits at p, eight at a time where it can; it wraps
// beyond 19 digits. Returns the end of the digits.
[[gnu::always_inline]] inline static const char* accumulate_digits(const char* p, const char* last,
                                                                   std::uint64_t& w) {
    if constexpr (std::endian::native == std::endian::little) {
        while (last - p >= 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            if (non_digits(v) != 0) break;
            v = ((v & 0x0f0f0f0f0f0f0f0f) * 2561) >> 8;
            v = ((v & 0x00ff00ff00ff00ff) * 6553601) >> 16;
            v = ((v & 0x0000ffff0000ffff) * 42949672960001) >> 32;
            w = w * 100000000 + v;
            p += 8;
        }
    }
    for (; p < last && is_digit(*p); ++p) w = w * 10 + static_cast<std::uint64_t>(*p - '0');
    return p;
}

// The value of w * 10^exponent when both are exact doubles, so that one
// correctly rounded operation gives it; false otherwise.
[[gnu::always_inline]] inline static bool exact_value(const char* first, const char* last,
                                                      double& value) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::uint64_t w = 0;
    const char* p = first;
    p = accumulate_digits(p, last, w);
    std::ptrdiff_t digits = p - first, fraction = 0;
    if (p < last && *p == '.') {
        const char* f = ++p;
        p = accumulate_digits(p, last, w);
        fraction = p - f;
    }
    // Up to 19 digits w cannot have wrapped.
    if (digits + fraction > 19 || w > std::uint64_t{1} << 53) return false;
    long long exponent = exponent_value(p, last) - fraction;
    if (exponent < -22 || exponent > 22) return w == 0 && (value = 0.0, true);
    double x = static_cast<double>(w);
    value = exponent < 0 ? x / powers[-exponent] : x * powers[exponent];
    return true;
}

double real_value(const char* first, const char* last) noexcept {
    bool negative = *first == '-';
    if (*first == '+' || *first == '-') ++first;
    double value = 0;
    if (exact_value(first, last, value)) return negative ? -value : value;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range)
        value = leading_exponent(first, last) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

long long integer_value(const char* first, const char* last) noexcept {
    bool negative = *first == '-';
    if (*first == '+' || *first == '-') ++first;
    if (last - first <= 18) {
        std::uint64_t w = 0;
        accumulate_digits(first, last, w);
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
