// The index of whole reals: a stretch of text is checked 64 bytes at a time
// against the real grammar, and where every text between whitespace in it is
// one whole real, the index lists where each begins and where its
// line feeds fall. The bytes are classified with NEON on aarch64, with SSE2
// on x86-64, or with AVX-512 or AVX2 where the processor has it, chosen when
// the program starts, and a byte at a time elsewhere.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace enh {

// std::popcount is a library call where the target lacks an instruction.
[[gnu::always_inline]] inline std::int64_t count_ones(std::uint64_t x) {
#if defined(__POPCNT__) || !(defined(__x86_64__) || defined(__i386__))
    return std::popcount(x);
#else
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0f;
    return static_cast<std::int64_t>((x * 0x0101010101010101) >> 56);
#endif
}

struct Region {
    static constexpr std::size_t size = 32768;
    static constexpr std::size_t blocks = size / 64 + 2; // and one past the end
    const char* base = nullptr;                          // the text indexed is [base, end)
    const char* end = nullptr;
    std::size_t tokens = 0; // reals listed
    // The arrays are set as the text is indexed, and read only that far:
    // they start unset.
    // With room to list 32 past the last, as many as 64 bytes can hold.
    std::array<std::uint16_t, size / 2 + 32> start;
    // Per 64 bytes, from base: the line feeds, and how many come before;
    // where not masked, the count before the block past the last alone.
    std::array<std::uint64_t, blocks> feed_mask;
    std::array<std::int32_t, blocks> feeds_before;
    // Masked, without a list: per 64 bytes, where the reals begin, and
    // which of those follow whitespace that holds a line feed. A real at
    // base is not among the latter: what lies before base is not indexed.
    std::array<std::uint64_t, blocks> start_mask;
    std::array<std::uint64_t, blocks> line_mask;
    bool masked = false;
    std::size_t block_count = 0;
    // Without a list, the lines are checked against records of period (1 to
    // 64) reals, of which phase came before base's real: set before
    // indexing.
    std::size_t period = 1, phase = 0;
    // And whether the reals after base that begin a line are those that
    // begin a record.
    bool lines_hold = false;
    // With a list, the fields of each record (bits from 0) to list alone,
    // where the processor deposits bits fast: 0 for all. Set before
    // indexing, with period, and phase 0: base's real begins a record.
    std::uint64_t pick = 0;
    // And whether the list holds those alone, picked (tokens still counts
    // every real), or every real.
    bool picked = false;
    // For picking reals by phase, where the processor deposits bits fast:
    // per phase, which of the next 64 reals begin a record, and which are
    // the fields of pick; and by phase plus up to 64 reals, the phase
    // after them.
    std::array<std::uint64_t, 64> record_starts, pick_starts;
    std::array<std::uint8_t, 128> phase_after;
    std::size_t phases_for = 0; // the period they are for; 0: none yet
    std::uint64_t picks_for = 0;
};

// What the index holds: counted, the reals' count, whether the lines hold
// the records, and the line feeds; masked, the masks of where the reals and
// the lines begin too; listed, where the reals begin.
enum class Build { counted, masked, listed };

// Checks [first, last), at most Region::size bytes that begin with a real and
// end with whitespace or at the end of the input. Returns how many reals it
// holds, or -1 where any text in it is not one whole real.
std::int64_t index_region(const char* first, const char* last, Region& r, Build how);

// Makes r's index of the text it has counted a masked one, where it is not.
void index_masks(Region& r);

// A way to build the index, named by the instructions it classifies bytes
// with. Each builds the same index.
struct Indexer {
    const char* name;
    std::int64_t (*index)(const char* first, const char* last, Region& r, Build how);
};

// Those that this processor can run, the one that index_region uses first
// and the one that takes a byte at a time last. For the tests, which check
// that all give the same index.
std::span<const Indexer> indexers();

// The line feeds of r before p, and the byte after the last of them (null if
// none).
struct Feeds {
    std::int64_t count;
    const char* after_last;
};
Feeds feeds_before(const Region& r, const char* p);

// Where the last lines of r begin, after base, from the last back: as many
// as starts holds, or as r has. Returns how many.
std::size_t last_line_starts(const Region& r, std::span<const char*> starts);

} // namespace enh
