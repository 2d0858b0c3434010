// The rows of the three tables in step, and all that is said of them, each
// message in its row's place: what each table said as it read (pure,
// result, datos.txt); where the result tables' indexes part, which silences
// a table's rows out of order at that row; and after the last row, that more
// rows follow, but in a result table where datos.txt has more too, as N.txt
// is then older.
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
    // Reads rows rows of the pure and the result table and datos.txt, from
    // their cursors, on threads of their own where threaded.
    Walk(const char* program, const Variant& v, std::array<Cursor, 3> cursors, long long rows,
         bool threaded);

    // The next rows to write, once what is said before them is said; false
    // after the last, or where the run fails.
    bool next(Stretch& s);
    // Whether the run failed, with an error said.
    bool failed() const { return failed_; }
    // Rows whose indexes were compared one by one: none where both tables
    // count up from their first index.
    std::int64_t looked_at() const { return looked_at_; }

  private:
    enum : std::size_t { P, R, D };
    // Says what table t said up to row i, but what is about but at row i.
    void say_held(std::size_t t, std::int64_t i, About but = About::anything);
    bool holds(std::size_t t, std::int64_t i, About what) const;
    // The first row at or after i that has something to say, or where
    // reading failed; the end of t's block if none.
    std::int64_t next_to_say(std::size_t t, std::int64_t i) const;
    bool parts(std::size_t p, std::size_t r);
    std::int64_t quiet_until(std::int64_t i, std::int64_t run);
    bool say_last();
    bool fail();

    // Where the result tables' indexes stand is looked at until they first
    // part: only this thread clears it, which the readers then stop locating.
    std::atomic<bool> compare_{true};
    std::int64_t rows_;
    ResultTable pure_, result_;
    ParameterTable params_;
    Relay relay_;
    // The blocks at the row, of the pure and the result table and datos.txt.
    const ResultRows *pure_rows_ = nullptr, *result_rows_ = nullptr;
    std::array<const Block*, 3> block_{};
    std::array<std::int64_t, 3> block_first_{-1, -1, -1};
    std::array<std::size_t, 3> said_{};
    std::int64_t row_ = 0;
    // How far apart the indexes stand from the first row compared on, which
    // may pass long long.
    std::optional<wide> apart_;
    std::int64_t looked_at_ = 0;
    bool ended_ = false, failed_ = false;
};

} // namespace enh
