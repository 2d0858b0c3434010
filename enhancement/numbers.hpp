// Number texts: where a real or an integer ends, and what it is worth.
//   real = [sign] mantissa [("e" | "E") [sign] digits]    integer = [sign] digits
//   mantissa = digits ["." [digits]] | "." digits          sign = "+" | "-"
// A field is the longest text its grammar fits: as an integer "1.0" is "1", as a real "2e+x" "2".
// A real is its correctly rounded double (out of range: infinite, zero or subnormal as it rounds);
// an integer out of range is clamped to long long. Nothing here skips blanks, allocates or throws.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace enh {

__extension__ using wide = __int128; // as two indexes' difference, which may pass long long

constexpr bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
constexpr bool is_sign(char c) { return c == '+' || c == '-'; }

enum class scan_error : std::uint8_t {
    none,    // a field was taken; ptr is just past it
    invalid, // none starts at first; ptr is the first character that does not fit
};

struct scan_result {
    const char* ptr;
    scan_error ec;
};

// Nothing after last can extend a field.
scan_result scan_real(const char* first, const char* last) noexcept;
scan_result scan_integer(const char* first, const char* last) noexcept;

// How far past a scan's end the text can change its field: "2e+" is a real only if a digit follows.
inline constexpr int scan_lookahead = 3;

inline const char* sign_of(const char* p, const char* last, bool& negative) {
    negative = p < last && *p == '-';
    return p + (p < last && is_sign(*p));
}

// Where the digits of an exponent at p begin ("e" or "E", a sign or none, a digit); else null.
inline const char* exponent_digits(const char* p, const char* last) {
    if (p == last || (*p | 0x20) != 'e') return nullptr;
    ++p;
    p += p < last && is_sign(*p);
    return p < last && is_digit(*p) ? p : nullptr;
}

// Clamped far beyond any exponent that can change a double.
inline std::int64_t add_exponent_digit(std::int64_t exponent, char digit) {
    constexpr std::int64_t clamp = 1'000'000'000'000;
    exponent = exponent * 10 + (digit - '0');
    return exponent < clamp ? exponent : clamp;
}

// The first N significant digits of a mantissa, given a character at a time: a real's correctly
// rounded value depends only on its first 768 and on whether a digit other than zero follows.
template <std::size_t N> struct Significant {
    std::array<char, N> digits{};
    std::size_t count = 0;  // kept
    bool more = false;      // a digit other than zero follows them
    std::int64_t point = 0; // the mantissa is 0.digits * 10^point

    void add(char c, bool fraction) {
        if (count == 0 && c == '0') {
            point -= fraction;
            return;
        }
        if (count < N)
            digits[count++] = c;
        else
            more = more || c != '0';
        point += !fraction;
    }
};

// digits * 10^exponent, correctly rounded where digits <= 2^53 and |exponent| <= 22: both exact.
[[gnu::always_inline]] inline double exact_value(std::uint64_t digits, std::int64_t exponent,
                                                 bool negative) noexcept {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double x = static_cast<double>(digits);
    x = exponent < 0 ? x / powers[-exponent] : x * powers[exponent];
    return negative ? -x : x;
}

// The values of texts that scan_real and scan_integer took whole.
double real_value(const char* first, const char* last) noexcept;
long long integer_value(const char* first, const char* last) noexcept;
// The integer of the digits [first, last), the first of them not zero.
long long integer_of_digits(bool negative, const char* first, const char* last) noexcept;

// Eight characters at a time, the first in the lowest byte (little-endian).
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

inline constexpr std::uint64_t tens[] = {1,      10,      100,      1000,     10000,
                                         100000, 1000000, 10000000, 100000000};

inline std::uint64_t load(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Text the index has checked holds only digits, signs, points, "e", "E" and whitespace: of these
// only a digit has bit 4 set, and only whitespace lies at or below ' '.
constexpr std::uint64_t checked_non_digits(std::uint64_t v) { return ~v & 0x1010101010101010; }
constexpr bool checked_digit(char c) { return (c & 0x10) != 0; }
constexpr bool checked_blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// How many digits v begins with, and their value: at most seven, else false.
template <bool Checked = false>
[[gnu::always_inline]] inline bool leading(std::uint64_t v, int& n, std::uint64_t& value) {
    std::uint64_t stop = Checked ? checked_non_digits(v) : non_digits(v);
    if (stop == 0) return false;
    n = std::countr_zero(stop) >> 3;
    value = n == 0 ? 0 : digits(v << (64 - 8 * n));
    return true;
}

} // namespace eight

// How many bytes from a real's first the readers of checked text may read.
inline constexpr std::ptrdiff_t checked_reach = 32;

// A count with its text beside it, to match a numbered table's next index unread; only below 10^7.
struct Odometer {
    std::uint64_t text = 0, mask = 0xff; // a NUL, which checked text holds none of
    std::uint64_t one = 0;               // one at the last digit
    int last = 0;                        // where that digit lies, in bits
    std::size_t size = 1;                // and how many digits there are
    long long value = 0;

    explicit Odometer(long long from) : value(from) {
        if (std::endian::native != std::endian::little || from < 0 || from >= 10000000) return;
        char digits[8];
        size = 0;
        for (long long v = from; size == 0 || v > 0; v /= 10)
            digits[size++] = static_cast<char>('0' + v % 10);
        text = 0;
        for (std::size_t i = 0; i < size; ++i)
            text |= std::uint64_t{static_cast<unsigned char>(digits[size - 1 - i])} << 8 * i;
        last = 8 * static_cast<int>(size - 1);
        one = std::uint64_t{1} << last;
        mask = ~std::uint64_t{0} >> (64 - 8 * size);
    }
    // Whether the checked text at p is this number whole: its digits, then whitespace.
    [[gnu::always_inline]] bool matches(const char* p) const {
        return ((eight::load(p) ^ text) & mask) == 0 && eight::checked_blank(p[size]);
    }
    [[gnu::always_inline]] void next() {
        ++value;
        if (((text >> last) & 0xff) != '9') {
            text += one;
            return;
        }
        // Trailing nines turn to noughts and the digit before goes up; all nines: a digit more.
        // Of the digits, last on top, the nines are the bytes of zero.
        std::uint64_t others = (text ^ 0x3939393939393939) << (56 - last);
        if (others == 0) {
            *this = Odometer(value);
            return;
        }
        int nines = std::countl_zero(others) / 8;
        std::uint64_t run = (std::uint64_t{0x0101010101010101} >> (64 - 8 * nines))
                            << (last + 8 - 8 * nines);
        text = text - 9 * run + (one >> 8 * nines);
    }
};

// Checked text at p, past any sign, as "%.10e" writes "4.7066320259e-01": its mantissa's 11 digits
// as an integer and its exponent's 2, or false. Reads 17 bytes, comparing 16 at once: of checked
// bytes only digits match '0' in bits 0xf0, "e" and "E" 0x65 in 0xdf, and "+" and "-" 0x2b in 0xf9.
namespace scientific {
// clang-format off
alignas(16) inline constexpr std::uint8_t layout[16] = {
    '0', '.', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', 'e', '+', '0', '0'};
alignas(16) inline constexpr std::uint8_t bits[16] = {
    0xf0, 0xff, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xdf, 0xf9, 0xf0, 0xf0};
// clang-format on

// The reference for scientific_digits, which takes fewer instructions where 16 bytes load at once.
[[gnu::always_inline]] inline bool portable(const char* p, std::uint64_t& mantissa,
                                            std::int64_t& written) noexcept {
    if constexpr (std::endian::native != std::endian::little) return false;
    using eight::digits, eight::load;
    if (eight::checked_digit(p[16])) return false;
    const std::uint64_t a = load(p), b = load(p + 8);
    const auto* l = reinterpret_cast<const char*>(layout);
    const auto* m = reinterpret_cast<const char*>(bits);
    if ((((a ^ load(l)) & load(m)) | ((b ^ load(l + 8)) & load(m + 8))) != 0) return false;
    // The exponent's two digits, tens in the low byte: times 2561, the second byte is their value.
    written = static_cast<std::int64_t>(((b >> 48 & 0x0f0f) * 2561) >> 8 & 0xff);
    mantissa =
        ((a & 15) * 100 + (a >> 16 & 15) * 10 + (a >> 24 & 15)) * 100000000 + digits(load(p + 4));
    return true;
}

} // namespace scientific

// The same, 16 bytes at once: digit pairs weighed by 10 and 1, 100 and 1, then 10000 and 1; rest 0.
#if defined(__SSE2__) && defined(__x86_64__)
[[gnu::always_inline]] inline bool scientific_digits(const char* p, std::uint64_t& mantissa,
                                                     std::int64_t& written) noexcept {
    using scientific::layout, scientific::bits;
    if (eight::checked_digit(p[16])) return false;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i off =
        _mm_and_si128(_mm_xor_si128(v, _mm_load_si128(reinterpret_cast<const __m128i*>(layout))),
                      _mm_load_si128(reinterpret_cast<const __m128i*>(bits)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(off, _mm_setzero_si128())) != 0xffff) return false;
    const __m128i d = _mm_and_si128(v, _mm_set1_epi8(15)), zero = _mm_setzero_si128();
    const __m128i pairs = _mm_packs_epi32(
        _mm_madd_epi16(_mm_unpacklo_epi8(d, zero), _mm_setr_epi16(1, 0, 10, 1, 10, 1, 10, 1)),
        _mm_madd_epi16(_mm_unpackhi_epi8(d, zero), _mm_setr_epi16(10, 1, 10, 1, 0, 0, 10, 1)));
    written = _mm_extract_epi16(pairs, 7);
    // Three digits, four and four, then seven and four.
    const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 0, 0));
    const __m128i sevens =
        _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_setr_epi16(10000, 1, 1, 0, 0, 0, 0, 0));
    const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sevens));
    mantissa = (both & 0xffffffff) * 10000 + (both >> 32);
    return true;
}
#elif defined(__aarch64__) && defined(__ARM_NEON)
[[gnu::always_inline]] inline bool scientific_digits(const char* p, std::uint64_t& mantissa,
                                                     std::int64_t& written) noexcept {
    using scientific::layout, scientific::bits;
    if (eight::checked_digit(p[16])) return false;
    const uint8x16_t v = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
    const uint8x16_t off = vandq_u8(veorq_u8(v, vld1q_u8(layout)), vld1q_u8(bits));
    if (vmaxvq_u8(off) != 0) return false;
    const uint8x16_t d = vandq_u8(v, vdupq_n_u8(15));
    static constexpr std::uint8_t low[8] = {1, 0, 10, 1, 10, 1, 10, 1};
    static constexpr std::uint8_t high[8] = {10, 1, 10, 1, 0, 0, 10, 1};
    static constexpr std::uint16_t hundreds[8] = {100, 1, 100, 1, 100, 1, 0, 0};
    const uint16x8_t pairs = vpaddq_u16(vmull_u8(vget_low_u8(d), vld1_u8(low)),
                                        vmull_u8(vget_high_u8(d), vld1_u8(high)));
    written = vgetq_lane_u16(pairs, 7);
    const uint32x4_t fours = vpaddlq_u16(vmulq_u16(pairs, vld1q_u16(hundreds)));
    mantissa =
        (std::uint64_t{vgetq_lane_u32(fours, 0)} * 10000 + vgetq_lane_u32(fours, 1)) * 10000 +
        vgetq_lane_u32(fours, 2);
    return true;
}
#else
[[gnu::always_inline]] inline bool scientific_digits(const char* p, std::uint64_t& mantissa,
                                                     std::int64_t& written) noexcept {
    return scientific::portable(p, mantissa, written);
}
#endif

// Checked text at p as 1 to 7 digits, a point and up to 15 decimals: how many digits lie before and
// after the point, and all as one integer; false where not so, or (Canonical) led by a needless 0.
template <bool Canonical = false>
[[gnu::always_inline]] inline bool point_digits(const char* p, int& whole, int& fraction,
                                                std::uint64_t& w) noexcept {
    // One digit before the point, as most have, or up to seven.
    whole = 1;
    w = static_cast<std::uint64_t>(p[0] & 15);
    if (p[1] != '.' || !eight::checked_digit(p[0])) {
        if (!eight::leading<true>(eight::load(p), whole, w) || whole == 0 ||
            (Canonical && whole > 1 && *p == '0') || p[whole] != '.')
            return false;
    }
    // The decimals, up to eight from each word.
    const char* f = p + whole + 1;
    const std::uint64_t b = eight::load(f);
    std::uint64_t part = 0;
    if (eight::leading<true>(b, fraction, part)) {
        w = w * eight::tens[fraction] + part;
    } else {
        int more = 0;
        if (!eight::leading<true>(eight::load(f + 8), more, part)) return false;
        w = (w * 100000000 + eight::digits(b)) * eight::tens[more] + part;
        fraction = 8 + more;
    }
    return true;
}

// The value of a real at first (checked_reach bytes checked) as printf and Fortran write most: a
// sign or none, then "%.10e"'s layout or point_digits' of up to 15 digits and "e", a sign and two
// digits or no exponent ("-12.5", "1.25E+03"); false for other text, or where exact_value cannot.
[[gnu::always_inline]] inline bool checked_value(const char* first, double& x) noexcept {
    if constexpr (std::endian::native != std::endian::little) return false;
    const bool negative = *first == '-';
    const char* p = first + is_sign(*first);
    std::uint64_t w = 0;
    if (std::int64_t written = 0; scientific_digits(p, w, written)) {
        // Of "+" and "-", only "-" has bit 2.
        const std::int64_t exponent = (p[13] & 4 ? -written : written) - 10;
        if (exponent >= -22 && exponent <= 22) {
            x = exact_value(w, exponent, negative);
            return true;
        }
    }
    int whole = 0, fraction = 0;
    if (!point_digits(p, whole, fraction, w) || whole + fraction > 15) return false;
    // After the decimals, an exponent or whitespace; "e" and its sign match as in scientific::bits.
    const char* e = p + whole + 1 + fraction;
    int exponent = -fraction;
    if ((*e & 0xdf) == 0x45) {
        std::uint32_t word = 0;
        std::memcpy(&word, e, 4);
        // "e", a sign and two digits, and no third.
        if ((word & 0x1010f9df) != 0x10102945 || eight::checked_digit(e[4])) return false;
        int written = static_cast<int>((word >> 16 & 15) * 10 + (word >> 24 & 15));
        exponent += word & 0x400 ? -written : written;
    }
    if (exponent < -22 || exponent > 22) return false;
    x = exact_value(w, exponent, negative);
    return true;
}

} // namespace enh
