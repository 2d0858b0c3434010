#include "index.hpp"

#include "classify.hpp"
#include "numbers.hpp"

#include <bit>
#include <cstring>

namespace enh {

// What a block hands the next: its blanks (at first, all), and the borrows of the runs still open.
struct Carry {
    std::uint64_t blank = ~std::uint64_t{0};
    std::uint64_t fraction = 0, exponent = 0;
};

// a + b + carry or a - b - borrow, and the carry out; written out, as GCC spills _addcarry_u64's
// sum. Kept: the carry stays in memory, as cheap to them as a register, leaving registers to masks.
template <bool Subtract, bool Kept = false>
[[gnu::always_inline]] inline static std::uint64_t carried(std::uint64_t a, std::uint64_t b,
                                                           std::uint64_t& carry) {
    static_assert(Subtract || !Kept);
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (Kept)
        __asm__("addb $0xff, %b[carry]\n\tsbbq %[b], %[a]\n\tsetc %b[carry]"
                : [a] "+r"(a), [carry] "+m"(carry)
                : [b] "r"(b)
                : "cc");
    else if constexpr (Subtract)
        __asm__("addb $0xff, %b[carry]\n\tsbbq %[b], %[a]\n\tsetc %b[carry]"
                : [a] "+r"(a), [carry] "+qm"(carry)
                : [b] "r"(b)
                : "cc");
    else
        __asm__("addb $0xff, %b[carry]\n\tadcq %[b], %[a]\n\tsetc %b[carry]"
                : [a] "+r"(a), [carry] "+qm"(carry)
                : [b] "r"(b)
                : "cc");
    return a;
#else
    std::uint64_t x = 0;
    bool first = Subtract ? __builtin_sub_overflow(a, b, &x) : __builtin_add_overflow(a, b, &x);
    bool second =
        Subtract ? __builtin_sub_overflow(x, carry, &x) : __builtin_add_overflow(x, carry, &x);
    carry = first || second;
    return x;
#endif
}

// to |= x, to staying in memory.
[[gnu::always_inline]] inline static void or_into(std::uint64_t& to, std::uint64_t x) {
#if defined(__x86_64__) && defined(__GNUC__)
    __asm__("orq %[x], %[to]" : [to] "+m"(to) : [x] "r"(x) : "cc");
#else
    to |= x;
#endif
}

// The rules beyond neighbours: in a real no point follows a point, nor a point or exp an exp. Gives
// the bytes that break them, and where reals begin. Blanks less a kind's marks borrow from a run's
// first mark to the blank ending it, or on into the next block; a later mark meets the borrow and
// keeps its 0 bit: so the bits that change are from the first mark on, less the later marks.
template <bool Kept>
[[gnu::always_inline]] inline static std::uint64_t check_block(const Masks& m, Carry& k,
                                                               std::uint64_t& starts) {
    std::uint64_t B = m.blank, P = m.point, E = m.exp;
    starts = ~B & after(B, k.blank);
    std::uint64_t fraction = 0, exponent = 0; // the bits that change
    if constexpr (Kept) {
        fraction = carried<true, true>(B, P, k.fraction) ^ B;
        exponent = carried<true, true>(B, E, k.exponent) ^ B;
    } else {
        // Through locals: an asm reaching a member of k keeps all k, and the classifier, in memory.
        std::uint64_t f = k.fraction, e = k.exponent;
        fraction = carried<true>(B, P, f) ^ B;
        exponent = carried<true>(B, E, e) ^ B;
        k.fraction = f, k.exponent = e;
    }
    k.blank = B;
    // A point after a point, a point after an exp, an exp after an exp.
    return (P & ~fraction) | ((exponent ^ E) & (P | E));
}

// Writes the offsets of m's set bits, plus at, at out and moves out past them: the first Ahead with
// no branch, past the last where there are fewer (the lists have room).
template <bool Popcnt, std::size_t Ahead = 4>
[[gnu::always_inline]] inline static void offsets(std::uint64_t m, std::size_t at,
                                                  std::uint16_t*& out) {
    std::uint16_t* next = out + count_ones<Popcnt>(m);
    auto next_offset = [&m, at] {
        auto offset =
            static_cast<std::uint16_t>(at + static_cast<std::size_t>(std::countr_zero(m)));
        m &= m - 1;
        // Hidden, or the compiler would branch out of the first stores where m runs out, on data.
        __asm__("" : "+r"(m));
        return offset;
    };
    for (std::size_t i = 0; i < Ahead; ++i) out[i] = next_offset();
    for (out += Ahead; out < next;) *out++ = next_offset();
    out = next;
}

// Notes the line feeds of block b, and, Before, how many come before it.
template <bool Popcnt, bool Before = true>
[[gnu::always_inline]] inline static void note_feeds(Region& r, std::size_t b, std::uint64_t feed,
                                                     std::int32_t& feeds) {
    r.feed_mask[b] = feed;
    if constexpr (Before) r.feeds_before[b] = feeds;
    feeds += static_cast<std::int32_t>(count_ones<Popcnt>(feed));
}

// Not an intrinsic in index_with, which is built for no instruction set.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("bmi2")]] inline static std::uint64_t deposit(std::uint64_t bits,
                                                            std::uint64_t mask) {
    return _pdep_u64(bits, mask);
}
#endif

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
    // Past the end, blanks: a real at the end of input ends there.
    std::size_t whole = n / 64, blocks = (n + 63) / 64 + (n % 64 == 0 && !is_blank(last[-1]));
    char padded[64];
    if (blocks > whole) {
        std::memset(padded, ' ', sizeof padded);
        std::memcpy(padded, first + 64 * whole, n % 64);
    }
    Classify classify;
    Carry carry;
    std::uint64_t bad = 0;
    std::uint16_t* listed = r.start.data();
    std::int32_t feeds = 0;
    std::int64_t fields = 0;
    // Counting, each line after base's real begins the record after the line before's: expected
    // counts the reals to that record's first; with pdep, the reals that begin records begin lines.
    // Base's real begins a line where it begins a record: the caller checks what lies before it.
    std::uint64_t feed_run = r.phase == 0; // the run of blanks open at the block's end holds a feed
    const auto period = static_cast<std::int64_t>(r.period);
    std::int64_t expected = (period - static_cast<std::int64_t>(r.phase)) % period + 1;
    std::uint64_t lines_part = 0;
    std::size_t phase = List ? 0 : r.phase; // in its record, of the block's first real
    if constexpr (List ? Pick : Deposit) make_phases(r);
    auto step = [&](std::size_t b, const char* p) {
        const Masks m = classify.block(p);
        std::uint64_t starts = 0;
        if constexpr (List) {
            or_into(bad, check_block<true>(m, carry, starts));
            std::uint64_t listing = starts;
            if constexpr (Pick) {
#if defined(__x86_64__) && defined(__GNUC__)
                listing = deposit(r.pick_starts[phase], starts);
#endif
                phase = r.phase_after[phase + static_cast<std::size_t>(count_ones<Popcnt>(starts))];
            }
            if constexpr (requires { Classify::list(listing, 64 * b, listed); })
                Classify::list(listing, 64 * b, listed);
            else // a block holds few of the fields picked
                offsets<Popcnt, Pick ? 2 : 4>(listing, 64 * b, listed);
        } else {
            bad |= check_block<false>(m, carry, starts);
            // Blanks plus feeds carry out of each run of blanks with a feed, into the byte after.
            std::uint64_t lines = carried<false>(m.blank, m.feed, feed_run) & starts;
            std::int64_t count = count_ones<Popcnt>(starts);
            if constexpr (Deposit) {
#if defined(__x86_64__) && defined(__GNUC__)
                lines_part |= deposit(r.record_starts[phase], starts) ^ lines;
#endif
                phase = r.phase_after[phase + static_cast<std::size_t>(count)];
            } else {
                for (std::uint64_t l = lines; l != 0; l &= l - 1) {
                    std::int64_t seen = fields + count_ones<Popcnt>(starts & (l ^ (l - 1)));
                    lines_part |= static_cast<std::uint64_t>(seen ^ expected);
                    expected = seen + period;
                }
            }
            fields += count;
            if constexpr (How == Build::masked) {
                r.start_mask[b] = starts;
                r.line_mask[b] = lines;
            }
        }
        note_feeds<Popcnt, How != Build::counted>(r, b, m.feed, feeds);
    };
    // Listing, two blocks a loop: more of the carry then stays in registers.
    std::size_t b = 0;
    for (; List && b + 2 <= whole; b += 2) {
        step(b, first + 64 * b);
        step(b + 1, first + 64 * b + 64);
    }
    for (; b < whole; ++b) step(b, first + 64 * b);
    for (; b < blocks; ++b) step(b, padded);
    if constexpr (How == Build::masked) r.line_mask[0] &= ~std::uint64_t{1};
    // Without pdep: and no record begins after the last line.
    if constexpr (!List) r.lines_hold = lines_part == 0 && (Deposit || fields < expected);
    if constexpr (Pick) {
        // Those of the whole records listed, and phase more.
        const auto picks = count_ones<Popcnt>(r.pick);
        const auto begun = count_ones<Popcnt>(r.pick & ((std::uint64_t{1} << phase) - 1));
        fields =
            (listed - r.start.data() - begun) / picks * period + static_cast<std::int64_t>(phase);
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

namespace {

// Each way of indexing is a function of its own: built as one, they share registers less well.
template <bool Popcnt, class Classify> struct Plain {
    template <Build How, bool Pick>
    [[gnu::noinline]] static std::int64_t in(const char* first, const char* last, Region& r) {
        return index_with<Popcnt, Classify, How>(first, last, r);
    }
};

#if defined(__x86_64__) && defined(__GNUC__)
// Built for instructions the processor may lack; flatten inlines what they call.
struct Avx512 {
    template <Build How, bool Pick>
    [[gnu::target("avx512f,avx512bw,avx512vbmi2,popcnt,bmi,bmi2"), gnu::flatten,
      gnu::noinline]] static std::int64_t
    in(const char* first, const char* last, Region& r) {
        return index_with<true, ClassifyAvx512, How, true, Pick>(first, last, r);
    }
};
struct Avx2Bmi2 {
    template <Build How, bool Pick>
    [[gnu::target("avx2,popcnt,bmi,bmi2"), gnu::flatten, gnu::noinline]] static std::int64_t
    in(const char* first, const char* last, Region& r) {
        return index_with<true, ClassifyAvx2, How, true, Pick>(first, last, r);
    }
};
struct Avx2 {
    template <Build How, bool Pick>
    [[gnu::target("avx2,popcnt,bmi"), gnu::flatten, gnu::noinline]] static std::int64_t
    in(const char* first, const char* last, Region& r) {
        return index_with<true, ClassifyAvx2, How>(first, last, r);
    }
};
#endif

// Picks: the ways can list the fields picked alone.
template <class Ways, bool Picks = false>
std::int64_t index_by(const char* first, const char* last, Region& r, Build how) {
    if (how == Build::counted) return Ways::template in<Build::counted, false>(first, last, r);
    if (how == Build::masked) return Ways::template in<Build::masked, false>(first, last, r);
    if (Picks && r.pick != 0) return Ways::template in<Build::listed, Picks>(first, last, r);
    return Ways::template in<Build::listed, false>(first, last, r);
}

} // namespace

// Widest first. Every aarch64 processor has NEON, every x86-64 one SSE2; the rest are looked for.
static constexpr Indexer every_indexer[] = {
#if defined(__x86_64__) && defined(__GNUC__)
    {"avx512", index_by<Avx512, true>},
    {"avx2+bmi2", index_by<Avx2Bmi2, true>},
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

// Looked for at the first call: another file's static initialiser may call before ours are set.
std::span<const Indexer> indexers() {
    static const std::span<const Indexer> usable = [] {
        std::span<const Indexer> all = every_indexer;
#if defined(__x86_64__) && defined(__GNUC__)
        __builtin_cpu_init();
        bool scalar = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
        bool avx2 = scalar && __builtin_cpu_supports("avx2");
        // AMD's processors before Zen 3 deposit bits slowly, in microcode.
        bool bmi2 = avx2 && __builtin_cpu_supports("bmi2") && !__builtin_cpu_is("amdfam17h");
        bool avx512 = bmi2 && __builtin_cpu_supports("avx512f") &&
                      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
        // Each needs what the next needs, and more.
        for (bool has : {avx512, bmi2, avx2})
            if (!has) all = all.subspan(1);
#endif
        return all;
    }();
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
    // Back from feed to feed, the blanks after each are looked at up to the next: each byte once.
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
