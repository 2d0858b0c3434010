// Number texts: where a real or an integer ends, and what it is worth.
//
//   real     = [sign] mantissa [("e" | "E") [sign] digits]
//   mantissa = digits ["." [digits]] | "." digits
//   integer  = [sign] digits
//   sign     = "+" | "-"
//
// A field takes the longest text that fits its grammar: "1.0" read as an
// integer is "1", and ".0" is left for the next field; "2e+x" read as a real
// is "2". A real has the correctly rounded double of its decimal text, and a
// text beyond the range of double reads as rounding gives it: an infinity, a
// zero or a subnormal. Nothing here skips whitespace, allocates or throws.
#pragma once

#include <cstdint>

namespace enh {

constexpr bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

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
// field.
scan_result scan_real(const char* first, const char* last) noexcept;
scan_result scan_integer(const char* first, const char* last) noexcept;

// How many characters past where a scan stopped can still change what it
// took: after "2" the text "e+" is only a real's exponent if a digit follows.
inline constexpr int scan_lookahead = 3;

// A real's text scanned once: where it ends, and its significant digits as
// an integer times a power of ten. Its value, its six decimals and whether it
// is tiny all come from this.
struct Decimal {
    const char* end = nullptr;
    // The mantissa's digits: all of them where they are 19 or fewer, leading
    // zeros among them, else the first 19 significant ones.
    std::uint64_t digits = 0;
    std::int64_t exponent = 0; // of the last of them: the value is digits * 10^exponent
    bool exact = false;        // digits holds all of the mantissa's
    bool negative = false;
    bool integer = false; // the text of an integer: no point, no exponent
};

// Scans the real that begins at first, as scan_real takes it from
// [first, last), where the text has one there.
Decimal scan_decimal(const char* first, const char* last) noexcept;

// The correctly rounded double of a scanned text that begins at first.
double decimal_value(const Decimal& d, const char* first) noexcept;

// Value of a text that scan_real took whole.
double real_value(const char* first, const char* last) noexcept;

// Value of a text that scan_integer took whole, clamped to the range of
// long long.
long long integer_value(const char* first, const char* last) noexcept;

} // namespace enh
