// A field too long to hold in the buffer, read from the input in pieces as
// it goes, in bounded memory whatever its length.
#pragma once

#include "input.hpp"
#include "numbers.hpp"

#include <cstdint>

namespace enh {

// What a long field's value depends on.
struct LongField {
    bool negative = false;
    bool real = false; // with a point or an exponent
    Significant<768> mantissa;
    std::int64_t exponent = 0; // as written after "e", clamped
};

// Scans the field at in.cur, a real or else an integer, reading on only
// while the characters that can still change it are not all in the buffer;
// ptr is null where it is too long to hold, for read_long to read.
scan_result scan_field(Input& in, bool real);
void read_long(Input& in, bool real, LongField& f);

// A long integer's value is clamped to long long.
double long_value(const LongField& f);
long long long_integer(const LongField& f);

} // namespace enh
