#include "walk.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace enh;

namespace {

constexpr Variant v = variant(9);

// The result tables' rows, numbered from first on by step.
std::string results(long long rows, long long first, int value, long long step = 1) {
    std::string text;
    for (long long i = 0; i < rows; ++i)
        text += std::to_string(first + step * i) + "\t0\t0\t" + std::to_string(value) + "\t0\t0\n";
    return text;
}

// What walking the three tables says.
std::string said(const std::string& pure, const std::string& result, long long rows) {
    std::string records;
    for (long long i = 0; i < rows; ++i) records += "1 2 0.05 4 5 6 0.3 8 9\n";
    testing::internal::CaptureStderr();
    {
        Walk w("enhance9", v, {memory_cursor(pure), memory_cursor(result), memory_cursor(records)},
               rows, false);
        for (Stretch s; w.next(s);) {
        }
        EXPECT_FALSE(w.failed());
    }
    return testing::internal::GetCapturedStderr();
}

struct Walked {
    std::int64_t rows = 0, looked_at = 0;
    bool in_order = true, failed = false;
};

// Walks rows of tables whose indexes begin at pure_first and result_first and go on by step.
Walked walk(long long rows, long long pure_first, long long result_first, long long step,
            bool threaded) {
    std::string pure_text = results(rows, pure_first, 2, step),
                result_text = results(rows, result_first, 3, step), params_text;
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

// Tables whose indexes count up by one from their first, whatever it is,
// need no look at each row's: only the first sets how far apart they stand,
// a table numbered from 0 beside one from 1 too. Tables counting by another
// step are looked at row by row. Either way every row is handed over, in
// order, on threads or not.
TEST(Walk, TablesCountingUpFromTheirFirstIndexAreNotLookedAtRowByRow) {
    const long long rows = 5000;
    struct Case {
        long long pure_first, result_first, step;
        bool counted;
    } cases[] = {{1, 1, 1, true}, {1, 0, 1, true}, {0, 0, 1, true},
                 {5, 5, 1, true}, {1, 7, 1, true}, {1, 1, 2, false}};
    for (bool threaded : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.pure_first) + " " + std::to_string(c.result_first) +
                         " by " + std::to_string(c.step) + (threaded ? " threaded" : ""));
            Walked w = walk(rows, c.pure_first, c.result_first, c.step, threaded);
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

// Where a table's own order tells why the two tables' indexes part, its
// warning names that table and the parting goes unsaid; where both tables'
// orders break, the parting is said too, as neither warning tells it.
TEST(Walk, SaysTheOrderOfTheTableThatBreaksIt) {
    // The pure table lacks case 3: its third row is case 4, whose value is 0.
    const std::string pure =
        "1\t0\t0\t2\t0\t0\n2\t0\t0\t2\t0\t0\n4\t0\t0\t0\t0\t0\n5\t0\t0\t2\t0\t0\n";
    std::string text = said(pure, results(4, 1, 3), 4);
    EXPECT_EQ(text, "enhance9: z_Output_pure.txt:3:1: warning: row 3 has the index 4 where 3 was "
                    "expected: case 3 is missing, so each row is still taken for the case of its "
                    "place, row 3 for record 3 of datos.txt; write a row for each case, in the "
                    "order of datos.txt\n"
                    "enhance9: z_Output_pure.txt:3:7: warning: the pure value of row 3 is 0, so "
                    "its enhancement is written as inf or nan; check the calculation of that "
                    "case\n");
    // Both tables' rows in other orders, and not the same.
    const std::string shuffled = "2\t0\t0\t2\t0\t0\n1\t0\t0\t2\t0\t0\n3\t0\t0\t2\t0\t0\n";
    const std::string other = "1\t0\t0\t3\t0\t0\n3\t0\t0\t3\t0\t0\n2\t0\t0\t3\t0\t0\n";
    text = said(shuffled, other, 3);
    EXPECT_NE(text.find("z_Output_pure.txt:2:1: warning: row 2 has the index 1 where 3 was "
                        "expected: the rows are not in the order of their cases"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("z_Output.txt:2:1: warning: row 2 has the index 3 where 2 was expected"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("z_Output.txt:2:1: warning: the index 3 and the index 1 no longer differ "
                        "by -1 as the rows before did at z_Output_pure.txt:2:1: the two tables "
                        "hold their cases in different orders"),
              std::string::npos)
        << text;
}
