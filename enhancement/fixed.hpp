// The "%lf" writer: a double in fixed point with six decimals, byte for byte
// as the GNU C library's printf writes it, a NaN included ("nan" or "-nan"
// after its sign bit) on every platform.
#pragma once

#include "numbers.hpp"

namespace enh {

// Room that format_fixed may need: 309 integer digits, a sign, a point and
// six decimals.
inline constexpr int fixed_room = 330;

// Writes value at first, which has room for fixed_room characters, and
// returns the end.
char* format_fixed(char* first, double value);

// Writes what format_fixed writes for the double of a scanned text, from its
// digits alone, where they decide it: below 10^9, with at most six decimals,
// or with a seventh that is neither 4 nor 5 and a digit other than zero
// before it. Below 10^9 the double nearest to a text lies within 6e-8 of it,
// less than the seventh digit's distance from the halfway point. Returns
// null, having written nothing of use, where the digits do not decide; the
// value of a text that they do decide is zero or at least 0.0000005 in
// magnitude. "+.5" is "0.500000", "-0" is "-0.000000", "0.9999996" is
// "1.000000".
char* fixed_from_decimal(char* out, const Decimal& d);

// Writes what format_fixed writes for the double of the text at first, where
// the text is that already but for its last decimals: an optional minus, an
// integer part of one to seven digits that begins with no zero but 0 alone,
// a point and one to fifteen decimals, then whitespace, where 32 bytes from
// first can be read (up to readable). Up to six decimals are written out to
// six; past six, the seventh rounds them where the digits decide it, as for
// fixed_from_decimal, and the rounding does not carry into the integer
// part. Returns null, having written nothing of use, where the text is not
// so, and on a big-endian machine. Writes up to 24 bytes.
char* fixed_from_text(char* out, const char* first, const char* readable);
// The same for text that the index has checked up to checked_end.
char* fixed_from_checked_text(char* out, const char* first, const char* checked_end);

} // namespace enh
