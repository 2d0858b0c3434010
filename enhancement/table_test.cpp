#include "table.hpp"

#include "index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

using namespace enh;

namespace {

constexpr Variant v = variant(9);

// rows lines of fields, each written by format in turn: the first with the
// line's number, the others with the next of a spread of values.
std::string lines(long long rows, int fields, const char* number, const char* real,
                  const char* between) {
    std::string text;
    char field[64];
    double x = 0.001;
    for (long long i = 1; i <= rows; ++i) {
        for (int f = 0; f < fields; ++f) {
            if (f == 0 && number) {
                std::snprintf(field, sizeof field, number, i);
            } else {
                x = x * 1.37 > 10 ? x * 1.37 / 9.9 : x * 1.37;
                std::snprintf(field, sizeof field, real, x);
            }
            text += field;
            text += f + 1 < fields ? between : "\n";
        }
    }
    return text;
}

struct Read {
    Block::Taken taken{};
    std::int64_t rows = 0;
    bool counted = true, picked = false;
};

// Reads the rows of text as a table, block by block, and adds up how each
// block took them.
template <class T, class B> Read read_all(T& t) {
    auto b = std::make_unique<B>();
    Read read;
    for (bool more = true; more;) {
        more = fill_rows(t, *b, true);
        EXPECT_TRUE(b->messages.empty()) << b->messages.front().what.text;
        read.rows += static_cast<std::int64_t>(b->count);
        read.taken.in_runs += b->taken.in_runs;
        read.taken.careful_values += b->taken.careful_values;
        read.taken.careful_indexes += b->taken.careful_indexes;
        read.taken.formatted += b->taken.formatted;
        if constexpr (std::is_same_v<B, ResultRows>) read.counted = read.counted && b->counted;
        read.picked = read.picked || t.cursor.region.picked;
    }
    return read;
}

Read results(const std::string& text, bool pure, long long rows) {
    std::atomic<bool> compare{true};
    ResultTable t{"enhance9", "table", pure, v, memory_cursor(text), rows, compare};
    return read_all<ResultTable, ResultRows>(t);
}

Read records(const std::string& text, long long rows) {
    ParameterTable t{"enhance9", "table", v, memory_cursor(text), rows};
    return read_all<ParameterTable, Records>(t);
}

// What a table says as it reads its rows, block by block.
template <class T, class B> std::vector<std::string> said(T& t) {
    auto b = std::make_unique<B>();
    std::vector<std::string> texts;
    for (bool more = true; more;) {
        more = fill_rows(t, *b, true);
        for (const Message& m : b->messages) texts.push_back(m.what.text);
    }
    return texts;
}

std::size_t count_of(const std::vector<std::string>& texts, std::string_view part) {
    return static_cast<std::size_t>(
        std::count_if(texts.begin(), texts.end(),
                      [&](const std::string& x) { return x.find(part) != std::string::npos; }));
}

// Whether the index picks the fields that the runs read, as it does where
// the processor deposits bits fast.
bool picks() {
    std::string_view chosen = indexers().front().name;
    return chosen == "avx512" || chosen == "avx2+bmi2";
}

// The fast ways read eight bytes of text at a time as little-endian words.
constexpr bool fast_ways() { return std::endian::native == std::endian::little; }
constexpr const char* big_endian = "a big-endian machine reads every row the careful way";

} // namespace

// Rows as programs write them take the fast ways: runs of whole records,
// the value read at once from checked text, the index matched as counted
// text, rcore and fcoat copied as written, and the fields picked where the
// processor can. Each is the same as the careful way, which the fuzzer
// checks; these check that they are taken.
TEST(Table, CleanRowsTakeTheFastWays) {
    if (!fast_ways()) GTEST_SKIP() << big_endian;
    const long long rows = 5000;
    struct Layout {
        const char* name;
        const char* number;
        const char* real;
        const char* between;
    } layouts[] = {
        {"printf %.10e", "%lld", "%.10e", "\t"},
        {"Fortran E15.7", "%lld", "%15.7E", ""},
        {"%f with spaces", "%lld", "%f", " "},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        for (bool pure : {true, false}) {
            Read r = results(lines(rows, 6, l.number, l.real, l.between), pure, rows);
            EXPECT_EQ(r.rows, rows);
            // The first record is read alone, and some where a region ends.
            EXPECT_GE(r.taken.in_runs, rows - rows / 100);
            EXPECT_EQ(r.taken.careful_values, 0u);
            EXPECT_EQ(r.taken.careful_indexes, 0u);
            EXPECT_TRUE(r.counted);
            EXPECT_EQ(r.picked, picks());
        }
        Read d = records(lines(rows, 9, nullptr, "%.4f", "\t"), rows);
        EXPECT_GE(d.taken.in_runs, rows - rows / 100);
        EXPECT_EQ(d.taken.formatted, 0u);
        EXPECT_EQ(d.picked, picks());
    }
}

// What the fast ways leave is read the careful way, and counted so: values
// of more digits than a double holds, indexes that do not count up by one,
// and rcore and fcoat whose eighth decimal decides nothing.
TEST(Table, RowsThatTheFastWaysLeaveAreCounted) {
    if (!fast_ways()) GTEST_SKIP() << big_endian;
    const long long rows = 3000;
    Read values = results(lines(rows, 6, "%lld", "%.18e", " "), false, rows);
    EXPECT_GE(values.taken.careful_values, rows - rows / 100);
    EXPECT_LE(values.taken.careful_values, rows);
    EXPECT_EQ(values.taken.careful_indexes, 0u);

    std::string from_four = lines(rows - 1, 6, "%lld", "%.10e", "\t");
    from_four.insert(0, "4\t1.0e+00\t1.0e+00\t1.0e+00\t1.0e+00\t1.0e+00\n");
    Read unnumbered = results(from_four, false, rows);
    EXPECT_GE(unnumbered.taken.careful_indexes, rows - rows / 100);
    EXPECT_LE(unnumbered.taken.careful_indexes, rows);
    EXPECT_GE(unnumbered.taken.in_runs, rows - rows / 100);
    EXPECT_FALSE(unnumbered.counted);

    Read texts = records(lines(rows, 9, nullptr, "%.9f", "\t"), rows);
    EXPECT_GT(texts.taken.formatted, 0u);
}

// Among rows read in runs, what a table says of them is said where it is
// due, and each warning once: an index not whole, rcore and fcoat each too
// small for six decimals, and a row that a missing field shifts.
TEST(Table, SaysWhatRowsReadInRunsCallFor) {
    const long long rows = 3000;
    std::atomic<bool> compare{true};
    std::string text = lines(rows, 6, "%lld", "%.10e", "\t");
    auto line_at = [&](long long row) {
        std::size_t at = 0;
        for (long long i = 1; i < row; ++i) at = text.find('\n', at) + 1;
        return at;
    };
    for (long long row : {100, 2000}) text.insert(line_at(row) + std::to_string(row).size(), ".5");
    ResultTable indexed{"enhance9", "table", false, v, memory_cursor(text), rows, compare};
    std::vector<std::string> texts = said<ResultTable, ResultRows>(indexed);
    EXPECT_EQ(count_of(texts, "the index is not a whole number"), 1u);
    EXPECT_EQ(count_of(texts, "table:100:1: warning"), 1u) << texts.front();

    std::string shifted = lines(rows, 6, "%lld", "%.10e", "\t");
    std::size_t at = shifted.find('\t', shifted.find("\n1500\t") + 1);
    shifted.erase(at, shifted.find('\t', at + 1) - at);
    ResultTable missing{"enhance9", "table", false, v, memory_cursor(shifted), rows, compare};
    texts = said<ResultTable, ResultRows>(missing);
    EXPECT_EQ(count_of(texts, "line 1500 holds 5 numbers, the lines before it 6"), 1u)
        << (texts.empty() ? "" : texts.front());
    // Where the shifted rows begin with integers, and the table numbers its
    // rows from elsewhere, the lines alone tell.
    std::string integers;
    for (long long i = 1; i <= rows; ++i)
        integers +=
            std::to_string(i + 6) + (i == 1500 ? "\t0\t2.5\t0\t0\n" : "\t0\t0\t2.5\t0\t0\n");
    ResultTable unnumbered{"enhance9", "table", false, v, memory_cursor(integers), rows, compare};
    texts = said<ResultTable, ResultRows>(unnumbered);
    EXPECT_EQ(count_of(texts, "line 1500 holds 5 numbers, the lines before it 6"), 1u)
        << (texts.empty() ? "" : texts.front());

    std::string datos;
    for (long long i = 1; i <= rows; ++i) {
        const bool tiny_fcoat = i == 100 || i == 2500, tiny_rcore = i == 2000 || i == 2700;
        datos += std::string("1 2 ") + (tiny_rcore ? "1e-9" : "0.05") + " 4 5 6 " +
                 (tiny_fcoat ? "1e-9" : "0.3") + " 8 9\n";
    }
    ParameterTable params{"enhance9", "datos.txt", v, memory_cursor(datos), rows};
    texts = said<ParameterTable, Records>(params);
    EXPECT_EQ(count_of(texts, "rcore is 1e-09"), 1u);
    EXPECT_EQ(count_of(texts, "fcoat is 1e-09"), 1u);
    EXPECT_EQ(texts.size(), 2u);
}
