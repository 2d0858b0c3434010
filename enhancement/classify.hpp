// Stage 1's classifiers, one per instruction set, all alike: each gives the masks of 64 bytes and
// checks each pair of neighbours against the real grammar; clean(): no byte so far broke a rule.
#pragma once

#include "numbers.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace enh {

// A bit per byte; of a byte of no class, which breaks the text, anything.
struct Masks {
    std::uint64_t blank, point, exp, feed;
};

// The index checks the rules' grammar but for glued reals ("12-3", "1.5.5"), read field by field:
//   real = [sign] digits ["." [digits]] [("e" | "E") [sign] digits]
//        | [sign] "." digits [("e" | "E") [sign] digits]
// The classifiers reject the neighbours klass::barred lists and bytes of no class; check_block in
// index.cpp checks the rest.

struct Classes {
    std::uint64_t blank, digit, sign, point, exp, feed;

    // Those of the bytes from at on.
    void add(int at, std::uint64_t b, std::uint64_t d, std::uint64_t s, std::uint64_t p,
             std::uint64_t e, std::uint64_t f) {
        blank |= b << at, digit |= d << at, sign |= s << at;
        point |= p << at, exp |= e << at, feed |= f << at;
    }
};

// The class byte of the table classifiers: the look-ups by a byte's low and high four bits, ANDed.
// Its low four bits are digit, sign, point or exp, or none for a blank; no class: no bit at all.
namespace klass {
constexpr std::uint8_t digit = 0x01, sign = 0x02, point = 0x04, exp = 0x08;
constexpr std::uint8_t space = 0x10, feed = 0x20, control = 0x40; // "\t" to "\r"
constexpr std::uint8_t blank = space | control;
// In a look-up by the class of the byte before: a point after no digit.
constexpr std::uint8_t bare = point | digit;

constexpr std::array<std::uint8_t, 16> low = {
    digit | space, digit,           digit,          digit,
    digit,         digit | exp,     digit,          digit,
    digit,         digit | control, control | feed, control | sign,
    control,       control | sign,  point,          0};
constexpr std::array<std::uint8_t, 16> high = {
    control | feed, 0, space | sign | point, digit, exp, 0, exp, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// clang-format off
// By the low four bits of the class of the byte before, the classes that may not follow it.
constexpr std::array<std::uint8_t, 16> barred = [] {
    std::array<std::uint8_t, 16> t{};
    t[0]     = exp;
    t[digit] = sign;
    t[sign]  = sign | exp | blank;
    t[point] = sign | point;
    t[bare]  = sign | point | exp | blank;
    t[exp]   = point | exp | blank;
    return t;
}();
// clang-format on
// barred turned: a class & allowed[before] is 0 where it is barred or none, so one min finds both.
constexpr std::array<std::uint8_t, 16> allowed = [] {
    std::array<std::uint8_t, 16> t{};
    for (std::size_t k = 0; k < 16; ++k) {
        std::uint8_t b = barred[k];
        if (b & blank) b |= feed;
        t[k] = static_cast<std::uint8_t>(~b & 0x7f);
    }
    return t;
}();
// Makes a point's class bare where the byte before it lacks the digit bit, which only a digit has.
constexpr std::array<std::uint8_t, 16> to_bare = [] {
    std::array<std::uint8_t, 16> t{};
    t[point] = bare ^ point;
    return t;
}();
static_assert((bare ^ point) == digit);
} // namespace klass

// The bytes just after those of m, the block before having had before.
[[gnu::always_inline]] inline static std::uint64_t after(std::uint64_t m, std::uint64_t before) {
    return (m << 1) | (before >> 63);
}

// Without a table look-up: Of gives the classes of the 64 bytes at p, checked on their masks.
template <Classes (*Of)(const char*)> struct Neighbours {
    // The block before's (at first, blanks) blank, digit, sign, point after digit, bare point, exp.
    std::array<std::uint64_t, 6> last{~std::uint64_t{0}, 0, 0, 0, 0, 0};
    std::uint64_t broken = 0;

    [[gnu::always_inline]] Masks block(const char* p) {
        const Classes c = Of(p);
        std::uint64_t bare = c.point & ~after(c.digit, last[1]);
        // The byte before's class, as barred is indexed; the byte after's, by its bits.
        const std::uint64_t before[6] = {c.blank, c.digit, c.sign, c.point & ~bare, bare, c.exp};
        constexpr std::uint8_t index[6] = {0,           klass::digit, klass::sign, klass::point,
                                           klass::bare, klass::exp};
        const std::uint64_t following[5] = {c.blank, c.digit, c.sign, c.point, c.exp};
        constexpr std::uint8_t bits[5] = {klass::blank, klass::digit, klass::sign, klass::point,
                                          klass::exp};
        broken |= ~(c.blank | c.digit | c.sign | c.point | c.exp);
        for (std::size_t x = 0; x < 6; ++x) {
            std::uint64_t barred = 0;
            for (std::size_t y = 0; y < 5; ++y)
                if (klass::barred[index[x]] & bits[y]) barred |= following[y];
            broken |= after(before[x], last[x]) & barred;
            last[x] = before[x];
        }
        return {c.blank, c.point, c.exp, c.feed};
    }
    bool clean() const { return broken == 0; }
};

inline Classes byte_classes(const char* p) {
    Classes c{};
    for (int i = 0; i < 64; ++i) {
        char ch = p[i];
        std::uint64_t bit = std::uint64_t{1} << i;
        if (is_blank(ch)) c.blank |= bit;
        if (is_digit(ch)) c.digit |= bit;
        if (is_sign(ch)) c.sign |= bit;
        if (ch == '.') c.point |= bit;
        if (ch == 'e' || ch == 'E') c.exp |= bit;
        if (ch == '\n') c.feed |= bit;
    }
    return c;
}
using ClassifyBytes = Neighbours<byte_classes>;

#if defined(__SSE2__)
[[gnu::always_inline]] inline static std::uint64_t bits(__m128i m) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(m));
}

[[gnu::always_inline]] inline Classes sse2_classes(const char* p) {
    Classes c{};
    for (int k = 0; k < 4; ++k) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // Unsigned x <= n as min(x, n) == x.
        __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
        __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
        __m128i t = _mm_sub_epi8(v, _mm_set1_epi8('\t'));
        __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(4)), t),
                                     _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
        __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('+')),
                                    _mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
        __m128i point = _mm_cmpeq_epi8(v, _mm_set1_epi8('.'));
        __m128i exp = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'));
        __m128i feed = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
        c.add(16 * k, bits(blank), bits(digit), bits(sign), bits(point), bits(exp), bits(feed));
    }
    return c;
}
using ClassifySse2 = Neighbours<sse2_classes>;
#endif

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] inline static std::uint64_t bits(__m256i m) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

[[gnu::target("avx2")]] inline static __m256i table(const std::array<std::uint8_t, 16>& t) {
    __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data()));
    return _mm256_broadcastsi128_si256(half);
}

// Not always_inline, checked against index_with's target (none): the AVX2 indexers flatten it in.
struct ClassifyAvx2 {
    __m256i last;  // the classes of the 32 bytes before
    __m256i least; // the least of each place's allowed classes: 0 where a byte broke a rule

    [[gnu::target("avx2")]] ClassifyAvx2()
        : last(_mm256_set1_epi8(klass::space)), least(_mm256_set1_epi8(0x7f)) {}

    [[gnu::target("avx2")]] Masks block(const char* p) {
        const Masks a = half(p), b = half(p + 32);
        return {a.blank | b.blank << 32, a.point | b.point << 32, a.exp | b.exp << 32,
                a.feed | b.feed << 32};
    }
    [[gnu::target("avx2")]] Masks half(const char* p) {
        const __m256i low = table(klass::low), high = table(klass::high);
        const __m256i allowed = table(klass::allowed), to_bare = table(klass::to_bare);
        __m256i fifteen = _mm256_set1_epi8(15);
        // One register for both uses, which GCC would otherwise hold twice.
        __asm__("" : "+x"(fifteen));
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i c = _mm256_and_si256(
            _mm256_shuffle_epi8(low, v),
            _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), fifteen)));
        __m256i lane = _mm256_permute2x128_si256(last, c, 0x21);
        __m256i before = _mm256_alignr_epi8(c, lane, 15);
        __m256i before2 = _mm256_alignr_epi8(c, lane, 14);
        before = _mm256_or_si256(
            before, _mm256_andnot_si256(before2, _mm256_shuffle_epi8(to_bare, before)));
        least = _mm256_min_epu8(least, _mm256_and_si256(_mm256_shuffle_epi8(allowed, before), c));
        last = c;
        // A blank's class is above 15; the shifts take a point's, exp's and feed's bit to bit 7.
        static_assert(klass::point << 5 == 0x80 && klass::exp << 4 == 0x80 &&
                      klass::feed << 2 == 0x80);
        return {bits(_mm256_cmpgt_epi8(c, fifteen)), bits(_mm256_slli_epi16(c, 5)),
                bits(_mm256_slli_epi16(c, 4)), bits(_mm256_slli_epi16(c, 2))};
    }
    [[gnu::target("avx2")]] bool clean() const {
        return bits(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())) == 0;
    }
};

alignas(64) inline constexpr std::array<std::uint8_t, 64> places64 = [] {
    std::array<std::uint8_t, 64> t{};
    for (std::size_t i = 0; i < 64; ++i) t[i] = static_cast<std::uint8_t>(i);
    return t;
}();

// Masked: GCC warns that the unmasked broadcast reads an unset register.
[[gnu::target("avx512f,avx512bw")]] inline static __m512i
table512(const std::array<std::uint8_t, 16>& t) {
    __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data()));
    return _mm512_maskz_broadcast_i32x4(0xffff, half);
}

// The bytes whose class has any of the bits of k.
[[gnu::target("avx512f,avx512bw")]] inline static std::uint64_t bits(__m512i c, std::uint8_t k) {
    return _mm512_test_epi8_mask(c, _mm512_set1_epi8(static_cast<char>(k)));
}

// AVX2's look-ups over all 64 bytes at once; the masks come straight from tests of the class bits.
struct ClassifyAvx512 {
    __m512i last, least;

    [[gnu::target("avx512f,avx512bw")]] ClassifyAvx512()
        : last(_mm512_set1_epi8(klass::space)), least(_mm512_set1_epi8(0x7f)) {}

    [[gnu::target("avx512f,avx512bw")]] Masks block(const char* p) {
        const __m512i low = table512(klass::low), high = table512(klass::high);
        const __m512i allowed = table512(klass::allowed), to_bare = table512(klass::to_bare);
        __m512i v = _mm512_loadu_si512(p);
        __m512i c =
            _mm512_and_si512(_mm512_shuffle_epi8(low, v),
                             _mm512_shuffle_epi8(high, _mm512_and_si512(_mm512_srli_epi16(v, 4),
                                                                        _mm512_set1_epi8(0x0f))));
        // The 16 bytes before each 16: the block before's last, then this one's.
        __m512i lane = _mm512_maskz_alignr_epi64(0xff, c, last, 6);
        __m512i before = _mm512_alignr_epi8(c, lane, 15);
        __m512i before2 = _mm512_alignr_epi8(c, lane, 14);
        // before | (~before2 & to_bare[before])
        before =
            _mm512_ternarylogic_epi32(before, before2, _mm512_shuffle_epi8(to_bare, before), 0xf2);
        least = _mm512_min_epu8(least, _mm512_and_si512(_mm512_shuffle_epi8(allowed, before), c));
        last = c;
        return {_mm512_testn_epi8_mask(
                    c, _mm512_set1_epi8(klass::digit | klass::sign | klass::point | klass::exp)),
                bits(c, klass::point), bits(c, klass::exp), bits(c, klass::feed)};
    }
    // index.cpp's offsets() at once: a block holds at most 32 reals; the lists have room past them.
    [[gnu::target("avx512f,avx512bw,avx512vbmi2,popcnt")]] static void
    list(std::uint64_t m, std::size_t at, std::uint16_t*& out) {
        __m512i places = _mm512_maskz_compress_epi8(m, _mm512_load_si512(places64.data()));
        __m512i offsets =
            _mm512_add_epi16(_mm512_cvtepu8_epi16(_mm512_maskz_extracti64x4_epi64(0xf, places, 0)),
                             _mm512_set1_epi16(static_cast<short>(at)));
        _mm512_storeu_si512(out, offsets);
        out += __builtin_popcountll(m);
    }
    [[gnu::target("avx512f,avx512bw")]] bool clean() const {
        return _mm512_cmpeq_epi8_mask(least, _mm512_setzero_si512()) == 0;
    }
};
#endif

#if defined(__aarch64__) && defined(__ARM_NEON)
// No movemask: each byte keeps its place's bit in its eight; pairwise sums gather eight in a byte.
[[gnu::always_inline]] inline static std::uint64_t bits(uint8x16_t m0, uint8x16_t m1, uint8x16_t m2,
                                                        uint8x16_t m3) {
    const uint8x16_t place = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    uint8x16_t low = vpaddq_u8(vandq_u8(m0, place), vandq_u8(m1, place));
    uint8x16_t high = vpaddq_u8(vandq_u8(m2, place), vandq_u8(m3, place));
    uint8x16_t all = vpaddq_u8(low, high);
    all = vpaddq_u8(all, all);
    return vgetq_lane_u64(vreinterpretq_u64_u8(all), 0);
}

struct ClassifyNeon {
    uint8x16_t last = vdupq_n_u8(klass::space);
    uint8x16_t least = vdupq_n_u8(0x7f);

    [[gnu::always_inline]] Masks block(const char* p) {
        const uint8x16_t low = vld1q_u8(klass::low.data()), high = vld1q_u8(klass::high.data());
        const uint8x16_t allowed = vld1q_u8(klass::allowed.data());
        const uint8x16_t fifteen = vdupq_n_u8(15);
        const uint8x16_t to_bare = vld1q_u8(klass::to_bare.data());
        uint8x16_t c[4];
        for (int k = 0; k < 4; ++k) {
            uint8x16_t v = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p + 16 * k));
            c[k] =
                vandq_u8(vqtbl1q_u8(low, vandq_u8(v, fifteen)), vqtbl1q_u8(high, vshrq_n_u8(v, 4)));
            uint8x16_t before = vandq_u8(vextq_u8(last, c[k], 15), fifteen);
            uint8x16_t before2 = vextq_u8(last, c[k], 14);
            before = vorrq_u8(before, vbicq_u8(vqtbl1q_u8(to_bare, before), before2));
            least = vminq_u8(least, vandq_u8(vqtbl1q_u8(allowed, before), c[k]));
            last = c[k];
        }
        auto mask = [&c](std::uint8_t bit) {
            const uint8x16_t b = vdupq_n_u8(bit);
            return bits(vtstq_u8(c[0], b), vtstq_u8(c[1], b), vtstq_u8(c[2], b), vtstq_u8(c[3], b));
        };
        return {~mask(klass::digit | klass::sign | klass::point | klass::exp), mask(klass::point),
                mask(klass::exp), mask(klass::feed)};
    }
    bool clean() const { return vminvq_u8(least) != 0; }
};
#endif

} // namespace enh
