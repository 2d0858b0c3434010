// The three tables' rows in step, all said of them in its row's place: what each said as it read;
// where the result tables' indexes part, silencing rows out of order at that row; after the last,
// that more rows follow, but not a result table's where datos.txt has more too (N.txt is stale).
#pragma once

#include "relay.hpp"
#include "table.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace enh {

// Rows from to before to of the three tables, with nothing said among them.
struct Stretch {
    const ResultRows *pure, *result;
    const Records* params;
    std::int64_t from, to;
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
    // Says what table t said up to row i, but what is about but at row i.
    void say_held(std::size_t t, std::int64_t i, About but = About::anything);
    bool holds(std::size_t t, std::int64_t i, About what) const;
    // The first row from i on with something to say, or where reading failed; else t's block's end.
    std::int64_t next_to_say(std::size_t t, std::int64_t i) const;
    const Block& block(std::size_t t) const;
    bool parts(std::size_t p, std::size_t r);
    std::int64_t quiet_until(std::int64_t i, std::int64_t run);
    bool say_last();
    bool fail();

    // True until the indexes first part; only this thread clears it, then readers stop locating.
    std::atomic<bool> compare_{true};
    std::int64_t rows_;
    ResultTable pure_, result_;
    ParameterTable params_;
    Relay relay_;
    // The blocks at the row, of the pure and the result table and datos.txt.
    const ResultRows *pure_rows_ = nullptr, *result_rows_ = nullptr;
    const Records* records_ = nullptr;
    std::array<std::int64_t, 3> block_first_{-1, -1, -1};
    std::array<std::size_t, 3> said_{};
    std::int64_t row_ = 0;
    // How far apart the indexes stand from the first row compared on; it may pass long long.
    std::optional<wide> apart_;
    std::int64_t looked_at_ = 0;
    bool ended_ = false, failed_ = false;
};

} // namespace enh
