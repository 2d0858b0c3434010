// The "%lf" writer: a double in fixed point with six decimals, byte for byte
// as the GNU C library's printf writes it, a NaN included ("nan" or "-nan"
// after its sign bit) on every platform.
#pragma once

namespace enh {

// Room that format_fixed may need: 309 integer digits, a sign, a point and
// six decimals.
inline constexpr int fixed_room = 330;

// Writes value at first, which has room for fixed_room characters, and
// returns the end.
char* format_fixed(char* first, double value);

// Writes what format_fixed writes for the value of a short decimal text
// (see short_decimal), from its digits alone: the double nearest to it is
// closer than half a unit of the sixth decimal, so "%lf" gives back its
// digits, padded to six decimals. "+.5" is "0.500000", "-0" is "-0.000000".
char* fixed_from_text(char* out, const char* first, const char* last);

} // namespace enh
