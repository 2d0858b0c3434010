#include "long_field.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

namespace enh {

// The look-ahead is bounded, so a long run of number characters is read
// once. A field that could go on past a quarter of the buffer, and past 64
// characters, is too long to hold.
scan_result scan_field(Input& in, bool real) {
    const auto longest =
        static_cast<std::ptrdiff_t>(std::max<std::size_t>(in.buffer.size() / 4, 64));
    for (;;) {
        scan_result s = real ? scan_real(in.cur, in.end) : scan_integer(in.cur, in.end);
        if (in.eof) return s;
        if (s.ec == scan_error::none ? in.end - s.ptr >= scan_lookahead : s.ptr < in.end) return s;
        if (in.end - in.cur >= longest) return {nullptr, scan_error::none};
        fill(in);
    }
}

void read_long(Input& in, bool real, LongField& f) {
    f = LongField{};
    in.cur = sign_of(in.cur, in.end, f.negative);
    bool fraction = false;
    // Digits and a point, as far as they go, a buffer at a time.
    for (;;) {
        const char* p = in.cur;
        for (; p < in.end; ++p) {
            if (*p == '.' && real && !fraction) {
                fraction = f.real = true;
                continue;
            }
            if (!is_digit(*p)) break;
            f.mantissa.add(*p, fraction);
        }
        in.cur = p;
        if (p < in.end || !fill(in)) break;
    }
    if (!real) return;
    have(in, scan_lookahead);
    const char* digit = exponent_digits(in.cur, in.end);
    if (!digit) return;
    bool negative = digit[-1] == '-';
    f.real = true;
    in.cur = digit;
    for (;;) {
        const char* p = in.cur;
        for (; p < in.end && is_digit(*p); ++p) f.exponent = add_exponent_digit(f.exponent, *p);
        in.cur = p;
        if (p < in.end || !fill(in)) break;
    }
    if (negative) f.exponent = -f.exponent;
}

// The value of a long real: its kept digits, and a 1 after them where more
// follow, read as a short text.
double long_value(const LongField& f) {
    const Significant<768>& m = f.mantissa;
    char text[800] = "-0.";
    std::memcpy(text + 3, m.digits.data(), m.count);
    char* p = text + 3 + m.count;
    if (m.more) *p++ = '1';
    *p++ = 'e';
    p = std::to_chars(p, text + sizeof text, m.point + f.exponent).ptr;
    return real_value(text + !f.negative, p);
}

// The value of a long integer, clamped to long long: every digit of a
// number of no more than 768 is kept.
long long long_integer(const LongField& f) {
    const Significant<768>& m = f.mantissa;
    if (m.point > static_cast<std::int64_t>(m.count)) return f.negative ? LLONG_MIN : LLONG_MAX;
    return integer_of_digits(f.negative, m.digits.data(), m.digits.data() + m.count);
}

} // namespace enh
