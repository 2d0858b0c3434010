#include "index.hpp"

#include "numbers.hpp"

#include <bit>
#include <cstring>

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

// What a classifier gives for 64 bytes, a bit per byte: the blanks (and
// any byte of no class), the points, the exponent letters and the line
// feeds.
struct Masks {
    std::uint64_t blank, point, exp, feed;
};

// The grammar the index checks is that of the rules, less a rare form that
// it leaves to be read field by field: an integer's text glued to the next
// field's ("12-3").
//
//   real = [sign] digits ["." [digits]] [("e" | "E") [sign] digits]
//        | [sign] "." digits [("e" | "E") [sign] digits]
//
// It is checked in two steps. The first, in each classifier, looks at
// neighbours: each pair of bytes below breaks the grammar, and so does a
// byte of no class. A bare point, one after no digit, is told apart by the
// byte before it. The second, check_block below, looks further.
//
//   before \ after   digit  sign  point  exp  blank
//   blank                                 x
//   digit                    x
//   sign                     x            x     x
//   point                    x     x
//   bare point               x     x      x     x
//   exp                            x      x     x

// The classes of the bytes of 64, a bit per byte.
struct Classes {
    std::uint64_t blank, digit, sign, point, exp, feed;

    // The classes of the bytes from at on.
    void add(int at, std::uint64_t b, std::uint64_t d, std::uint64_t s, std::uint64_t p,
             std::uint64_t e, std::uint64_t f) {
        blank |= b << at, digit |= d << at, sign |= s << at;
        point |= p << at, exp |= e << at, feed |= f << at;
    }
};

// The classifiers with a table look-up give each byte a class byte: two
// look-ups, by its low and its high four bits, ANDed. The low four bits of
// a class are one of digit, sign, point or exp, or none for a blank; a
// byte of no class has none at all.
namespace klass {
constexpr std::uint8_t digit = 0x01, sign = 0x02, point = 0x04, exp = 0x08;
constexpr std::uint8_t space = 0x10, feed = 0x20, control = 0x40; // "\t" to "\r"
constexpr std::uint8_t blank = space | control;
// In a look-up by the class of the byte before: a point after no digit.
constexpr std::uint8_t bare = point | digit;

// By the low four bits of a byte, and by the high four.
constexpr std::array<std::uint8_t, 16> low = {
    digit | space, digit,           digit,          digit,
    digit,         digit | exp,     digit,          digit,
    digit,         digit | control, control | feed, control | sign,
    control,       control | sign,  point,          0};
constexpr std::array<std::uint8_t, 16> high = {
    control | feed, 0, space | sign | point, digit, exp, 0, exp, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// clang-format off
// By the low four bits of a class (0 for a blank): the classes that may not
// follow it. This is the table of neighbours above.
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
// By the low four bits of a class: the classes that may follow it, a
// blank's with all of its bits or none. A byte's class ANDed with it is 0
// where the byte breaks the table, as where it has no class, and one
// running minimum finds both.
constexpr std::array<std::uint8_t, 16> allowed = [] {
    std::array<std::uint8_t, 16> t{};
    for (std::size_t k = 0; k < 16; ++k) {
        std::uint8_t b = barred[k];
        if (b & blank) b |= feed;
        t[k] = static_cast<std::uint8_t>(~b & 0x7f);
    }
    return t;
}();
// By the low four bits of a class: what makes a point's class bare, where
// the byte before it is no digit. Of a class byte, only a digit's has the
// bit of a digit.
constexpr std::array<std::uint8_t, 16> to_bare = [] {
    std::array<std::uint8_t, 16> t{};
    t[point] = bare ^ point;
    return t;
}();
static_assert((bare ^ point) == digit);

constexpr std::uint8_t of(unsigned char c) { return low[c & 15] & high[c >> 4]; }
constexpr bool holds(unsigned char c) {
    std::uint8_t k = of(c);
    char ch = static_cast<char>(c);
    return (k == digit) == is_digit(ch) && ((k & digit) != 0) == is_digit(ch) &&
           (k == sign) == is_sign(ch) && (k == point) == (ch == '.') &&
           (k == exp) == (ch == 'e' || ch == 'E') && ((k & blank) != 0) == is_blank(ch) &&
           ((k & feed) != 0) == (ch == '\n') &&
           (k == 0) == !(is_digit(ch) || is_sign(ch) || ch == '.' || ch == 'e' || ch == 'E' ||
                         is_blank(ch));
}
constexpr bool allowed_is_barred_turned() {
    for (std::size_t k = 0; k < 16; ++k)
        for (unsigned c = 0; c < 256; ++c) {
            std::uint8_t x = of(static_cast<unsigned char>(c));
            if (((x & allowed[k]) == 0) != (x == 0 || (x & barred[k]) != 0)) return false;
        }
    return true;
}
static_assert(allowed_is_barred_turned(),
              "a class ANDed with allowed does not tell what barred does");
constexpr bool every_byte_holds() {
    for (unsigned c = 0; c < 256; ++c)
        if (!holds(static_cast<unsigned char>(c))) return false;
    return true;
}
static_assert(every_byte_holds(), "a byte's class from the two look-ups is not its class");
// Stage 2 tells a digit of checked text by one bit.
constexpr bool one_bit_tells_digits() {
    for (unsigned c = 0; c < 256; ++c)
        if (of(static_cast<unsigned char>(c)) != 0 &&
            eight::checked_digit(static_cast<char>(c)) != is_digit(static_cast<char>(c)))
            return false;
    return true;
}
static_assert(one_bit_tells_digits(), "bit 4 does not tell the digits among the bytes taken");
// And it tells whitespace from the rest of a real by the byte's value.
constexpr bool blanks_lie_low() {
    for (unsigned c = 0; c < 256; ++c)
        if (of(static_cast<unsigned char>(c)) != 0 && is_blank(static_cast<char>(c)) != (c <= ' '))
            return false;
    return true;
}
static_assert(blanks_lie_low(), "a byte taken above ' ' is whitespace, or one below is not");
} // namespace klass

// The mask of the bytes just after those of m, the block before having had
// before.
[[gnu::always_inline]] inline static std::uint64_t after(std::uint64_t m, std::uint64_t before) {
    return (m << 1) | (before >> 63);
}

// The neighbour rules on the masks of the classes, for the classifiers that
// have no table look-up: the classes of the block before, and whether any
// byte has broken a rule. Before the first block, blanks.
struct Neighbours {
    // Blank, digit, sign, point after a digit, bare point, exp.
    std::array<std::uint64_t, 6> last{~std::uint64_t{0}, 0, 0, 0, 0, 0};
    std::uint64_t broken = 0;

    [[gnu::always_inline]] Masks check(const Classes& c) {
        std::uint64_t bare = c.point & ~after(c.digit, last[1]);
        // The classes as the look-up by the byte before tells them, and as
        // the byte after is barred by them.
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

// The classifiers, one for each instruction set: each gives the masks of
// the 64 bytes at p, and all give the same. clean() tells whether every
// byte so far kept the neighbour rules.

// A byte at a time, on any processor.
struct ClassifyBytes {
    Neighbours rules;

    Masks block(const char* p) {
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
        return rules.check(c);
    }
    bool clean() const { return rules.clean(); }
};

#if defined(__SSE2__)
[[gnu::always_inline]] inline static std::uint64_t bits(__m128i m) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(m));
}

struct ClassifySse2 {
    Neighbours rules;

    [[gnu::always_inline]] Masks block(const char* p) {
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
        return rules.check(c);
    }
    bool clean() const { return rules.clean(); }
};
#endif

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] inline static std::uint64_t bits(__m256i m) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

[[gnu::target("avx2")]] inline static __m256i table(const std::array<std::uint8_t, 16>& t) {
    __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data()));
    return _mm256_broadcastsi128_si256(half);
}

// Inlined where the AVX2 ways of indexing flatten it: always_inline would be checked
// against index_with, which is built for no particular instruction set.
struct ClassifyAvx2 {
    __m256i last;  // the classes of the 32 bytes before
    __m256i least; // the least of each place's classes so far, each less the classes
                   // barred after the byte before: 0 where a byte broke a rule

    [[gnu::target("avx2")]] ClassifyAvx2()
        : last(_mm256_set1_epi8(klass::space)), least(_mm256_set1_epi8(0x7f)) {}

    [[gnu::target("avx2")]] Masks block(const char* p) {
        const Masks a = half(p), b = half(p + 32);
        return {a.blank | b.blank << 32, a.point | b.point << 32, a.exp | b.exp << 32,
                a.feed | b.feed << 32};
    }
    // The masks of the 32 bytes at p.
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
        // A blank's class is above 15, and the bits of a point, an exp and a
        // feed are moved to the top of their bytes.
        static_assert(klass::point << 5 == 0x80 && klass::exp << 4 == 0x80 &&
                      klass::feed << 2 == 0x80);
        return {bits(_mm256_cmpgt_epi8(c, fifteen)), bits(_mm256_slli_epi16(c, 5)),
                bits(_mm256_slli_epi16(c, 4)), bits(_mm256_slli_epi16(c, 2))};
    }
    [[gnu::target("avx2")]] bool clean() const {
        return bits(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())) == 0;
    }
};
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The 64 bytes of a look-up: a table of 16 in each 16, or 64 of its own.
struct Table64 {
    alignas(64) std::array<std::uint8_t, 64> bytes;
    constexpr explicit Table64(const std::array<std::uint8_t, 16>& t) : bytes{} {
        for (std::size_t i = 0; i < 64; ++i) bytes[i] = t[i % 16];
    }
    constexpr explicit Table64(const std::array<std::uint8_t, 64>& t) : bytes(t) {}
};
constexpr Table64 low64{klass::low}, high64{klass::high}, allowed64{klass::allowed},
    to_bare64{klass::to_bare};
// 0 to 63.
constexpr Table64 places64{[] {
    std::array<std::uint8_t, 64> t{};
    for (std::size_t i = 0; i < 64; ++i) t[i] = static_cast<std::uint8_t>(i);
    return t;
}()};

[[gnu::target("avx512f,avx512bw")]] inline static __m512i table512(const Table64& t) {
    return _mm512_load_si512(t.bytes.data());
}

// The bytes whose class has any of the bits of k.
[[gnu::target("avx512f,avx512bw")]] inline static std::uint64_t bits(__m512i c, std::uint8_t k) {
    return _mm512_test_epi8_mask(c, _mm512_set1_epi8(static_cast<char>(k)));
}

// The same look-ups as AVX2's, over all 64 bytes at once, whose masks come
// straight from a test of the class bits.
struct ClassifyAvx512 {
    __m512i last, least;

    [[gnu::target("avx512f,avx512bw")]] ClassifyAvx512()
        : last(_mm512_set1_epi8(klass::space)), least(_mm512_set1_epi8(0x7f)) {}

    [[gnu::target("avx512f,avx512bw")]] Masks block(const char* p) {
        const __m512i low = table512(low64), high = table512(high64);
        const __m512i allowed = table512(allowed64), to_bare = table512(to_bare64);
        __m512i v = _mm512_loadu_si512(p);
        __m512i c =
            _mm512_and_si512(_mm512_shuffle_epi8(low, v),
                             _mm512_shuffle_epi8(high, _mm512_and_si512(_mm512_srli_epi16(v, 4),
                                                                        _mm512_set1_epi8(0x0f))));
        // Each 16 bytes after the 16 before them: the last 16 of the block
        // before, then the first 48 of this one.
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
    // Writes the offsets of the set bits of m, plus at, at out, and moves
    // out past them: all 32 that a block can hold at once, a block's reals
    // being apart, writing past the last (the lists have room for that).
    [[gnu::target("avx512f,avx512bw,avx512vbmi2,popcnt")]] static void
    list(std::uint64_t m, std::size_t at, std::uint16_t*& out) {
        __m512i places = _mm512_maskz_compress_epi8(m, table512(places64));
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
// NEON has no movemask: each byte keeps the bit of its place in its half,
// and pairwise sums gather them into a byte per eight.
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

// What a block hands to the next: its mask of blanks, whose last bit the
// next looks back at, and the borrows of the runs still open. Before the
// first block, blanks.
struct Carry {
    std::uint64_t blank = ~std::uint64_t{0};
    std::uint64_t fraction = 0, exponent = 0;
};

// a + b + carry, and the carry out; a - b - borrow, and the borrow out. GCC
// spills _addcarry_u64's sum to memory; the three instructions it stands
// for are written out instead. Kept: the carry stays in memory, which the
// three reach as cheaply as a register, leaving the registers to the masks
// of the blocks.
#if defined(__x86_64__) && defined(__GNUC__)
#define ENH_CARRIED(op)                                                                            \
    if constexpr (Kept)                                                                            \
        __asm__("addb $0xff, %b[carry]\n\t" op "q %[b], %[a]\n\tsetc %b[carry]"                    \
                : [a] "+r"(a), [carry] "+m"(carry)                                                 \
                : [b] "r"(b)                                                                       \
                : "cc");                                                                           \
    else                                                                                           \
        __asm__("addb $0xff, %b[carry]\n\t" op "q %[b], %[a]\n\tsetc %b[carry]"                    \
                : [a] "+r"(a), [carry] "+qm"(carry)                                                \
                : [b] "r"(b)                                                                       \
                : "cc");                                                                           \
    return a
#endif
template <bool Kept = false>
[[gnu::always_inline]] inline static std::uint64_t add(std::uint64_t a, std::uint64_t b,
                                                       std::uint64_t& carry) {
#if defined(__x86_64__) && defined(__GNUC__)
    ENH_CARRIED("adc");
#else
    std::uint64_t sum = 0;
    bool first = __builtin_add_overflow(a, b, &sum);
    bool second = __builtin_add_overflow(sum, carry, &sum);
    carry = first || second;
    return sum;
#endif
}
template <bool Kept = false>
[[gnu::always_inline]] inline static std::uint64_t subtract(std::uint64_t a, std::uint64_t b,
                                                            std::uint64_t& carry) {
#if defined(__x86_64__) && defined(__GNUC__)
    ENH_CARRIED("sbb");
#else
    std::uint64_t difference = 0;
    bool first = __builtin_sub_overflow(a, b, &difference);
    bool second = __builtin_sub_overflow(difference, carry, &difference);
    carry = first || second;
    return difference;
#endif
}
#undef ENH_CARRIED

// to |= x, to staying in memory.
[[gnu::always_inline]] inline static void or_into(std::uint64_t& to, std::uint64_t x) {
#if defined(__x86_64__) && defined(__GNUC__)
    __asm__("orq %[x], %[to]" : [to] "+m"(to) : [x] "r"(x) : "cc");
#else
    to |= x;
#endif
}

// The rules beyond neighbours, on the masks of a block carried on from the
// blocks before: no point follows a point in a real, and no point or exp
// follows an exp. Gives the bytes that break them, and where the reals
// begin.
//
// Subtracting the marks of a kind from the blanks borrows from the first
// mark of a run of nonblank bytes through the rest of the run, its bits
// turned to ones, to the blank that ends it: a block's borrow out carries
// the run on into the next. A later mark of the kind in the run meets the
// borrow and takes one more, and its bit stays 0: the bits that do not
// change are those of the marks after the first, and those that change are
// those of the bytes after it.
template <bool Kept>
[[gnu::always_inline]] inline static std::uint64_t check_block(const Masks& m, Carry& k,
                                                               std::uint64_t& starts) {
    std::uint64_t B = m.blank, P = m.point, E = m.exp;
    starts = ~B & after(B, k.blank);
    std::uint64_t fraction = 0, exponent = 0; // the bits that change
    if constexpr (Kept) {
        fraction = subtract<true>(B, P, k.fraction) ^ B;
        exponent = subtract<true>(B, E, k.exponent) ^ B;
    } else {
        // Through locals: an asm that reaches a member of k would keep all of
        // k in memory, and the classifier's state with it.
        std::uint64_t f = k.fraction, e = k.exponent;
        fraction = subtract(B, P, f) ^ B;
        exponent = subtract(B, E, e) ^ B;
        k.fraction = f, k.exponent = e;
    }
    k.blank = B;
    // A point after a point, a point after an exp, an exp after an exp.
    return (P & ~fraction) | ((exponent ^ E) & (P | E));
}

// Set bits: with the processor's instruction where the code is built for it.
template <bool Popcnt> [[gnu::always_inline]] inline static std::int64_t ones(std::uint64_t x) {
    if constexpr (Popcnt) return __builtin_popcountll(x);
    return count_ones(x);
}

// Writes the offsets of the set bits of m, plus at, at out, and moves out
// past them: the first Ahead without a branch for each, writing past the
// last where there are fewer (the lists have room for that).
template <bool Popcnt, std::size_t Ahead = 4>
[[gnu::always_inline]] inline static void offsets(std::uint64_t m, std::size_t at,
                                                  std::uint16_t*& out) {
    std::uint16_t* next = out + ones<Popcnt>(m);
    auto next_offset = [&m, at] {
        auto offset =
            static_cast<std::uint16_t>(at + static_cast<std::size_t>(std::countr_zero(m)));
        m &= m - 1;
        // Hidden from the compiler, which would otherwise branch out of the
        // four stores where m runs out: a branch that the data decides.
        __asm__("" : "+r"(m));
        return offset;
    };
    for (std::size_t i = 0; i < Ahead; ++i) out[i] = next_offset();
    for (out += Ahead; out < next;) *out++ = next_offset();
    out = next;
}

// Notes the line feeds of block b of r, and how many come before it.
template <bool Popcnt>
[[gnu::always_inline]] inline static void note_feeds(Region& r, std::size_t b, std::uint64_t feed,
                                                     std::int32_t& feeds) {
    r.feed_mask[b] = feed;
    r.feeds_before[b] = feeds;
    feeds += static_cast<std::int32_t>(ones<Popcnt>(feed));
}

// Where the processor deposits bits fast (pdep), the reals that begin
// records are picked from those of a block at once; elsewhere each real
// that begins a line is looked at.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("bmi2")]] inline static std::uint64_t deposit(std::uint64_t bits,
                                                            std::uint64_t mask) {
    return _pdep_u64(bits, mask);
}
#endif

// r's tables of phases, made where its period or pick has changed.
static void make_phases(Region& r) {
    if (r.phases_for == r.period && r.picks_for == r.pick) return;
    const std::size_t period = r.period;
    for (std::size_t p = 0; p < period; ++p) {
        std::uint64_t records = 0, picks = 0;
        for (std::size_t x = 0; x < 64; ++x) {
            std::size_t field = (p + x) % period;
            records |= std::uint64_t{field == 0} << x;
            picks |= (r.pick >> field & 1) << x;
        }
        r.record_starts[p] = records;
        r.pick_starts[p] = picks;
    }
    for (std::size_t x = 0; x < r.phase_after.size(); ++x)
        r.phase_after[x] = static_cast<std::uint8_t>(x % period);
    r.phases_for = period;
    r.picks_for = r.pick;
}

template <bool Popcnt, class Classify, Build How, bool Deposit = false, bool Pick = false>
[[gnu::always_inline]] inline static std::int64_t index_with(const char* first, const char* last,
                                                             Region& r) {
    static_assert(Deposit || !Pick);
    constexpr bool List = How == Build::listed;
    std::size_t n = static_cast<std::size_t>(last - first);
    Carry carry;
    std::uint16_t* listed = r.start.data();
    std::int32_t feeds = 0;
    std::uint64_t feed_run = 0; // the run of blanks open at the block's end holds a feed
    std::int64_t fields = 0;
    // Past the end, blanks: a real at the end of input ends there.
    std::size_t whole = n / 64, blocks = (n + 63) / 64 + (n % 64 == 0 && !is_blank(last[-1]));
    char padded[64];
    if (blocks > whole) {
        std::memset(padded, ' ', sizeof padded);
        std::memcpy(padded, first + 64 * whole, n % 64);
    }
    Classify classify;
    std::uint64_t bad = 0;
    if constexpr (List) {
        // Picking: the fields of pick alone are listed, phase being the
        // place in its record of the block's first real.
        std::size_t phase = 0;
        if constexpr (Pick) make_phases(r);
        auto step = [&](std::size_t b, const char* p) {
            const Masks m = classify.block(p);
            std::uint64_t starts = 0;
            or_into(bad, check_block<true>(m, carry, starts));
            std::uint64_t listing = starts;
            if constexpr (Pick) {
#if defined(__x86_64__) && defined(__GNUC__)
                listing = deposit(r.pick_starts[phase], starts);
#endif
                phase = r.phase_after[phase + static_cast<std::size_t>(ones<Popcnt>(starts))];
            }
            if constexpr (requires { Classify::list(listing, 64 * b, listed); })
                Classify::list(listing, 64 * b, listed);
            else // a block holds few of the fields picked
                offsets<Popcnt, Pick ? 2 : 4>(listing, 64 * b, listed);
            note_feeds<Popcnt>(r, b, m.feed, feeds);
        };
        // Two blocks a loop: more of what a block hands to the next then
        // stays in registers.
        std::size_t b = 0;
        for (; b + 2 <= whole; b += 2) {
            step(b, first + 64 * b);
            step(b + 1, first + 64 * b + 64);
        }
        for (; b < blocks; ++b) step(b, b < whole ? first + 64 * b : padded);
        if constexpr (Pick) {
            // The reals, from the fields listed: those of whole records, and
            // phase more.
            const auto picks = ones<Popcnt>(r.pick), period = static_cast<std::int64_t>(r.period);
            const auto begun = ones<Popcnt>(r.pick & ((std::uint64_t{1} << phase) - 1));
            fields = (listed - r.start.data() - begun) / picks * period +
                     static_cast<std::int64_t>(phase);
        }
    } else {
        // Each line that begins after base's real begins the record after
        // the one that the line before began: expected counts the reals up
        // to that record's first. With pdep, the reals of a block that begin
        // records are those that begin lines, phase being the place in its
        // record of the block's first real.
        //
        // Base's real is taken to begin a line where it begins a record: what
        // lies before it is for the caller to check.
        feed_run = r.phase == 0;
        const auto period = static_cast<std::int64_t>(r.period);
        std::int64_t expected = (period - static_cast<std::int64_t>(r.phase)) % period + 1;
        std::size_t phase = r.phase;
        if constexpr (Deposit) make_phases(r);
        std::uint64_t lines_part = 0;
        auto step = [&](std::size_t b, const char* p) {
            const Masks m = classify.block(p);
            std::uint64_t starts = 0;
            bad |= check_block<false>(m, carry, starts);
            // Adding the feeds to the blanks carries out of each run of blanks
            // that holds one, into the byte after it.
            std::uint64_t lines = add(m.blank, m.feed, feed_run) & starts;
            std::int64_t count = ones<Popcnt>(starts);
            if constexpr (Deposit) {
#if defined(__x86_64__) && defined(__GNUC__)
                lines_part |= deposit(r.record_starts[phase], starts) ^ lines;
#endif
                phase = r.phase_after[phase + static_cast<std::size_t>(count)];
            } else {
                for (std::uint64_t l = lines; l != 0; l &= l - 1) {
                    std::int64_t seen = fields + ones<Popcnt>(starts & (l ^ (l - 1)));
                    lines_part |= static_cast<std::uint64_t>(seen ^ expected);
                    expected = seen + period;
                }
            }
            fields += count;
            if constexpr (How == Build::masked) {
                r.start_mask[b] = starts;
                r.line_mask[b] = lines;
                note_feeds<Popcnt>(r, b, m.feed, feeds);
            } else {
                r.feed_mask[b] = m.feed;
                feeds += static_cast<std::int32_t>(ones<Popcnt>(m.feed));
            }
        };
        std::size_t b = 0;
        for (; b < whole; ++b) step(b, first + 64 * b);
        for (; b < blocks; ++b) step(b, padded);
        if constexpr (How == Build::masked) r.line_mask[0] &= ~std::uint64_t{1};
        // Without pdep: and no record begins after the last line.
        r.lines_hold = lines_part == 0 && (Deposit || fields < expected);
    }
    if (bad != 0 || !classify.clean()) return -1;
    if constexpr (List && !Pick) fields = listed - r.start.data();
    r.picked = Pick;
    r.masked = How != Build::counted;
    r.feed_mask[blocks] = 0;
    r.feeds_before[blocks] = feeds;
    r.block_count = blocks;
    r.base = first;
    r.end = last;
    r.tokens = static_cast<std::size_t>(fields);
    return fields;
}

// Each way of indexing is built as a function of its own: built as one,
// they share out the registers less well.
template <bool Popcnt, class Classify, Build How>
[[gnu::noinline]] static std::int64_t index_in(const char* first, const char* last, Region& r) {
    return index_with<Popcnt, Classify, How>(first, last, r);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Those with instructions that the processor may lack are built for them;
// what they inline is inlined by flatten.
template <Build How, bool Pick = false>
[[gnu::target("avx512f,avx512bw,avx512vbmi2,popcnt,bmi,bmi2"), gnu::flatten,
  gnu::noinline]] static std::int64_t
index_avx512_in(const char* first, const char* last, Region& r) {
    return index_with<true, ClassifyAvx512, How, true, Pick>(first, last, r);
}

template <Build How, bool Pick = false>
[[gnu::target("avx2,popcnt,bmi,bmi2"), gnu::flatten, gnu::noinline]] static std::int64_t
index_avx2_bmi2_in(const char* first, const char* last, Region& r) {
    return index_with<true, ClassifyAvx2, How, true, Pick>(first, last, r);
}

template <Build How>
[[gnu::target("avx2,popcnt,bmi"), gnu::flatten, gnu::noinline]] static std::int64_t
index_avx2_in(const char* first, const char* last, Region& r) {
    return index_with<true, ClassifyAvx2, How>(first, last, r);
}
#endif

// An indexer from its ways: without a list, with the masks of the lines
// too, listing every real, and listing the fields picked, where it can pick
// them.
using Way = std::int64_t (*)(const char* first, const char* last, Region& r);
template <class Ways>
static std::int64_t index_by(const char* first, const char* last, Region& r, Build how) {
    switch (how) {
    case Build::counted:
        return Ways::template in<Build::counted>(first, last, r);
    case Build::masked:
        return Ways::template in<Build::masked>(first, last, r);
    case Build::listed:
        break;
    }
    if constexpr (requires { Ways::picked(first, last, r); })
        if (r.pick != 0) return Ways::picked(first, last, r);
    return Ways::template in<Build::listed>(first, last, r);
}

#if defined(__x86_64__) && defined(__GNUC__)
struct Avx512 {
    template <Build How> static constexpr Way in = index_avx512_in<How>;
    static constexpr Way picked = index_avx512_in<Build::listed, true>;
};
struct Avx2Bmi2 {
    template <Build How> static constexpr Way in = index_avx2_bmi2_in<How>;
    static constexpr Way picked = index_avx2_bmi2_in<Build::listed, true>;
};
struct Avx2 {
    template <Build How> static constexpr Way in = index_avx2_in<How>;
};
#endif
template <bool Popcnt, class Classify> struct Plain {
    template <Build How> static constexpr Way in = index_in<Popcnt, Classify, How>;
};

// Widest first. NEON is part of every aarch64 processor, SSE2 of every
// x86-64 one; AVX-512 (with its byte compress) and AVX2, with BMI2 or
// without, are looked for when the program starts.
static constexpr Indexer every_indexer[] = {
#if defined(__x86_64__) && defined(__GNUC__)
    {"avx512", index_by<Avx512>},
    {"avx2+bmi2", index_by<Avx2Bmi2>},
    {"avx2", index_by<Avx2>},
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
    {"neon", index_by<Plain<true, ClassifyNeon>>},
#endif
#if defined(__SSE2__)
    {"sse2", index_by<Plain<false, ClassifySse2>>},
#endif
    {"bytes", index_by<Plain<false, ClassifyBytes>>},
};

static std::span<const Indexer> usable_indexers() {
    std::span<const Indexer> all = every_indexer;
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    bool scalar = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
    bool avx2 = scalar && __builtin_cpu_supports("avx2");
    // AMD's processors before Zen 3 deposit bits slowly, in microcode.
    bool bmi2 = avx2 && __builtin_cpu_supports("bmi2") && !__builtin_cpu_is("amdfam17h");
    bool avx512 = bmi2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                  __builtin_cpu_supports("avx512vbmi2");
    // Each needs what the next needs, and more.
    for (bool usable : {avx512, bmi2, avx2})
        if (!usable) all = all.subspan(1);
#endif
    return all;
}

// Looked for on the first call: a static initialiser of another file may
// call before this file's statics are set.
std::span<const Indexer> indexers() {
    static const std::span<const Indexer> usable = usable_indexers();
    return usable;
}

std::int64_t index_region(const char* first, const char* last, Region& r, Build how) {
    return indexers().front().index(first, last, r, how);
}

void index_masks(Region& r) {
    if (!r.masked) indexers().front().index(r.base, r.end, r, Build::masked);
}

Feeds feeds_before(const Region& r, const char* p) {
    std::size_t at = static_cast<std::size_t>(p - r.base), b = at / 64;
    std::uint64_t below = at % 64 == 0 ? 0 : r.feed_mask[b] & (~std::uint64_t{0} >> (64 - at % 64));
    std::int64_t count = 0;
    if (r.masked) {
        count = r.feeds_before[b] + count_ones(below);
    } else {
        // All of them, less those from p on, as p lies near the end.
        count = r.feeds_before[r.block_count] - count_ones(r.feed_mask[b] & ~below);
        for (std::size_t k = b + 1; k < r.block_count; ++k) count -= count_ones(r.feed_mask[k]);
    }
    // The last of them: in p's block, or in the last block before with one.
    while (below == 0 && b > 0) below = r.feed_mask[--b];
    if (below == 0) return {count, nullptr};
    return {count, r.base + 64 * b + 64 - std::countl_zero(below)};
}

std::size_t last_line_starts(const Region& r, std::span<const char*> starts) {
    std::size_t found = 0;
    // Going back from feed to feed, the blanks after each are looked at up
    // to the feed after it: each byte once.
    const char* after = r.end;
    for (std::size_t b = r.block_count; b-- > 0 && found < starts.size();)
        for (std::uint64_t m = r.feed_mask[b]; m != 0 && found < starts.size();) {
            int top = 63 - std::countl_zero(m);
            m &= ~(std::uint64_t{1} << top);
            const char* feed = r.base + 64 * b + top;
            const char* p = feed + 1;
            while (p < after && is_blank(*p)) ++p;
            if (p < after) starts[found++] = p;
            after = feed;
        }
    return found;
}

} // namespace enh
