// A field too long to hold in the buffer, read from the input in pieces as
// it goes, in bounded memory whatever its length: the grammar of
// scan_real_as, a buffer at a time.
#pragma once

#include "input.hpp"
#include "numbers.hpp"

#include <cstdint>

namespace enh {

// A field too long to hold in the buffer, read in pieces: what its value
// depends on.
struct LongField {
    bool negative = false;
    bool real = false; // with a point or an exponent
    Significant<768> mantissa;
    std::int64_t exponent = 0; // as written after "e", clamped
};

// Scans the field at in.cur, a real or, without real, an integer, reading on
// only while the characters that can still change it are not all in the
// buffer; ptr is null where the field is too long to hold, and read_long
// must read it.
scan_result scan_field(Input& in, bool real);

// Reads the field at in.cur that is too long to hold into f.
void read_long(Input& in, bool real, LongField& f);

// A long real's correctly rounded value, and a long integer's, clamped to
// long long.
double long_value(const LongField& f);
long long long_integer(const LongField& f);

} // namespace enh
