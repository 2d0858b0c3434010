// A sink that keeps what a template stores, for the tests and the fuzzer to look at.
#pragma once

#include "apply.hpp"

#include <span>

namespace enh {

// Where a values sink saw what a caller may warn about; line 0 where it saw nothing.
struct Notes {
    Position start;           // the first field of the last record, where it was located
    Position integer_goes_on; // an integer field whose text goes on as a real, as "1.0" does
};

// Keeps the stored fields' values, in template order, and notes what it locates.
struct Values {
    std::span<double> reals;
    std::span<long long> integers = {};
    bool locate_start = false; // locates every record's first field, not only one inside a line
    Notes notes;

    void begin(Cursor& c, const Field& f, bool inside) {
        if (inside || locate_start) notes.start = locate(c, f);
    }
    void real(std::size_t k, Cursor& c, const Field& f) { reals[k] = real_of(c, f); }
    void integer(std::size_t k, Index i, Cursor& c, const Field& f) {
        if (k != discarded) integers[k] = i.value;
        if (f.goes_on && notes.integer_goes_on.line == 0) notes.integer_goes_on = locate(c, f);
    }
};

// Applies t, its stored fields to reals and integers.
inline Applied apply(Cursor& c, const Template& t, std::span<double> reals,
                     std::span<long long> integers = {}) {
    Values v;
    v.reals = reals;
    v.integers = integers;
    return apply(c, t, v);
}

} // namespace enh
