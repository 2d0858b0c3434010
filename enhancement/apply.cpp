/*
 * Records how far a template got and why it stopped.
 */
#include "apply.hpp"

namespace enh {

void stopped(Cursor& c, Applied& a, Next n, Op expected, std::size_t taken) {
    a.begun = taken != 0;
    a.taken = taken;
    if (n == Next::ended) {
        a.outcome = taken == 0 ? Outcome::end : Outcome::cut_short;
        // At the end of input, expected and mismatch keep their earlier values.
        return;
    }
    a.outcome = Outcome::mismatch;
    a.expected = expected;
    a.mismatch = mismatch_at(c);
}

} // namespace enh
