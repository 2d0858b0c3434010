#include "apply.hpp"
#include "count.hpp"
#include "formats.hpp"
#include "input.hpp"
#include "values.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

using namespace enh;

namespace {

const std::size_t chunks[] = {1, 2, 3, 7, 4096};

} // namespace

// Skipping whitespace counts the line feeds it passes, whatever the blocks:
// a place is its line and column, a CR LF one line end.
TEST(Input, CountsLinesAsItSkipsWhitespace) {
    const std::string text = "a\r\n\n  b\t\v\fc\n\r\n\n   d";
    const Position expected[] = {{1, 1}, {3, 3}, {3, 7}, {6, 4}};
    for (std::size_t chunk : chunks) {
        SCOPED_TRACE(chunk);
        Input in = memory_input(text, chunk);
        for (const Position& p : expected) {
            ASSERT_TRUE(skip_blanks(in));
            Position at = position_of(in, in.cur);
            EXPECT_EQ(at.line, p.line);
            EXPECT_EQ(at.column, p.column);
            ++in.cur;
        }
        EXPECT_FALSE(skip_blanks(in));
    }
}

// A byte order mark at the start is not part of the text, and columns count
// from after it.
TEST(Input, SkipsAByteOrderMark) {
    for (std::size_t chunk : chunks) {
        Cursor r = memory_cursor("\xef\xbb\xbf  1.5 x", Finding::listed, chunk);
        double v[2] = {0, 0};
        Applied a = apply(r, compile("%lf %lf"), v);
        EXPECT_EQ(v[0], 1.5);
        EXPECT_EQ(a.outcome, Outcome::mismatch);
        EXPECT_EQ(a.mismatch.at.column, 7);
        Cursor only = memory_cursor("\xef\xbb\xbf", Finding::listed, chunk);
        EXPECT_EQ(apply(only, compile("%lf"), v).outcome, Outcome::end);
    }
}

#ifdef __GLIBC__
namespace {

// A file that gives its first bytes and then fails to read.
struct Failing {
    std::string text;
    std::size_t at = 0, fails_at = 0;
};

ssize_t read_failing(void* cookie, char* buffer, std::size_t size) {
    auto* f = static_cast<Failing*>(cookie);
    if (f->at >= f->fails_at) {
        errno = EIO;
        return -1;
    }
    std::size_t n = std::min(size, f->fails_at - f->at);
    std::memcpy(buffer, f->text.data() + f->at, n);
    f->at += n;
    return static_cast<ssize_t>(n);
}

} // namespace

// A reader points into its own buffer: a copy would read the original's text.
static_assert(!std::is_copy_constructible_v<Input> && !std::is_copy_assignable_v<Input>);
static_assert(!std::is_copy_constructible_v<Cursor> && std::is_move_constructible_v<Cursor>);

// A read that fails half-way through a file is kept, and reading stops
// there: the count is never taken for the whole file's.
TEST(Input, KeepsAReadErrorInTheMiddleOfAFile) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "1 2 3 4 5 6 7 8 9\n";
    for (std::size_t fails_at : {std::size_t{0}, std::size_t{1000}, std::size_t{300000}}) {
        SCOPED_TRACE(fails_at);
        Failing failing{text, 0, fails_at};
        std::FILE* file = fopencookie(&failing, "rb", {read_failing, nullptr, nullptr, nullptr});
        ASSERT_NE(file, nullptr);
        Cursor s = file_cursor(file, Finding::scanned);
        Counted c = count_reals(s, variant(9).counting_template);
        EXPECT_EQ(s.in.error, EIO);
        EXPECT_LE(c.fields, static_cast<std::int64_t>(fails_at / 2 + 1));
        std::fclose(file);
    }
}
#endif
