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

} // namespace enh
