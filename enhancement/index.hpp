// The index of whole reals: text checked 64 bytes at a time against the real grammar and, where
// every text between whitespace is one whole real, where each begins and where its line feeds fall.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace enh {

// std::popcount is a library call where the target lacks an instruction; Popcnt: the caller has it.
template <bool Popcnt = false>
[[gnu::always_inline]] inline std::int64_t count_ones(std::uint64_t x) {
#if defined(__POPCNT__) || !(defined(__x86_64__) || defined(__i386__))
    return std::popcount(x);
#else
    if constexpr (Popcnt) return __builtin_popcountll(x);
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0f;
    return static_cast<std::int64_t>((x * 0x0101010101010101) >> 56);
#endif
}

// The arrays start unset, and are read only as far as the text indexed set them.
struct Region {
    static constexpr std::size_t size = 32768;
    static constexpr std::size_t blocks = size / 64 + 2; // and one past the end
    const char* base = nullptr;                          // the text indexed is [base, end)
    const char* end = nullptr;
    std::size_t tokens = 0; // reals
    // With room to list 32 past the last, as many as 64 bytes hold.
    std::array<std::uint16_t, size / 2 + 32> start;
    // Per 64 bytes from base: the line feeds, and how many before (not masked: past the last only).
    std::array<std::uint64_t, blocks> feed_mask;
    std::array<std::int32_t, blocks> feeds_before;
    // Masked: per 64 bytes, where the reals begin and which follow whitespace with a line feed (not
    // base's: what lies before base is not indexed).
    std::array<std::uint64_t, blocks> start_mask;
    std::array<std::uint64_t, blocks> line_mask;
    bool masked = false;
    std::size_t block_count = 0;
    // Set before indexing: records of period (1 to 64) reals, phase of which came before base's.
    std::size_t period = 1, phase = 0;
    // Not listed: whether the reals after base that begin lines are those that begin records.
    bool lines_hold = false;
    // Set before indexing, with phase 0: the fields of a record (bits from 0) to list alone where
    // the processor deposits bits fast; 0: all. picked: the list holds those alone (tokens: all).
    std::uint64_t pick = 0;
    bool picked = false;
    // Per phase, which of the next 64 reals begin a record, and which are fields of pick.
    std::array<std::uint64_t, 64> record_starts, pick_starts;
    std::array<std::uint8_t, 128> phase_after; // by phase plus up to 64 reals, the phase after
    std::size_t phases_for = 0;                // the period they are for; 0: none yet
    std::uint64_t picks_for = 0;
};

// Where a list gives a record's field j from its first, and how many per record: pick's if picked.
constexpr std::size_t listed_field(bool picked, std::uint64_t pick, std::size_t j) {
    return picked ? static_cast<std::size_t>(std::popcount(pick & ((std::uint64_t{1} << j) - 1)))
                  : j;
}
constexpr std::size_t listed_per_record(bool picked, std::uint64_t pick, std::size_t width) {
    return picked ? static_cast<std::size_t>(std::popcount(pick)) : width;
}
// Where r's list gives the first field of the record of width fields at real token, and its text.
inline std::size_t listed_record(const Region& r, std::size_t token, std::size_t width) {
    return r.picked ? token / width * listed_per_record(true, r.pick, width) : token;
}
inline const char* record_start(const Region& r, std::size_t token, std::size_t width) {
    return r.base + r.start[listed_record(r, token, width)];
}

// Counted: the reals' count, the line feeds, lines_hold; masked: the masks too; listed: the starts.
enum class Build { counted, masked, listed };

// Checks [first, last), at most Region::size bytes that begin with a real and end in whitespace or
// at the input's end. Returns how many reals it holds, or -1 where any text is not one whole real.
std::int64_t index_region(const char* first, const char* last, Region& r, Build how);

// Makes r's index of the text it has counted a masked one, where it is not.
void index_masks(Region& r);

// A way to build the index, named by the instructions it classifies bytes with.
struct Indexer {
    const char* name;
    std::int64_t (*index)(const char* first, const char* last, Region& r, Build how);
};

// Those this processor runs: index_region's first, the bytewise one last; tests check all agree.
std::span<const Indexer> indexers();

struct Feeds {
    std::int64_t count;
    const char* after_last; // null if none
};
Feeds feeds_before(const Region& r, const char* p);

// Where r's last lines begin after base, the last first, as many as starts holds; returns how many.
std::size_t last_line_starts(const Region& r, std::span<const char*> starts);

} // namespace enh
