#include "order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

using namespace enh;

namespace {

// The table's indexes taken as a reading thread takes them: the rows that follow the first are
// taken only once one has not.
Order order_of(const std::vector<long long>& indexes, std::int64_t rows) {
    Order o;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        auto row = static_cast<std::int64_t>(i);
        if (!o.begun())
            o.begin(row, indexes[i], rows);
        else if (!o.follows(row, indexes[i]))
            o.take(row, indexes[i], {row + 1, 1});
    }
    return o;
}

std::vector<long long> from_to(long long first, long long last) {
    std::vector<long long> v(static_cast<std::size_t>(last - first + 1));
    std::iota(v.begin(), v.end(), first);
    return v;
}

std::vector<long long> joined(std::vector<long long> a, const std::vector<long long>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// What a table's indexes tell of it, and the first row concerned.
TEST(Order, TellsWhatHappenedToATable) {
    struct Case {
        const char* what;
        std::vector<long long> indexes;
        Disorder verdict;
        std::int64_t broke_at;
    } cases[] = {
        {"in order from 1", from_to(1, 12), Disorder::none, -1},
        {"in order from 0", from_to(0, 11), Disorder::none, -1},
        {"in order from 101", from_to(101, 112), Disorder::none, -1},
        {"a column of one value", std::vector<long long>(12, 7), Disorder::none, 1},
        {"counting by ten", {10, 20, 30, 40, 50}, Disorder::none, 1},
        {"parallel workers", {2, 8, 11, 1, 7, 12, 5, 6, 3, 9, 10, 4}, Disorder::shuffled, 1},
        {"in order but the last two", {1, 2, 3, 4, 6, 5}, Disorder::shuffled, 4},
        {"backwards", {12, 11, 10, 9, 8, 7}, Disorder::shuffled, 1},
        {"case 5 missing", {1, 2, 3, 4, 6, 7, 8, 9}, Disorder::missing, 4},
        {"case 5 written twice", {1, 2, 3, 4, 5, 5, 6, 7}, Disorder::repeated, 5},
        {"an earlier run in front", joined(from_to(1, 4), from_to(1, 8)), Disorder::restarted, 4},
        {"a second run after", joined(from_to(1, 8), {1}), Disorder::restarted, 8},
        {"numbered from 0, run again", joined(from_to(0, 5), from_to(0, 5)), Disorder::restarted,
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Order o = order_of(c.indexes, static_cast<std::int64_t>(c.indexes.size()));
        EXPECT_EQ(o.verdict(), c.verdict);
        EXPECT_EQ(o.broke_at, c.broke_at);
        if (c.broke_at >= 0) {
            EXPECT_EQ(o.found, c.indexes[static_cast<std::size_t>(c.broke_at)]);
            EXPECT_EQ(o.where.line, c.broke_at + 1);
        }
    }
}

// Which cases, and how many: the first missing and the count, the first repeated and its row.
TEST(Order, CountsTheCasesMissingOrRepeated) {
    Order gaps = order_of({1, 2, 3, 7, 8, 10, 11}, 7);
    EXPECT_EQ(gaps.verdict(), Disorder::missing);
    EXPECT_EQ(static_cast<long long>(gaps.expected()), 4);
    EXPECT_EQ(static_cast<long long>(gaps.missing()), 4); // 4, 5, 6 and 9

    // Cases below the first, the rows before the break among the cases between.
    Order below = order_of({1, 2, 3, 4, 0, -4}, 6);
    EXPECT_EQ(below.verdict(), Disorder::shuffled);
    EXPECT_EQ(below.low, -4);
    EXPECT_EQ(below.high, 4);
    EXPECT_EQ(static_cast<long long>(below.missing()), 3); // -3, -2 and -1

    Order twice = order_of({1, 2, 3, 4, 2, 5, 6, 6, 7}, 9);
    EXPECT_EQ(twice.verdict(), Disorder::repeated);
    EXPECT_EQ(twice.repeated, 2);
    EXPECT_EQ(twice.repeated_at, 4);
    EXPECT_EQ(twice.repeats, 2);
}

// The cases of any order of a table of n rows lie less than n from its first
// row's: an index so near is told apart from the rest, one farther is not.
TEST(Order, TellsApartTheIndexesThatAnyOrderOfTheTableHolds) {
    Order near = order_of({4, 1, 7, 7}, 4);
    EXPECT_EQ(near.verdict(), Disorder::repeated);
    EXPECT_EQ(near.unseen, 0);
    Order far = order_of({4, 1, 8, 8}, 4);
    EXPECT_EQ(far.verdict(), Disorder::shuffled);
    EXPECT_EQ(far.unseen, 2);
    // Cases that span twice the table's rows are kept no further than the rows need.
    std::vector<long long> even;
    for (long long i = 1; i <= 400000; ++i) even.push_back(2 * ((i * 7919) % 400000 + 1));
    EXPECT_GT(order_of(even, 400000).unseen, 0);
}

// However the cases of a large table are shuffled, each is told apart from the rest, and one
// written twice is found, whatever the first row's index and its place among them.
TEST(Order, TellsCasesApartInALargeShuffledTable) {
    std::mt19937_64 random(33);
    for (long long first_case : {0LL, 1LL, 1000000000000LL}) {
        std::vector<long long> cases = from_to(first_case, first_case + 199999);
        std::shuffle(cases.begin(), cases.end(), random);
        const auto rows = static_cast<std::int64_t>(cases.size());
        Order shuffled = order_of(cases, rows);
        EXPECT_EQ(shuffled.verdict(), Disorder::shuffled);
        EXPECT_EQ(shuffled.repeats, 0);
        EXPECT_EQ(shuffled.unseen, 0);
        EXPECT_EQ(static_cast<long long>(shuffled.missing()), 0);
        cases[150000] = cases[7];
        Order repeated = order_of(cases, rows);
        EXPECT_EQ(repeated.verdict(), Disorder::repeated);
        EXPECT_EQ(repeated.repeated_at, 150000);
    }
}
