#include "apply.hpp"
#include "count.hpp"
#include "diagnose.hpp"
#include "formats.hpp"
#include "messages.hpp"
#include "values.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using namespace enh;
using namespace std::string_literals;

namespace {

constexpr double untouched = -999.0;
constexpr double inf = std::numeric_limits<double>::infinity();
const std::size_t chunks[] = {1, 2, 3, 7, 4096};

struct Case {
    std::string input;
    const char* text; // the template
    Outcome outcome;
    std::vector<double> reals; // stored, or untouched
    std::optional<long long> integer = {};
    std::int64_t line = 0, column = 0; // mismatch only
    const char* said = "";             // mismatch only: describe()
};

const std::string p9 = "%*lf\t%*lf\t%lf\t%*lf\t%*lf\t%*lf\t%lf\t%*lf\t%*lf\n";
const std::string row = "%*d\t%*lf\t%*lf\t%lf\t%*lf\t%*lf\n";

const Case cases[] = {
    // Records, wherever the line ends fall.
    {"1 2 0.05 4 5 6 0.3 8 9\n", p9.c_str(), Outcome::complete, {0.05, 0.3}},
    {"1\t2\t0.05\t4\r\n5 6\t0.3\r\n\r\n8\n9", p9.c_str(), Outcome::complete, {0.05, 0.3}},
    {"\v\f 1 2 0.05 4 5 6 0.3 8 9 1 2 3", p9.c_str(), Outcome::complete, {0.05, 0.3}},
    {"", p9.c_str(), Outcome::end, {untouched, untouched}},
    {" \t\r\n\v\f\n", p9.c_str(), Outcome::end, {untouched, untouched}},
    {"1 2 0.05 4\n", p9.c_str(), Outcome::cut_short, {0.05, untouched}},
    {"1 2 0.05 4 5 6 0.3 8", p9.c_str(), Outcome::cut_short, {0.05, 0.3}},
    // A mismatch stops in front of the text, with its position.
    {"1 2 abc 4",
     p9.c_str(),
     Outcome::mismatch,
     {untouched, untouched},
     {},
     1,
     5,
     "expected a number, found 'abc'"},
    {"\n\r\n  1 2 3,5 4",
     p9.c_str(),
     Outcome::mismatch,
     {3.0, untouched},
     {},
     3,
     8,
     "expected a number, found ',5': write 3,5 with a decimal point, as 3.5"},
    {"-12,5 1",
     "%lf %lf",
     Outcome::mismatch,
     {-12.0, untouched},
     {},
     1,
     4,
     "expected a number, found ',5': write -12,5 with a decimal point, as -12.5"},
    {"1,2,3",
     "%lf %lf",
     Outcome::mismatch,
     {1.0, untouched},
     {},
     1,
     2,
     "expected a number, found ',2,3': fields are separated by blanks or tabs, not commas"},
    // Text saved as UTF-16 or UTF-32, with a byte order mark or without.
    {"\xff\xfe\x31\x00\x20\x00"s,
     "%lf",
     Outcome::mismatch,
     {untouched},
     {},
     1,
     1,
     "expected a number, found UTF-16 text: save the file as UTF-8 or plain text"},
    {"\x31\x00\x20\x00"s,
     "%lf %lf",
     Outcome::mismatch,
     {1.0, untouched},
     {},
     1,
     2,
     "expected a number, found UTF-16 text: save the file as UTF-8 or plain text"},
    {"\x00\x31\x00\x20"s,
     "%lf",
     Outcome::mismatch,
     {untouched},
     {},
     1,
     1,
     "expected a number, found UTF-16 text: save the file as UTF-8 or plain text"},
    {"\xff\xfe\x00\x00\x31\x00\x00\x00"s,
     "%lf",
     Outcome::mismatch,
     {untouched},
     {},
     1,
     1,
     "expected a number, found UTF-32 text: save the file as UTF-8 or plain text"},
    {"\x00\x00\x00\x31"s,
     "%lf",
     Outcome::mismatch,
     {untouched},
     {},
     1,
     1,
     "expected a number, found UTF-32 text: save the file as UTF-8 or plain text"},
    {"rcore fcoat",
     p9.c_str(),
     Outcome::mismatch,
     {untouched, untouched},
     {},
     1,
     1,
     "expected a number, found 'rcore'"},
    {"abcdefghijklmnopqrstuvwxyz",
     "%lf",
     Outcome::mismatch,
     {untouched},
     {},
     1,
     1,
     "expected a number, found 'abcdefghijklmnop...'"},
    {"\x01'\\\xff",
     "%lf",
     Outcome::mismatch,
     {untouched},
     {},
     1,
     1,
     "expected a number, found '\\x01\\'\\\\\\xff'"},
    // The integer of "1.0" is "1"; ".0" is the next field, and the row shifts.
    {"1.0\t0\t0\t2.5\t0\t0\n", row.c_str(), Outcome::complete, {0.0}},
    {"7 0 0 2.5 0 0\n", row.c_str(), Outcome::complete, {2.5}},
    {"x 0 0 2.5 0 0\n",
     row.c_str(),
     Outcome::mismatch,
     {untouched},
     {},
     1,
     1,
     "expected an integer, found 'x'"},
    // Reals: the decimal notation and nothing else.
    {"+.5 5. -0 1E2 -2.5e-3",
     "%lf %lf %lf %lf %lf",
     Outcome::complete,
     {0.5, 5.0, -0.0, 100.0, -0.0025}},
    {"inf", "%lf", Outcome::mismatch, {untouched}, {}, 1, 1, "expected a number, found 'inf'"},
    {"nan", "%lf", Outcome::mismatch, {untouched}, {}, 1, 1, "expected a number, found 'nan'"},
    {"0x1p3",
     "%lf%lf",
     Outcome::mismatch,
     {0.0, untouched},
     {},
     1,
     2,
     "expected a number, found 'x1p3'"},
    {"-x", "%lf", Outcome::mismatch, {untouched}, {}, 1, 1, "expected a number, found '-x'"},
    {"+-1", "%lf", Outcome::mismatch, {untouched}, {}, 1, 1, "expected a number, found '+-1'"},
    {". 1", "%lf", Outcome::mismatch, {untouched}, {}, 1, 1, "expected a number, found '.'"},
    // The longest text that fits: an exponent without digits is not taken.
    {"2e+x",
     "%lf%lf",
     Outcome::mismatch,
     {2.0, untouched},
     {},
     1,
     2,
     "expected a number, found 'e+x'"},
    {"2e", "%lf", Outcome::complete, {2.0}},
    {"3E-",
     "%lf%lf",
     Outcome::mismatch,
     {3.0, untouched},
     {},
     1,
     2,
     "expected a number, found 'E-'"},
    // A field cut by the end of input: the input ended before it was taken.
    {"-", "%lf", Outcome::end, {untouched}},
    {"1 +.", "%lf %lf", Outcome::cut_short, {1.0, untouched}},
    // Beyond the range of double: as IEEE rounding gives it.
    {"1e400 -1e400 1e-400 -1e-400", "%lf%lf%lf%lf", Outcome::complete, {inf, -inf, 0.0, -0.0}},
    {"4.9e-324 2.4703282292062328e-324 2.4703282292062327e-324",
     "%lf%lf%lf",
     Outcome::complete,
     {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min(), 0.0}},
    {"0.000000000000000000000000000001e999999999999999999999999 1e-99999999999999999999",
     "%lf%lf",
     Outcome::complete,
     {inf, 0.0}},
    {"1000000000000000000000000000000e-330", "%lf", Outcome::complete, {1e-300}},
    // Correct rounding for any number of digits.
    {"9007199254740993 9007199254740993.0000000000000000000000000001",
     "%lf%lf",
     Outcome::complete,
     {9007199254740992.0, 9007199254740994.0}},
    {"0.1000000000000000055511151231257827021181583404541015625", "%lf", Outcome::complete, {0.1}},
    // Integers.
    {"42\n", "%d\n", Outcome::complete, {}, 42},
    {"  -7", "%d", Outcome::complete, {}, -7},
    {"99999999999999999999999", "%d", Outcome::complete, {}, std::numeric_limits<long long>::max()},
    {"-99999999999999999999999",
     "%d",
     Outcome::complete,
     {},
     std::numeric_limits<long long>::min()},
    {"12.5", "%d", Outcome::complete, {}, 12},
    {"N=4", "%d", Outcome::mismatch, {}, {}, 1, 1, "expected an integer, found 'N=4'"},
    // A line of text: at least one character, up to the line feed.
    {"index\tQabs\r\n1", "%[^\n] %d", Outcome::complete, {}, 1},
    {"\n1", "%[^\n] ", Outcome::mismatch, {}, {}, 1, 1, "expected a line of text, found '\\n'"},
    {"only a header", "%[^\n] %d", Outcome::cut_short, {}, {}},
    {"", "%[^\n] ", Outcome::end, {}},
};

bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

Finding finding(bool regions) { return regions ? Finding::listed : Finding::scanned; }

// Keeps the texts of the stored reals, as a sink that writes them from their
// digits sees them, and their values read back from those texts.
struct Texts {
    std::vector<std::string> texts;
    std::vector<double> values;

    void begin(Cursor&, const Field&, bool) {}
    void real(std::size_t k, Cursor& c, const Field& f) {
        if (f.first) {
            texts[k].assign(f.first, scan_real(f.first, f.last).ptr);
            values[k] = std::strtod(texts[k].c_str(), nullptr);
        } else {
            values[k] = real_of(c, f);
        }
    }
    void integer(std::size_t, Index, Cursor&, const Field&) {}
};

} // namespace

TEST(Apply, AppliesTemplatesAsTheRulesSay) {
    for (const Case& c : cases) {
        for (std::size_t chunk : chunks) {
            for (bool regions : {true, false}) {
                SCOPED_TRACE(testing::Message() << "input '" << c.input << "' template '" << c.text
                                                << "' chunk " << chunk << " regions " << regions);
                Template t = compile(c.text);
                ASSERT_EQ(t.reals, c.reals.size());
                std::vector<double> reals(t.reals, untouched);
                long long integer = -999;
                Cursor s = memory_cursor(c.input, finding(regions), chunk);
                Applied a = apply(s, t, reals, {&integer, 1});
                // The same through a sink of texts: each is the real's text.
                Cursor again = memory_cursor(c.input, finding(regions), chunk);
                Texts texts{std::vector<std::string>(t.reals),
                            std::vector<double>(t.reals, untouched)};
                EXPECT_EQ(apply(again, t, texts).outcome, c.outcome);
                for (std::size_t i = 0; i < reals.size(); ++i)
                    EXPECT_TRUE(same(texts.values[i], c.reals[i]))
                        << "field " << i << ": '" << texts.texts[i] << "'";
                EXPECT_EQ(a.outcome, c.outcome);
                for (std::size_t i = 0; i < reals.size(); ++i)
                    EXPECT_TRUE(same(reals[i], c.reals[i])) << "field " << i << ": " << reals[i];
                if (c.integer) {
                    EXPECT_EQ(integer, *c.integer);
                }
                if (c.outcome == Outcome::mismatch) {
                    EXPECT_EQ(a.mismatch.at.line, c.line);
                    EXPECT_EQ(a.mismatch.at.column, c.column);
                    EXPECT_EQ(describe(a), c.said);
                }
            }
        }
    }
}

// Positions stay right across many blocks and lines, and a record that
// follows another starts where the other stopped.
TEST(Apply, CountsLinesAcrossBlocks) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += "1 2 3.5 4 5 6 " + std::to_string(i) + " 8 9\r\n";
    text += "1 2 3 4 5\n  6 7 8 q9\n";
    for (std::size_t chunk :
         {std::size_t{1}, std::size_t{5}, std::size_t{64}, std::size_t{1} << 18}) {
        Cursor s = memory_cursor(text, Finding::listed, chunk);
        double v[2];
        for (int i = 0; i < 500; ++i) {
            ASSERT_EQ(apply(s, variant(9).parameter_template, v).outcome, Outcome::complete);
            ASSERT_EQ(v[0], 3.5);
            ASSERT_EQ(v[1], i);
        }
        Applied a = apply(s, variant(9).parameter_template, v);
        EXPECT_EQ(a.outcome, Outcome::mismatch);
        EXPECT_EQ(a.mismatch.at.line, 502);
        EXPECT_EQ(a.mismatch.at.column, 9);
        EXPECT_EQ(describe(a), "expected a number, found 'q9'");
        // Stopped in front of the text: it stays there.
        EXPECT_EQ(apply(s, compile("%lf"), v).outcome, Outcome::mismatch);
    }
}

// A field longer than the buffer is read in pieces, in bounded memory: its
// value from its first 768 significant digits and whether a digit other than
// zero follows them.
TEST(Apply, TakesAFieldLongerThanTheBuffer) {
    // Half the smallest subnormal, whose rounding a digit after the 768th
    // decides.
    const std::string half =
        "2.470328229206232720882843964341106861825299013071623822127928412503377536351043759"
        "32649918180817996189898282347722858865463328355177969898199387398005390939063150356"
        "59515570226392290858392449105184435931802849936536152500319370457678249219365623669"
        "86365848075700158576926990370631192827955855133292783433840935197801553124659726357"
        "95746227664652728272200563740064854999770965994704540208281662262378573934507363390"
        "07967761930577506740176324673600968951340535537458516661134223766678604162159680461"
        "91446729184030053005753084904876539171138659164623952491262365388187963623937328042"
        "38910186723484976682350898633885879256283027559956575244555072551893136908362547791"
        "86948667994968324049705821028513185451396213837722826145437693412532098591327667236"
        "328125e-324";
    // Built with += alone: GCC 12 warns of "text" + string where it inlines them.
    auto join = [](std::initializer_list<std::string_view> parts) {
        std::string text;
        for (std::string_view part : parts) text += part;
        return text;
    };
    const std::string zeros(100000, '0'), nines(70000, '9');
    const std::string long_half = join({half.substr(0, half.find('e')), zeros.substr(0, 100)});
    struct LongCase {
        std::string text, format;
        double real;
        long long integer;
    };
    const LongCase long_cases[] = {
        {join({"0.", zeros, "1e100010 2"}), "%lf %d", 1e9, 2},
        {join({"1", zeros, "e-100000 -7"}), "%lf %d", 1.0, -7},
        {join({"-", zeros, "12 .5"}), "%d %lf", 0.5, -12},
        {join({nines, " 1"}), "%d %lf", 1.0, LLONG_MAX},
        {join({"-", nines, " 1"}), "%d %lf", 1.0, LLONG_MIN},
        {join({long_half, "e-324 0"}), "%lf %d", 0.0, 0},
        {join({long_half, "1e-324 0"}), "%lf %d", std::numeric_limits<double>::denorm_min(), 0},
        {join({"1e", nines, " 0"}), "%lf %d", inf, 0},
    };
    for (const LongCase& c : long_cases) {
        for (std::size_t chunk : {std::size_t{64}, std::size_t{1} << 18}) {
            SCOPED_TRACE(testing::Message() << c.text.substr(0, 40) << "... chunk " << chunk);
            Cursor s = memory_cursor(c.text, Finding::listed, chunk);
            double real = untouched;
            long long integer = -999;
            ASSERT_EQ(apply(s, compile(c.format), {&real, 1}, {&integer, 1}).outcome,
                      Outcome::complete);
            EXPECT_TRUE(same(real, c.real)) << real;
            EXPECT_EQ(integer, c.integer);
            EXPECT_LE(s.in.buffer.size(), std::max(chunk, 2 * Region::size));
        }
    }
    // The same as the index of a result row, and one written as a real.
    for (const std::string& index : {join({zeros, "42"}), join({"4", zeros, "e-100000"})}) {
        std::string text = join({index, " 0 0 2.5 0 0\n"});
        Cursor s = memory_cursor(text, Finding::listed, 64);
        double value = untouched;
        long long integer = -999;
        ASSERT_EQ(apply(s, reading_indexes(compile(row)), {&value, 1}, {&integer, 1}).outcome,
                  Outcome::complete);
        EXPECT_EQ(integer, index[0] == '4' ? 4 : 42);
        EXPECT_EQ(value, 2.5);
    }
}

// Reading by checked regions gives what reading field by field gives, and
// counting the reals what applying a template of them gives.
void expect_regions_read_as_fields(const std::string& text) {
    const Template& t = variant(9).parameter_template;
    auto read = [&](bool regions) {
        Cursor s = memory_cursor(text, finding(regions));
        std::vector<double> values;
        for (;;) {
            double v[2] = {untouched, untouched};
            Applied a = apply(s, t, v);
            values.insert(values.end(), v, v + 2);
            if (a.outcome != Outcome::complete) return std::pair{values, a};
        }
    };
    auto [by_region, a] = read(true);
    auto [by_field, b] = read(false);
    ASSERT_EQ(by_region.size(), by_field.size());
    for (std::size_t i = 0; i < by_field.size(); ++i) ASSERT_TRUE(same(by_region[i], by_field[i]));
    EXPECT_EQ(a.outcome, b.outcome);
    EXPECT_EQ(a.mismatch.at.line, b.mismatch.at.line);
    EXPECT_EQ(a.mismatch.at.column, b.mismatch.at.column);
    if (a.outcome == Outcome::mismatch) {
        EXPECT_EQ(describe(a), describe(b));
    }

    Cursor one_by_one = memory_cursor(text, Finding::scanned);
    std::int64_t fields = 0;
    Applied last;
    while ((last = apply(one_by_one, compile("%*lf"), {})).outcome == Outcome::complete) ++fields;
    Cursor s = memory_cursor(text, Finding::scanned);
    Counted counted = count_reals(s, variant(9).counting_template);
    EXPECT_EQ(counted.fields, fields);
    EXPECT_EQ(counted.applied.outcome, last.outcome);
    EXPECT_EQ(counted.applied.mismatch.at.line, last.mismatch.at.line);
    EXPECT_EQ(counted.applied.mismatch.at.column, last.mismatch.at.column);
}

TEST(Apply, RegionsReadAsFieldByField) {
    const char* tokens[] = {"3.17496", "0.0206017", "-2.5081234567e-01", "+4", "5.", "-.5", "1E5",
                            "7e+3",
                            // Each of these is two fields.
                            "1-2", "1.2.3", "3e5.5", "1+2", "0.1e-1-3", "5+.5", "2.e3.4", "1.-5"};
    const char* blanks[] = {" ", "\t", "\n", "\r\n", "  \n\n\t"};
    std::mt19937 random(99);
    auto some = [&](int n, std::size_t kinds) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            text += tokens[random() % kinds];
            text += blanks[random() % std::size(blanks)];
        }
        return text;
    };
    // Whole reals, where regions pass the check, with a few that split.
    std::string text;
    for (int i = 0; i < 20; ++i) text += some(1500, 8) + some(3, std::size(tokens));
    expect_regions_read_as_fields(text);
    // Texts that are no real, each failing a rule of the check, inside a
    // region; and at the very end of input.
    std::string reals = some(3000, 8);
    for (const char* bad : {"-", "+.", ".", "e5", "-e5", "5e", "1e+", "1e+x", "1..2", ".e1", "1.e.",
                            "1ee5", "1e-.5", "1e+-5", "--5", "5x", "1,5", "\x80"}) {
        SCOPED_TRACE(bad);
        expect_regions_read_as_fields(reals + bad + " 1 2 3\n" + reals);
        expect_regions_read_as_fields(reals + bad);
    }
}

// Reals glued together are valid input, read one after another; the buffer
// holds little more than a field and the characters that can still change it.
TEST(Apply, GluedRealsAreReadInBoundedMemory) {
    struct Case {
        std::string unit; // repeated
        double first, rest;
    };
    const Case glued[] = {{"1-", 1, -1}, {"1.", 1.1, 0.1}, {"1+", 1, 1}};
    for (const Case& c : glued) {
        std::string text;
        while (text.size() < 200000) text += c.unit;
        text += "1";
        for (bool regions : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.unit << " regions " << regions);
            Cursor r = memory_cursor(text, finding(regions), 16);
            std::size_t n = 0;
            double v = 0;
            while (apply(r, compile("%lf"), {&v, 1}).outcome == Outcome::complete) {
                ASSERT_EQ(v, n == 0 ? c.first : c.rest) << n;
                if (++n == 1000) break;
            }
            EXPECT_EQ(n, 1000u);
            EXPECT_LE(r.in.buffer.size(), 2 * Region::size);
        }
    }
    // A text that fits no field is reported at once.
    const std::string signs(1000000, '+');
    Cursor r = memory_cursor(signs, Finding::listed, 16);
    double v = 0;
    Applied a = apply(r, compile("%lf"), {&v, 1});
    EXPECT_EQ(a.outcome, Outcome::mismatch);
    EXPECT_EQ(describe(a), "expected a number, found '++++++++++++++++...'");
    EXPECT_LE(r.in.buffer.size(), 2 * Region::size);
}

// An index written as a real is one field, read whole whatever the blocks:
// where reading on for the rest of its real moves the text, the integer it
// begins with moves with it.
TEST(Apply, AnIndexWrittenAsARealIsReadWhole) {
    const std::pair<std::string, long long> indexes[] = {
        {"  -2100000000000000000.000000000000000000e+0\n", -2100000000000000000},
        {"7.000000000000000000e+00 0 0 2.5 0 0\n", 7},
        {"1e1 0 0 2.5 0 0", 10},
        {"99999999999999999999.5 0 0 2.5 0 0\n", LLONG_MAX},
    };
    const Template t = reading_indexes(compile(row));
    for (const auto& [text, index] : indexes) {
        for (std::size_t chunk : chunks) {
            for (bool regions : {true, false}) {
                SCOPED_TRACE(testing::Message() << text << " chunk " << chunk << " " << regions);
                Cursor c = memory_cursor(text, finding(regions), chunk);
                double value = untouched;
                long long integer = -1;
                apply(c, t, {&value, 1}, {&integer, 1});
                EXPECT_EQ(integer, index);
            }
        }
    }
}

namespace {

// Writes down every call a sink gets.
struct Recording {
    std::vector<std::string> calls;

    void begin(Cursor& c, const Field& f, bool inside) {
        Position at = locate(c, f);
        calls.push_back("begin " + std::to_string(at.line) + ":" + std::to_string(at.column) +
                        (inside ? " inside" : ""));
    }
    void real(std::size_t k, Cursor& c, const Field& f) {
        calls.push_back("real " + std::to_string(k) + " " + std::to_string(real_of(c, f)));
    }
    void integer(std::size_t k, Index i, Cursor&, const Field& f) {
        calls.push_back("integer " + std::to_string(k) + " " + std::to_string(i.value) +
                        (f.goes_on ? " goes on" : ""));
    }
};

} // namespace

// A record that lies whole in the region but does not read whole by it, as
// where an integer's text goes on as a real's, gives the sink nothing until
// it is read field by field: each field reaches the sink once, as without
// the index.
TEST(Apply, ARecordTheIndexCannotTakeGivesTheSinkEachFieldOnce) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += i % 7 == 3 ? "1e-9 2.5 3\n" : "1e-9 2 3\n";
    const Template t = compile("%lf %d %lf");
    auto calls = [&](Finding finding) {
        Cursor c = memory_cursor(text, finding);
        Recording sink;
        while (apply(c, t, sink).outcome == Outcome::complete) sink.calls.push_back("--");
        return sink.calls;
    };
    std::vector<std::string> by_index = calls(Finding::listed), by_field = calls(Finding::scanned);
    EXPECT_EQ(by_index, by_field);
    EXPECT_NE(std::find(by_field.begin(), by_field.end(), "integer 0 2 goes on"), by_field.end());
}
