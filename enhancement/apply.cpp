/*
 * Records in Applied how apply() stopped before a template's last field.
 */
#include "apply.hpp"

namespace enh {

// With taken 0 the outcome is end, with 2 cut_short.
void ended(Applied& a, std::size_t taken) {
    a.outcome = taken == 0 ? Outcome::end : Outcome::cut_short;
    a.begun = taken != 0;
    a.taken = taken;
    a.inside_line = a.inside_line && a.begun;
}

// Call before c moves on: mismatch_at() works from where it stands.
void mismatched(Cursor& c, Applied& a, Op expected, std::size_t taken) {
    a.outcome = Outcome::mismatch;
    a.begun = taken != 0;
    a.taken = taken;
    a.inside_line = a.inside_line && a.begun;
    a.expected = expected;
    a.mismatch = mismatch_at(c);
}

} // namespace enh
