#include "order.hpp"

#include <algorithm>

namespace enh {

void Order::begin(std::int64_t row, long long index, std::int64_t rows_in_table) {
    first_row = row;
    first = last_ = low = high = index;
    reach_ = rows_in_table;
}

// Whether an earlier row took index, which takes it. The rows before the break took first on.
bool Order::seen(long long index) {
    const wide from_first = wide{index} - first;
    if (from_first >= 0 && from_first < broke_at - first_row) return true;
    if (from_first <= -reach_ || from_first >= reach_) {
        ++unseen;
        return false;
    }
    const auto at = static_cast<std::size_t>(from_first + reach_);
    if (pages_.empty()) pages_.resize(2 * static_cast<std::size_t>(reach_) / page_bits + 1);
    auto& page = pages_[at / page_bits];
    if (!page) {
        if (made_ * page_bits > static_cast<std::size_t>(reach_) + page_bits) {
            ++unseen;
            return false;
        }
        ++made_;
        page = std::make_unique<std::array<std::uint64_t, page_bits / 64>>();
    }
    std::uint64_t& word = (*page)[at % page_bits / 64];
    const std::uint64_t bit = std::uint64_t{1} << (at % 64);
    const bool before = (word & bit) != 0;
    word |= bit;
    return before;
}

void Order::take(std::int64_t row, long long index, Position at) {
    if (broke_at < 0) {
        broke_at = row;
        found = index;
        where = at;
        rows = row - first_row;
        // The row before followed: its index, and the greatest, are the one before expected.
        if (row > first_row + 1) high = last_ = static_cast<long long>(expected() - 1);
        steady = row == first_row + 1;
        step = wide{index} - first;
        resumed = index == first;
    } else {
        steady = steady && wide{index} - last_ == step;
        resumed = resumed && wide{index} - first == row - broke_at;
    }
    ++rows;
    descents += index < last_;
    low = std::min(low, index);
    high = std::max(high, index);
    if (seen(index) && repeats++ == 0) {
        repeated = index;
        repeated_at = row;
    }
    last_ = index;
}

Disorder Order::verdict() const {
    if (broke_at < 0) return Disorder::none;
    // The same index on every row numbers nothing; a steady step up of more than one counts cases
    // another way.
    if (steady && step >= 0) return Disorder::none;
    if (resumed) return Disorder::restarted;
    if (repeats > 0) return Disorder::repeated;
    if (descents > 0) return Disorder::shuffled;
    return Disorder::missing;
}

} // namespace enh
