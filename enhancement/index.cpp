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

// Byte classes of 64 bytes, a bit per byte.
struct Classes {
    std::uint64_t blank, digit, sign, point, exp, feed;

    // The classes of the bytes from at on.
    void add(int at, std::uint64_t b, std::uint64_t d, std::uint64_t s, std::uint64_t p,
             std::uint64_t e, std::uint64_t f) {
        blank |= b << at, digit |= d << at, sign |= s << at;
        point |= p << at, exp |= e << at, feed |= f << at;
    }
};

// The classifiers, one for each instruction set: each gives the classes of
// the 64 bytes at p, and all give the same.

// A byte at a time, on any processor.
struct ClassifyBytes {
    static Classes block(const char* p) {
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
};

#if defined(__SSE2__)
[[gnu::always_inline]] inline static std::uint64_t bits(__m128i m) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(m));
}

struct ClassifySse2 {
    [[gnu::always_inline]] static Classes block(const char* p) {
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
};
#endif

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] inline static std::uint64_t bits(__m256i m) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

// Inlined where index_avx2 flattens it: always_inline would be checked
// against index_with, which is built for no particular instruction set.
struct ClassifyAvx2 {
    [[gnu::target("avx2")]] static Classes block(const char* p) {
        Classes c{};
        for (int k = 0; k < 2; ++k) {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
            __m256i d = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
            __m256i digit = _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(9)), d);
            __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8('\t'));
            __m256i blank =
                _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(4)), t),
                                _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')));
            __m256i sign = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('+')),
                                           _mm256_cmpeq_epi8(v, _mm256_set1_epi8('-')));
            __m256i point = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('.'));
            __m256i exp = _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)),
                                            _mm256_set1_epi8('e'));
            __m256i feed = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'));
            c.add(32 * k, bits(blank), bits(digit), bits(sign), bits(point), bits(exp), bits(feed));
        }
        return c;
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
    [[gnu::always_inline]] static Classes block(const char* p) {
        uint8x16_t v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p + 16 * k));
        auto mask = [&v](auto test) {
            return bits(test(v[0]), test(v[1]), test(v[2]), test(v[3]));
        };
        auto is = [](uint8x16_t x, char c) {
            return vceqq_u8(x, vdupq_n_u8(static_cast<std::uint8_t>(c)));
        };
        Classes c;
        c.blank = mask([&is](uint8x16_t x) {
            return vorrq_u8(vcleq_u8(vsubq_u8(x, vdupq_n_u8('\t')), vdupq_n_u8(4)), is(x, ' '));
        });
        c.digit = mask(
            [](uint8x16_t x) { return vcleq_u8(vsubq_u8(x, vdupq_n_u8('0')), vdupq_n_u8(9)); });
        c.sign = mask([&is](uint8x16_t x) { return vorrq_u8(is(x, '+'), is(x, '-')); });
        c.point = mask([&is](uint8x16_t x) { return is(x, '.'); });
        c.exp = mask([&is](uint8x16_t x) { return is(vorrq_u8(x, vdupq_n_u8(0x20)), 'e'); });
        c.feed = mask([&is](uint8x16_t x) { return is(x, '\n'); });
        return c;
    }
};
#endif

// What a block hands to the next: its classes, which the rules look up to
// two bytes back into, and the carries of the digit runs still open. Before
// the first block, blanks.
struct Carry {
    std::uint64_t blank = ~std::uint64_t{0}, digit = 0, sign = 0, point = 0, exp = 0;
    std::uint64_t fraction = 0, exponent = 0;
};

// Masks of the bytes one and two after those of m, the block before having
// had before.
[[gnu::always_inline]] inline static std::uint64_t after(std::uint64_t m, std::uint64_t before) {
    return (m << 1) | (before >> 63);
}
[[gnu::always_inline]] inline static std::uint64_t after2(std::uint64_t m, std::uint64_t before) {
    return (m << 2) | (before >> 62);
}

// The bytes just after the runs of digits that begin at starts.
[[gnu::always_inline]] inline static std::uint64_t
run_ends(std::uint64_t digits, std::uint64_t starts, std::uint64_t& carry) {
    std::uint64_t sum = 0;
    bool first = __builtin_add_overflow(digits, starts, &sum);
    bool second = __builtin_add_overflow(sum, carry, &sum);
    carry = first || second;
    return sum & ~digits;
}

// True if every text between whitespace in the block, carried on from the
// blocks before, is one whole real of the grammar. Each rule below names a
// way to leave the grammar; together they leave only
//   [sign] (digits ["." [digits]] | "." digits) [("e" | "E") [sign] digits].
// A sign is a start sign after a blank, an exponent's after "e"; a point is
// bare after no digit.
[[gnu::always_inline]] inline static bool check_block(const Classes& c, Carry& k,
                                                      std::uint64_t& starts) {
    std::uint64_t B = c.blank, D = c.digit, S = c.sign, P = c.point, E = c.exp;
    std::uint64_t after_blank = after(B, k.blank), after_digit = after(D, k.digit);
    std::uint64_t after_sign = after(S, k.sign), after_point = after(P, k.point);
    std::uint64_t after_exp = after(E, k.exp);
    std::uint64_t start = ~B & after_blank;
    std::uint64_t after_start_sign = after_sign & after2(B, k.blank);
    std::uint64_t after_exp_sign = after_sign & after2(E, k.exp);
    std::uint64_t after_bare_point = after_point & ~after2(D, k.digit);
    std::uint64_t bad = ~(B | D | S | P | E);                              // another character
    bad |= S & ~(start | after_exp);                                       // a sign inside
    bad |= after_sign & ~D & ~(P & after_start_sign);                      // a sign before no digit
    bad |= E & ~(after_digit | after_point);                               // "e" after no mantissa
    bad |= after_exp & ~(S | D);                                           // "e" before no exponent
    bad |= P & ~(start | after_start_sign | after_digit);                  // a point after "e"
    bad |= after_bare_point & ~D;                                          // a point without digits
    bad |= run_ends(D, D & after_point, k.fraction) & P;                   // a second point
    bad |= run_ends(D, D & (after_exp | after_exp_sign), k.exponent) & ~B; // after the exponent
    k.blank = B, k.digit = D, k.sign = S, k.point = P, k.exp = E;
    starts = start;
    return bad == 0;
}

// Set bits: with the processor's instruction where the code is built for it.
template <bool Popcnt> [[gnu::always_inline]] inline static std::int64_t ones(std::uint64_t x) {
    if constexpr (Popcnt) return __builtin_popcountll(x);
    return count_ones(x);
}

// Adds the offsets of the set bits of m, plus at, to list: four at a time
// without a branch for each, writing past the last where there are fewer
// (the lists have room for that).
template <bool Popcnt>
[[gnu::always_inline]] inline static void offsets(std::uint64_t m, std::size_t at,
                                                  std::uint16_t* list, std::size_t& n) {
    if (m == 0) return;
    auto count = static_cast<std::size_t>(ones<Popcnt>(m));
    std::uint16_t* out = list + n;
    auto next = [&m, at] {
        auto offset =
            static_cast<std::uint16_t>(at + static_cast<std::size_t>(std::countr_zero(m)));
        m &= m - 1;
        return offset;
    };
    for (std::size_t i = 0; i < 4; ++i) out[i] = next();
    for (std::size_t i = 4; i < count; ++i) out[i] = next();
    n += count;
}

template <bool Popcnt, class Classify, bool List>
[[gnu::always_inline]] inline static std::int64_t index_with(const char* first, const char* last,
                                                             Region& r) {
    std::size_t n = static_cast<std::size_t>(last - first);
    Carry carry;
    std::size_t listed = 0;
    std::int32_t feeds = 0;
    std::size_t lines = 0;
    bool feed_run = false; // the run of blanks open at the block's end holds a feed
    std::int64_t fields = 0;
    // Past the end, blanks: a real at the end of input ends there.
    std::size_t whole = n / 64, blocks = (n + 63) / 64 + (n % 64 == 0 && !is_blank(last[-1]));
    char padded[64];
    if (blocks > whole) {
        std::memset(padded, ' ', sizeof padded);
        std::memcpy(padded, first + 64 * whole, n % 64);
    }
    for (std::size_t b = 0, i = 0; b < blocks; ++b, i += 64) {
        const Classes c = Classify::block(b < whole ? first + i : padded);
        std::uint64_t starts = 0;
        if (!check_block(c, carry, starts)) return -1;
        if constexpr (List) {
            offsets<Popcnt>(starts, i, r.start.data(), listed);
        } else {
            r.start_mask[b] = starts;
            // Adding the feeds to the blanks carries out of each run of blanks
            // that holds one, into the byte after it.
            std::uint64_t sum = 0;
            bool first_carry = __builtin_add_overflow(c.blank, c.feed, &sum);
            bool second_carry = __builtin_add_overflow(sum, std::uint64_t{feed_run}, &sum);
            feed_run = first_carry || second_carry;
            r.line_mask[b] = sum & starts;
            for (std::uint64_t m = sum & starts; m != 0; m &= m - 1)
                r.line_real[lines++] =
                    static_cast<std::uint16_t>(fields + ones<Popcnt>(starts & ((m & -m) - 1)));
            fields += ones<Popcnt>(starts);
        }
        r.feed_mask[b] = c.feed;
        r.feeds_before[b] = feeds;
        feeds += static_cast<std::int32_t>(ones<Popcnt>(c.feed));
    }
    if constexpr (List) fields = static_cast<std::int64_t>(listed);
    r.feed_mask[blocks] = 0;
    r.feeds_before[blocks] = feeds;
    r.block_count = blocks;
    r.base = first;
    r.end = last;
    r.tokens = static_cast<std::size_t>(fields);
    r.lines = lines;
    return fields;
}

template <bool Popcnt, class Classify>
[[gnu::always_inline]] inline static std::int64_t index_either(const char* first, const char* last,
                                                               Region& r, bool list) {
    return list ? index_with<Popcnt, Classify, true>(first, last, r)
                : index_with<Popcnt, Classify, false>(first, last, r);
}

static std::int64_t index_bytes(const char* first, const char* last, Region& r, bool list) {
    return index_either<false, ClassifyBytes>(first, last, r, list);
}

#if defined(__SSE2__)
static std::int64_t index_sse2(const char* first, const char* last, Region& r, bool list) {
    return index_either<false, ClassifySse2>(first, last, r, list);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2,popcnt,bmi"), gnu::flatten]] static std::int64_t
index_avx2(const char* first, const char* last, Region& r, bool list) {
    return index_either<true, ClassifyAvx2>(first, last, r, list);
}
#endif

#if defined(__aarch64__) && defined(__ARM_NEON)
static std::int64_t index_neon(const char* first, const char* last, Region& r, bool list) {
    return index_either<true, ClassifyNeon>(first, last, r, list);
}
#endif

// Widest first. NEON is part of every aarch64 processor, SSE2 of every
// x86-64 one; AVX2 is looked for when the program starts.
static constexpr Indexer every_indexer[] = {
#if defined(__x86_64__) && defined(__GNUC__)
    {"avx2", index_avx2},
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
    {"neon", index_neon},
#endif
#if defined(__SSE2__)
    {"sse2", index_sse2},
#endif
    {"bytes", index_bytes},
};

static std::span<const Indexer> usable_indexers() {
    std::span<const Indexer> all = every_indexer;
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (!(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
          __builtin_cpu_supports("bmi")))
        all = all.subspan(1);
#endif
    return all;
}

// Looked for on the first call: a static initialiser of another file may
// call before this file's statics are set.
std::span<const Indexer> indexers() {
    static const std::span<const Indexer> usable = usable_indexers();
    return usable;
}

std::int64_t index_region(const char* first, const char* last, Region& r, bool list) {
    return indexers().front().index(first, last, r, list);
}

Feeds feeds_before(const Region& r, const char* p) {
    std::size_t at = static_cast<std::size_t>(p - r.base), b = at / 64;
    std::uint64_t below = at % 64 == 0 ? 0 : r.feed_mask[b] & (~std::uint64_t{0} >> (64 - at % 64));
    std::int64_t count = r.feeds_before[b] + count_ones(below);
    // The last of them: in p's block, or in the last block before with one.
    while (below == 0 && b > 0) below = r.feed_mask[--b];
    if (below == 0) return {count, nullptr};
    return {count, r.base + 64 * b + 64 - std::countl_zero(below)};
}

} // namespace enh
