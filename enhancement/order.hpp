// What happened to a result table's order, told from its indexes. The index is the case's number:
// a table in order counts up by one from its first row, whatever that row's index.
#pragma once

#include "input.hpp"
#include "numbers.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace enh {

enum class Disorder : std::uint8_t {
    none,      // in order; or an index column that numbers nothing, or counts by another step
    shuffled,  // the cases in another order
    missing,   // cases left out, the rest in order
    repeated,  // cases written more than once
    restarted, // the indexes start again at the first: two runs, one after the other
};

struct Order {
    // The first row with an index, of a table of rows rows; then each later one that does not
    // follow it, the rows between taken as following. Past the break an index is kept as a bit,
    // where it lies less than rows from the first: where the cases of any order of the table lie.
    void begin(std::int64_t row, long long index, std::int64_t rows);
    bool begun() const { return first_row >= 0; }
    bool broken() const { return broke_at >= 0; }
    bool follows(std::int64_t row, long long index) const {
        return broke_at < 0 && wide{index} - first == row - first_row;
    }
    void take(std::int64_t row, long long index, Position at);
    void skip() { rows += broke_at >= 0; } // a row without an index, past the break
    Disorder verdict() const;
    wide expected() const { return wide{first} + (broke_at - first_row); } // at the break
    wide missing() const { return wide{high} - low + 1 - rows; } // cases between low and high

    std::int64_t first_row = -1;
    long long first = 0;
    std::int64_t broke_at = -1; // the first row whose index does not follow
    long long found = 0;        // its index
    Position where;             // and where it is, line 0 where not located
    std::int64_t rows = 0;      // with an index, from the first to the last taken
    long long low = 0, high = 0;
    std::int64_t repeats = 0;      // rows whose index an earlier row has
    long long repeated = 0;        // the first of them
    std::int64_t repeated_at = -1; // and its row
    std::int64_t descents = 0;     // rows whose index is below the row before's
    std::int64_t unseen = 0;       // indexes that the limit left untold
    // Where the break is the second row: the step from the first, and whether every later one
    // steps by it too.
    wide step = 1;
    bool steady = false;
    bool resumed = false; // every row from the break on counts up from first again

  private:
    bool seen(long long index);
    long long last_ = 0;
    std::int64_t reach_ = 0;
    std::size_t made_ = 0; // pages
    // Pages of bits, made as indexes fall in them, from the index first - reach_ on: as many as
    // the cases of any order of the table span, and no more.
    static constexpr std::size_t page_bits = 32768;
    std::vector<std::unique_ptr<std::array<std::uint64_t, page_bits / 64>>> pages_;
};

} // namespace enh
