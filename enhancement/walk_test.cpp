#include "walk.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace enh;

namespace {

constexpr Variant v = variant(9);

// The result tables' rows, numbered from first on.
std::string results(long long rows, long long first, int value) {
    std::string text;
    for (long long i = 0; i < rows; ++i)
        text += std::to_string(first + i) + "\t0\t0\t" + std::to_string(value) + "\t0\t0\n";
    return text;
}

struct Walked {
    std::int64_t rows = 0, looked_at = 0;
    bool in_order = true, failed = false;
};

// Walks rows of tables whose indexes begin at pure_first and result_first.
Walked walk(long long rows, long long pure_first, long long result_first, bool threaded) {
    std::string pure_text = results(rows, pure_first, 2),
                result_text = results(rows, result_first, 3), params_text;
    for (long long i = 0; i < rows; ++i) params_text += "1 2 0.05 4 5 6 0.3 8 9\n";
    Walk w("enhance9", v,
           {memory_cursor(pure_text), memory_cursor(result_text), memory_cursor(params_text)}, rows,
           threaded);
    Walked walked;
    for (Stretch s; w.next(s);) {
        walked.in_order = walked.in_order && s.from == walked.rows && s.to > s.from;
        walked.rows = s.to;
    }
    walked.looked_at = w.looked_at();
    walked.failed = w.failed();
    return walked;
}

} // namespace

// Tables whose indexes count up by one from their first need no look at
// each row's: only the first sets how far apart they stand, a table
// numbered from 0 beside one from 1 too. Tables numbered from elsewhere are
// looked at row by row. Either way every row is handed over, in order, on
// threads or not.
TEST(Walk, TablesCountingUpFromTheirFirstIndexAreNotLookedAtRowByRow) {
    const long long rows = 5000;
    struct Case {
        long long pure_first, result_first;
        bool counted;
    } cases[] = {{1, 1, true}, {1, 0, true}, {0, 0, true}, {5, 5, false}, {1, 7, false}};
    for (bool threaded : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.pure_first) + " " + std::to_string(c.result_first) +
                         (threaded ? " threaded" : ""));
            Walked w = walk(rows, c.pure_first, c.result_first, threaded);
            EXPECT_EQ(w.rows, rows);
            EXPECT_TRUE(w.in_order);
            EXPECT_FALSE(w.failed);
            if (c.counted)
                EXPECT_LE(w.looked_at, 1);
            else
                EXPECT_EQ(w.looked_at, rows);
        }
    }
}

// Where the indexes part at a row, that says more than the rows out of
// order there, which goes unsaid; whatever else a table says of that row
// is said, before the parting.
TEST(Walk, TheIndexesPartingSaysMoreThanTheRowsOutOfOrderAlone) {
    // The pure table lacks case 3: its third row is case 4, whose value is 0.
    const std::string pure =
        "1\t0\t0\t2\t0\t0\n2\t0\t0\t2\t0\t0\n4\t0\t0\t0\t0\t0\n5\t0\t0\t2\t0\t0\n";
    const std::string result = results(4, 1, 3);
    std::string records;
    for (int i = 0; i < 4; ++i) records += "1 2 0.05 4 5 6 0.3 8 9\n";
    testing::internal::CaptureStderr();
    {
        Walk w("enhance9", v, {memory_cursor(pure), memory_cursor(result), memory_cursor(records)},
               4, false);
        for (Stretch s; w.next(s);) {
        }
        EXPECT_FALSE(w.failed());
    }
    const std::string said = testing::internal::GetCapturedStderr();
    const std::size_t zero = said.find("the pure value of row 3 is 0");
    const std::size_t parting = said.find("a row is probably missing from one of the two tables");
    EXPECT_NE(zero, std::string::npos) << said;
    EXPECT_NE(parting, std::string::npos) << said;
    EXPECT_LT(zero, parting) << said;
    EXPECT_EQ(said.find("was expected"), std::string::npos) << said;
}
