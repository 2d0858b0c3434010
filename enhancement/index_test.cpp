#include "index.hpp"

#include "classify.hpp"
#include "numbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

using namespace enh;

// The class tables of the classifiers that look bytes up, checked byte by byte.
namespace enh::klass {
namespace {

constexpr std::uint8_t of(unsigned char c) { return low[c & 15] & high[c >> 4]; }
constexpr bool holds(unsigned char c) {
    std::uint8_t k = of(c);
    char ch = static_cast<char>(c);
    return (k == digit) == is_digit(ch) && ((k & digit) != 0) == is_digit(ch) &&
           (k == sign) == is_sign(ch) && (k == point) == (ch == '.') &&
           (k == exp) == (ch == 'e' || ch == 'E') && ((k & blank) != 0) == is_blank(ch) &&
           ((k & feed) != 0) == (ch == '\n') &&
           (k == 0) == !(is_digit(ch) || is_sign(ch) || ch == '.' || ch == 'e' || ch == 'E' ||
                         is_blank(ch));
}
constexpr bool allowed_is_barred_turned() {
    for (std::size_t k = 0; k < 16; ++k)
        for (unsigned c = 0; c < 256; ++c) {
            std::uint8_t x = of(static_cast<unsigned char>(c));
            if (((x & allowed[k]) == 0) != (x == 0 || (x & barred[k]) != 0)) return false;
        }
    return true;
}
static_assert(allowed_is_barred_turned(),
              "a class ANDed with allowed does not tell what barred does");
constexpr bool every_byte_holds() {
    for (unsigned c = 0; c < 256; ++c)
        if (!holds(static_cast<unsigned char>(c))) return false;
    return true;
}
static_assert(every_byte_holds(), "a byte's class from the two look-ups is not its class");
// Stage 2 tells a digit of checked text by one bit,
constexpr bool one_bit_tells_digits() {
    for (unsigned c = 0; c < 256; ++c)
        if (of(static_cast<unsigned char>(c)) != 0 &&
            eight::checked_digit(static_cast<char>(c)) != is_digit(static_cast<char>(c)))
            return false;
    return true;
}
static_assert(one_bit_tells_digits(), "bit 4 does not tell the digits among the bytes taken");
// and whitespace from the rest of a real by the byte's value.
constexpr bool blanks_lie_low() {
    for (unsigned c = 0; c < 256; ++c)
        if (of(static_cast<unsigned char>(c)) != 0 && is_blank(static_cast<char>(c)) != (c <= ' '))
            return false;
    return true;
}
static_assert(blanks_lie_low(), "a byte taken above ' ' is whitespace, or one below is not");

} // namespace
} // namespace enh::klass

namespace {

// Texts of whitespace-separated pieces, most of them reals and some broken,
// that begin with a real as a region does.
std::string random_text(std::mt19937_64& random) {
    static const std::string reals[] = {"0",    "12",   "-3.5",      ".5",   "7.",
                                        "1e5",  "2E-3", "-0.25e+12", "9.75", "123456789",
                                        "1.e5", ".5e3", "-.5"};
    static const std::string broken[] = {"1..2", "e5",   "-",  ".",      "1e",    "1e+",
                                         "+-1",  "1.5.", "x",  "1,5",    "3e5.1", "1e5e3",
                                         ".e5",  "+.e5", "+.", "1e+5.5", "5-",    "1.5.3"};
    static const std::string blanks[] = {" ", "\t", "\n", "\r\n", "  \n\t"};
    std::size_t size = 1 + random() % Region::size;
    std::string text = reals[random() % std::size(reals)];
    while (text.size() < size) {
        text += blanks[random() % std::size(blanks)];
        text += random() % 200 == 0 ? broken[random() % std::size(broken)]
                                    : reals[random() % std::size(reals)];
    }
    text.resize(size);
    return text;
}

void expect_same(const Region& a, const Region& b, Build how) {
    EXPECT_EQ(a.tokens, b.tokens);
    ASSERT_EQ(a.block_count, b.block_count);
    ASSERT_EQ(a.masked, how != Build::counted);
    ASSERT_EQ(b.masked, a.masked);
    if (how != Build::listed) {
        EXPECT_EQ(a.lines_hold, b.lines_hold);
    }
    for (std::size_t i = 0; how == Build::listed && i < a.tokens; ++i) {
        EXPECT_EQ(a.start[i], b.start[i]) << "real " << i;
    }
    EXPECT_EQ(a.feeds_before[a.block_count], b.feeds_before[b.block_count]);
    for (std::size_t k = 0; k <= a.block_count; ++k) {
        EXPECT_EQ(a.feed_mask[k], b.feed_mask[k]) << "block " << k;
        if (a.masked) {
            EXPECT_EQ(a.feeds_before[k], b.feeds_before[k]) << "block " << k;
        }
        if (how == Build::masked && k < a.block_count) {
            EXPECT_EQ(a.start_mask[k], b.start_mask[k]) << "block " << k;
            EXPECT_EQ(a.line_mask[k], b.line_mask[k]) << "block " << k;
        }
    }
}

constexpr Build builds[] = {Build::counted, Build::masked, Build::listed};

} // namespace

// Every way of building the index that this processor can run builds the
// one that the byte-at-a-time way builds, which every processor runs.
TEST(Index, EveryInstructionSetBuildsTheSameIndex) {
    std::span<const Indexer> all = indexers();
    const Indexer& bytes = all.back();
    ASSERT_STREQ(bytes.name, "bytes");
    if (all.size() == 1) GTEST_SKIP() << "this processor classifies a byte at a time alone";
    std::mt19937_64 random(2026);
    static Region wide, portable;
    for (const Indexer& indexer : all.first(all.size() - 1)) {
        SCOPED_TRACE(indexer.name);
        for (int i = 0; i < 3000; ++i) {
            std::string text = random_text(random);
            const char* first = text.data();
            // A region ends at whitespace or at the end of the input.
            const char* last = first + text.size();
            while (i % 2 == 0 && last > first + 1 && !(last[-1] == ' ' || last[-1] == '\n')) --last;
            const Build how = builds[i % 3];
            // Lines checked against records of 1 to 12 reals, at any phase.
            wide.period = portable.period = 1 + random() % 12;
            wide.phase = portable.phase = random() % wide.period;
            SCOPED_TRACE(testing::Message()
                         << "text " << i << ": '" << text.substr(0, 80) << "...'");
            std::int64_t a = indexer.index(first, last, wide, how);
            std::int64_t b = bytes.index(first, last, portable, how);
            ASSERT_EQ(a, b);
            if (a >= 0) expect_same(wide, portable, how);
        }
    }
}

// Each finds where the reals begin and the line feeds in a small text.
TEST(Index, ListsWhereRealsBeginAndEnd) {
    std::string text = "1.5 -2\n  3e4\t.5\n";
    static Region r;
    for (const Indexer& indexer : indexers()) {
        SCOPED_TRACE(indexer.name);
        ASSERT_EQ(indexer.index(text.data(), text.data() + text.size(), r, Build::listed), 4);
        std::uint16_t starts[] = {0, 4, 9, 13};
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(r.start[i], starts[i]);
        Feeds f = feeds_before(r, r.end);
        EXPECT_EQ(f.count, 2);
        EXPECT_EQ(f.after_last, text.data() + 16);
        // Without a list: the reals that begin a line, after a line feed,
        // and whether those after the first begin records.
        struct {
            std::size_t period, phase;
            bool hold;
        } records[] = {{2, 0, true}, {2, 1, false}, {1, 0, false}, {3, 0, false},
                       {4, 2, true}, {4, 3, false}, {3, 1, true}};
        for (auto [period, phase, hold] : records) {
            r.period = period;
            r.phase = phase;
            ASSERT_EQ(indexer.index(text.data(), text.data() + text.size(), r, Build::masked), 4);
            EXPECT_EQ(r.line_mask[0], std::uint64_t{1} << 9);
            EXPECT_EQ(r.lines_hold, hold) << period << " reals a record, " << phase << " before";
        }
        EXPECT_EQ(indexer.index(text.data(), text.data() + 5, r, Build::listed), -1)
            << "'1.5 -' ends in a sign";
    }
}

// Each lists as many reals as a region can hold, one to every two bytes up
// to the end of the input, and what lies after the list in the region stays
// as it was.
TEST(Index, ListsAsManyRealsAsARegionHolds) {
    std::string text;
    for (std::size_t i = 0; i < Region::size / 2; ++i) text += i % 64 == 63 ? "1\n" : "1 ";
    text.back() = '1';
    static Region r;
    for (const Indexer& indexer : indexers()) {
        SCOPED_TRACE(indexer.name);
        const auto reals = static_cast<std::int64_t>(Region::size / 2);
        ASSERT_EQ(indexer.index(text.data(), text.data() + text.size(), r, Build::listed), reals);
        for (std::size_t i = 0; i < Region::size / 2; ++i) ASSERT_EQ(r.start[i], 2 * i) << i;
        // A line feed ends every 128 bytes but the last.
        for (std::int64_t k = 0; k < reals / 64; ++k) {
            Feeds f = feeds_before(r, r.base + 128 * k);
            ASSERT_EQ(f.count, k) << "at " << 128 * k;
            EXPECT_EQ(f.after_last, k == 0 ? nullptr : r.base + 128 * k);
        }
        EXPECT_EQ(feeds_before(r, r.end).count, reals / 64 - 1);
    }
}

// Each tells whether the lines of a region begin its records, on tables of
// records a line, some of them with a line joined to the next or split in
// two, the region beginning anywhere in a record. The reference is the
// text's own lines.
TEST(Index, TellsWhetherLinesBeginTheRecords) {
    std::mt19937_64 random(9);
    static Region r;
    static const std::string reals[] = {"1", "-2.5", "3.125e-07", "0.75", "44"};
    std::size_t held = 0, tried = 0;
    for (int i = 0; i < 1500; ++i) {
        const std::size_t period = 1 + random() % 12, phase = random() % period;
        const std::size_t size = 64 + random() % (Region::size - 64);
        std::string text;
        for (std::size_t k = phase; text.size() < size; ++k) {
            text += reals[random() % std::size(reals)];
            text += (k + 1) % period != 0 ? (random() % 2 ? " " : "\t")
                    : random() % 4 == 0   ? "\r\n"
                                          : "\n";
        }
        // A line joined to the next, or split, here and there.
        for (int change = static_cast<int>(random() % 3); change-- > 0;) {
            std::size_t at = text.find_first_of(random() % 2 ? "\n" : " \t", random() % size);
            if (at != std::string::npos) text[at] = text[at] == '\n' ? ' ' : '\n';
        }
        text.resize(size);
        while (!is_blank(text.back())) text.pop_back();
        // Which reals after the first begin a line, and which a record.
        bool lines_hold = true;
        std::size_t real = 0;
        bool feed = false;
        for (std::size_t k = 0; k < text.size(); ++k) {
            if (is_blank(text[k])) {
                feed = feed || text[k] == '\n';
                continue;
            }
            if (k > 0 && !is_blank(text[k - 1])) continue;
            if (real > 0) lines_hold = lines_hold && feed == ((phase + real) % period == 0);
            ++real, feed = false;
        }
        held += lines_hold;
        ++tried;
        SCOPED_TRACE(testing::Message() << "text " << i << ", " << period << " reals a record, "
                                        << phase << " before");
        for (const Indexer& indexer : indexers()) {
            r.period = period;
            r.phase = phase;
            ASSERT_EQ(indexer.index(text.data(), text.data() + text.size(), r,
                                    i % 2 ? Build::counted : Build::masked),
                      static_cast<std::int64_t>(real));
            ASSERT_EQ(r.lines_hold, lines_hold) << indexer.name;
        }
    }
    // Both answers are tried, many times.
    EXPECT_GT(held, tried / 5);
    EXPECT_LT(held, tried * 4 / 5);
}

// A counted index, which keeps the line feeds alone, tells where the last
// lines begin and how many line feeds lie before a place as the masks made
// afterwards tell them, blank lines and lines of blanks among them.
TEST(Index, CountedTellsWhatTheMasksTell) {
    std::mt19937_64 random(31);
    static Region r;
    static const std::string pieces[] = {"1", "-2.5", " ", "\t", "\n", "\n\n", " \n \n ", "\r\n"};
    for (int i = 0; i < 400; ++i) {
        std::string text = "7";
        const std::size_t size = 1 + random() % (i % 4 == 0 ? 300 : Region::size - 1);
        while (text.size() < size) {
            const std::string& piece = pieces[random() % std::size(pieces)];
            if (!is_blank(text.back()) && !is_blank(piece[0])) text += ' ';
            text += piece;
        }
        text.resize(size);
        while (text.size() > 1 && !is_blank(text.back())) text.pop_back();
        SCOPED_TRACE(testing::Message() << "text " << i << " of " << text.size() << " bytes");
        for (const Indexer& indexer : indexers()) {
            SCOPED_TRACE(indexer.name);
            r.period = 1 + random() % 4;
            r.phase = random() % r.period;
            const char* first = text.data();
            const char* last = first + text.size();
            std::int64_t n = indexer.index(first, last, r, Build::counted);
            ASSERT_GE(n, 1);
            ASSERT_FALSE(r.masked);
            std::array<const char*, 8> starts{};
            std::size_t found = last_line_starts(r, starts);
            std::vector<const char*> places;
            for (std::size_t k = 0; k < 20; ++k)
                places.push_back(first + random() % (text.size() + 1));
            places.push_back(last);
            std::vector<Feeds> counted;
            for (const char* p : places) counted.push_back(feeds_before(r, p));
            const bool hold = r.lines_hold;
            index_masks(r);
            ASSERT_TRUE(r.masked);
            EXPECT_EQ(r.tokens, static_cast<std::size_t>(n));
            EXPECT_EQ(r.lines_hold, hold);
            // The line starts from the masks, from the last back.
            std::size_t expected = 0;
            for (std::size_t b = r.block_count; b-- > 0 && expected < starts.size();)
                for (int bit = 63; bit >= 0 && expected < starts.size(); --bit)
                    if (r.line_mask[b] >> bit & 1) {
                        ASSERT_LT(expected, found);
                        EXPECT_EQ(starts[expected] - first,
                                  static_cast<std::ptrdiff_t>(64 * b) + bit);
                        ++expected;
                    }
            EXPECT_EQ(found, expected);
            for (std::size_t k = 0; k < places.size(); ++k) {
                Feeds f = feeds_before(r, places[k]);
                EXPECT_EQ(counted[k].count, f.count) << "at " << places[k] - first;
                EXPECT_EQ(counted[k].after_last, f.after_last) << "at " << places[k] - first;
            }
        }
    }
}

// Where a record's fields are picked, each that picks them lists those of
// the whole list alone, and counts every real; one that does not lists them
// all.
TEST(Index, PicksTheFieldsOfEachRecord) {
    std::mt19937_64 random(33);
    static Region r, all;
    for (int i = 0; i < 1000; ++i) {
        std::string text = random_text(random);
        while (!is_blank(text.back())) text.pop_back();
        const std::size_t period = 1 + random() % 12;
        const std::uint64_t pick = 1 | random() % (std::uint64_t{1} << period);
        all.pick = 0;
        const std::int64_t reals =
            indexers().back().index(text.data(), text.data() + text.size(), all, Build::listed);
        if (reals < 0) continue;
        std::vector<std::uint16_t> picked;
        for (std::size_t k = 0; k < static_cast<std::size_t>(reals); ++k)
            if (pick >> (k % period) & 1) picked.push_back(all.start[k]);
        SCOPED_TRACE(testing::Message() << "text " << i << ", " << period << " reals a record");
        for (const Indexer& indexer : indexers()) {
            r.period = period;
            r.phase = 0;
            r.pick = pick;
            ASSERT_EQ(indexer.index(text.data(), text.data() + text.size(), r, Build::listed),
                      reals);
            ASSERT_EQ(r.tokens, static_cast<std::size_t>(reals)) << indexer.name;
            const std::vector<std::uint16_t>& expected =
                r.picked ? picked
                         : std::vector<std::uint16_t>(all.start.begin(), all.start.begin() + reals);
            for (std::size_t k = 0; k < expected.size(); ++k)
                ASSERT_EQ(r.start[k], expected[k]) << indexer.name << ", entry " << k;
        }
    }
}

// Each takes the forms of a point that Fortran and C write, with or without
// a digit before it, and none of a point without a digit after it.
TEST(Index, TakesAPointWithADigitOnEitherSide) {
    static Region r;
    const std::string taken = "-.5 +.25e3 .5 5. 1.e5 -0.5E-3\n";
    for (const Indexer& indexer : indexers()) {
        SCOPED_TRACE(indexer.name);
        EXPECT_EQ(indexer.index(taken.data(), taken.data() + taken.size(), r, Build::listed), 6);
        for (std::string text : {"+. ", "-.e5 ", ". ", "1 .e5 ", "1e+.5 ", "2 -. "})
            EXPECT_EQ(indexer.index(text.data(), text.data() + text.size(), r, Build::listed), -1)
                << text;
    }
}

namespace {

// The index as another file's static initialiser finds it, before this
// file's own statics are set, whatever order the linker gives them.
const std::size_t indexers_at_start = indexers().size();

} // namespace

TEST(Index, IsReadyForStaticInitialisers) {
    EXPECT_GT(indexers_at_start, 0u);
    EXPECT_EQ(indexers_at_start, indexers().size());
}

// Whatever the index takes, the rules read the same way: where it checks a
// text, each text between whitespace is one whole real, beginning where the
// index lists it. It may leave a text that the rules read to be read field
// by field, but never one that they do not.
TEST(Index, TakesOnlyWholeRealsOfTheGrammar) {
    std::mt19937_64 random(21);
    static Region r;
    const std::string alphabet = "0123456789+-.eE \n\t";
    std::size_t taken = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string text(1 + random() % 24, ' ');
        for (char& ch : text) ch = alphabet[random() % (i % 2 ? alphabet.size() : 13)];
        if (is_blank(text[0])) text[0] = '1';
        // Half of them across the end of the first 64 bytes, after reals.
        if (i % 4 < 2)
            text = std::string("1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 ")
                       .substr(0, 42 + random() % 22) +
                   " " + text;
        const char* first = text.data();
        const char* last = first + text.size();
        // The words, and whether each is one whole real.
        std::vector<std::uint16_t> words;
        bool all_reals = true;
        for (const char* p = first; p < last;) {
            if (is_blank(*p)) {
                ++p;
                continue;
            }
            const char* end = p;
            while (end < last && !is_blank(*end)) ++end;
            words.push_back(static_cast<std::uint16_t>(p - first));
            scan_result s = scan_real(p, end);
            all_reals = all_reals && s.ec == scan_error::none && s.ptr == end;
            p = end;
        }
        SCOPED_TRACE(text);
        for (const Indexer& indexer : indexers()) {
            std::int64_t n = indexer.index(first, last, r, Build::listed);
            if (n < 0) continue;
            ASSERT_TRUE(all_reals) << indexer.name;
            ASSERT_EQ(static_cast<std::size_t>(n), words.size()) << indexer.name;
            for (std::size_t k = 0; k < words.size(); ++k) ASSERT_EQ(r.start[k], words[k]);
            taken += indexer.name == indexers().back().name;
        }
    }
    // The test means something only where the index takes many texts.
    EXPECT_GT(taken, 20000u);
}
