// Record reader: applies a record template to a text read in blocks.
//
// Template grammar, the subset of the formatted-input conventions that the
// tables use:
//
//   template = { blank | field }
//   blank    = " " | "\t" | "\n" | "\v" | "\f" | "\r"
//   field    = "%lf" | "%*lf" | "%d" | "%*d" | "%[^\n]"
//
// A run of blanks matches any run of input whitespace, or none. Every field
// but "%[^\n]" first skips whitespace. "%lf" and "%d" store what they read,
// "%*lf" and "%*d" discard it; "%[^\n]" takes the text up to the next line
// feed (at least one character) and discards it.
//
// Input grammar:
//
//   whitespace = " " | "\t" | "\n" | "\v" | "\f" | "\r"
//   real       = [sign] mantissa [("e" | "E") [sign] digits]
//   mantissa   = digits ["." [digits]] | "." digits
//   integer    = [sign] digits
//   sign       = "+" | "-"
//
// A field takes the longest text that fits its grammar: "1.0" read as an
// integer is "1", and ".0" is left for the next field; "2e+x" read as a real
// is "2". A real has the correctly rounded double of its decimal text, and a
// text beyond the range of double reads as rounding gives it: an infinity, a
// zero or a subnormal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace enh {

enum class Op : std::uint8_t {
    blank,        // any run of whitespace, or none
    real,         // "%lf"
    skip_real,    // "%*lf"
    integer,      // "%d"
    skip_integer, // "%*d"
    line,         // "%[^\n]"
};

struct Template {
    std::array<Op, 40> ops{};
    std::size_t size = 0;
    std::size_t reals = 0;    // fields stored by "%lf"
    std::size_t integers = 0; // fields stored by "%d"
    std::size_t fields = 0;
    bool line = false; // has "%[^\n]"
};

// Compiles a template written in the grammar above. Used in constant
// expressions, where a template outside the grammar fails to compile.
constexpr Template compile(std::string_view text) {
    Template t;
    auto push = [&t](Op op) {
        if (t.size == t.ops.size()) throw "template too long";
        t.ops[t.size++] = op;
        t.fields += op != Op::blank;
        t.line = t.line || op == Op::line;
    };
    for (std::size_t i = 0; i < text.size();) {
        std::string_view rest = text.substr(i);
        char c = text[i];
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            if (t.size == 0 || t.ops[t.size - 1] != Op::blank) push(Op::blank);
            ++i;
        } else if (rest.starts_with("%lf")) {
            push(Op::real), ++t.reals, i += 3;
        } else if (rest.starts_with("%*lf")) {
            push(Op::skip_real), i += 4;
        } else if (rest.starts_with("%d")) {
            push(Op::integer), ++t.integers, i += 2;
        } else if (rest.starts_with("%*d")) {
            push(Op::skip_integer), i += 3;
        } else if (rest.starts_with("%[^\n]")) {
            push(Op::line), i += 5;
        } else {
            throw "template outside the grammar";
        }
    }
    return t;
}

// Field number (from 1) of the k-th stored real (from 0), or 0 if none.
constexpr int field_of_stored_real(const Template& t, std::size_t k) {
    int field = 0;
    for (std::size_t i = 0; i < t.size; ++i) {
        if (t.ops[i] == Op::blank) continue;
        ++field;
        if (t.ops[i] == Op::real && k-- == 0) return field;
    }
    return 0;
}

constexpr int field_count(const Template& t) { return static_cast<int>(t.fields); }

constexpr bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

enum class scan_error : std::uint8_t {
    none,    // a field was taken; ptr is just past it
    invalid, // no field starts at first; ptr is the first character that does
             // not fit (last if the text ran out)
};

struct scan_result {
    const char* ptr;
    scan_error ec;
};

// The text [first, last) ends where last is: nothing after it can extend a
// field. Neither skips whitespace, allocates or throws.
scan_result scan_real(const char* first, const char* last) noexcept;
scan_result scan_integer(const char* first, const char* last) noexcept;

// Value of a text that scan_real took whole.
double real_value(const char* first, const char* last) noexcept;

// Value of a text that scan_integer took whole, clamped to the range of
// long long.
long long integer_value(const char* first, const char* last) noexcept;

// A text read front to back in blocks, from a file or from memory.
struct Source {
    std::FILE* file = nullptr;
    const char* memory = nullptr; // without a file: what is left of the text
    std::size_t memory_left = 0;
    std::size_t chunk = 0; // without a file: most bytes handed over at once
    std::vector<char> buffer;
    const char* cur = nullptr; // unread text is [cur, end)
    const char* end = nullptr;
    bool eof = false;
    int error = 0;               // errno of a failed read
    std::int64_t offset = 0;     // bytes before the buffer
    std::int64_t lines = 0;      // line feeds read, up to cur or region_base
    std::int64_t line_start = 0; // offset of the byte after the last of them

    // Reals are read a region at a time where the text allows: a region
    // [region_base, region_end) holds only whole reals between whitespace, as
    // checked 64 bytes at once, and where each begins and ends. Its line
    // feeds are added to lines when reading leaves it.
    static constexpr std::size_t region_size = 4096;
    bool regions = true; // false: every field is scanned on its own
    const char* region_base = nullptr;
    const char* region_end = nullptr;
    const char* unchecked_end = nullptr; // text that failed the check ends here
    std::size_t token = 0;               // the next real of the region
    std::size_t tokens = 0;
    std::int64_t region_feeds = 0;
    const char* region_last_feed = nullptr;
    std::array<std::uint16_t, region_size / 2 + 1> token_start{};
    std::array<std::uint16_t, region_size / 2 + 1> token_end{};
};

Source file_source(std::FILE* file, std::size_t block = std::size_t{1} << 18);
// Hands the text over chunk bytes at a time, to test block boundaries.
Source memory_source(std::string_view text, std::size_t chunk = std::size_t{1} << 18);

enum class Outcome : std::uint8_t {
    end,       // input ended before the first field was taken
    complete,  // every field was taken
    cut_short, // input ended after the first field was taken, before the last
    mismatch,  // stopped in front of a text that fits no field
};

struct Applied {
    Outcome outcome = Outcome::end;
    Op expected = Op::blank; // mismatch: the field that found no fit
    std::int64_t line = 0;   // mismatch: where that text starts, from 1
    std::int64_t column = 0; //   column in bytes, from 1
    std::array<char, 16> found{};
    std::size_t found_size = 0;
    bool found_more = false; // the text goes on past found
};

// Applies t once. Stored fields go to reals and integers in template order;
// those not reached keep their values. Sizes must be at least t.reals and
// t.integers.
Applied apply(Source& s, const Template& t, std::span<double> reals,
              std::span<long long> integers = {});

struct Counted {
    std::int64_t fields = 0; // reals read
    Applied applied;         // how reading ended: Outcome::end or Outcome::mismatch
};

// Reads reals until the input ends or holds a text that is no real. A
// template of W "%*lf" and blanks, applied until it reports end of input,
// completes ceil(fields / W) times and stops where this stops.
Counted count_reals(Source& s);

// "expected a number, found 'abc'" for a mismatch.
std::string describe(const Applied& a);

} // namespace enh
