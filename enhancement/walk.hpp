// The three tables' rows in step, all said of them: what each said as it read, in its row's place;
// where the result tables' indexes part, unless a table's own order tells why; after the last, what
// all the rows tell (each table's order, pure values of 0, rows written as nan) and that more rows
// follow, but not a result table's where datos.txt has more too (N.txt is stale).
#pragma once

#include "handoff.hpp"
#include "table.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace enh {

// Rows from to before to of the three tables, with nothing said among them.
struct Stretch {
    const ResultRows *pure, *result;
    const Records* params;
    std::int64_t from, to;
};

// A table's blocks of rows in row order: filled on a thread of its own where threaded, else when
// needed, the same blocks either way. A thread ends when its rows do or when the feed is stopped.
template <class Table, class Rows> class Feed {
  public:
    // Made by a constructor, so that its blocks are not zeroed first.
    Feed(Table& t, bool threaded) : table_(t), threaded_(threaded) {
        if (threaded_) producer_.start([&t](Rows& b) { return fill_rows(t, b); });
    }
    // The block holding row i, taken as the walk reaches it; null if none, as when its thread quit.
    const Rows* at(std::int64_t i) {
        auto holds = [i](const Rows* b) {
            return b && b->first <= i && i < b->first + static_cast<std::int64_t>(b->count);
        };
        if (holds(current_)) return current_;
        if (threaded_) {
            if (current_) producer_.release();
            current_ = producer_.take();
        } else {
            fill_rows(table_, alone_);
            current_ = &alone_;
        }
        return holds(current_) ? current_ : nullptr;
    }
    std::string failure() { return threaded_ ? producer_.failure() : ""; } // why its thread quit
    void stop() { producer_.stop(); }

  private:
    Table& table_;
    const bool threaded_;
    Producer<Rows> producer_;
    Rows alone_; // without a thread
    Rows* current_ = nullptr;
};

class Walk {
  public:
    // Reads rows rows of the pure and result tables and datos.txt, each on a thread where threaded.
    Walk(const char* program, const Variant& v, std::array<Cursor, 3> cursors, long long rows,
         bool threaded);

    // The next rows to write, all before them said; false after the last, or where the run fails.
    bool next(Stretch& s);
    // Whether the run failed, with an error said.
    bool failed() const { return failed_; }
    // Rows whose indexes were compared one by one: none where both tables count from their first.
    std::int64_t looked_at() const { return looked_at_; }

  private:
    enum : std::size_t { P, R, D };
    void say_held(std::size_t t, std::int64_t i); // what table t said up to row i
    // The first row from i on with something to say, or where reading failed; else t's block's end.
    std::int64_t next_to_say(std::size_t t, std::int64_t i) const;
    const Block& block(std::size_t t) const;
    bool parts(std::size_t p, std::size_t r);
    std::int64_t quiet_until(std::int64_t i, std::int64_t run);
    bool say_last();
    void stop(); // the threads, which read no more
    bool fail();

    // True until the indexes first part; only this thread clears it, then readers stop locating.
    std::atomic<bool> compare_{true};
    std::int64_t rows_;
    ResultTable pure_, result_;
    ParameterTable params_;
    // On the heap: the blocks are too large for some stacks. Stopped first, as they go first.
    std::unique_ptr<Feed<ResultTable, ResultRows>> pure_feed_, result_feed_;
    std::unique_ptr<Feed<ParameterTable, Records>> params_feed_;
    // The blocks at the row, of the pure and the result table and datos.txt.
    const ResultRows *pure_rows_ = nullptr, *result_rows_ = nullptr;
    const Records* records_ = nullptr;
    std::array<std::int64_t, 3> block_first_{-1, -1, -1};
    std::array<std::size_t, 3> said_{};
    std::int64_t row_ = 0;
    // How far apart the indexes stand from the first row compared on; it may pass long long.
    std::optional<wide> apart_;
    // Where the indexes first part: said at the end, where both tables' orders broke.
    struct Parted {
        Position result_at;
        long long result_index;
        Position pure_at;
        long long pure_index;
        wide apart;
    };
    std::optional<Parted> parted_;
    std::int64_t looked_at_ = 0;
    bool ended_ = false, failed_ = false;
};

} // namespace enh
