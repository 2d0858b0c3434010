/*
 * Applies a one-integer template to the file through a cursor, then sorts the result: failures
 * return nothing, oddities are reported and the number is still returned.
 */
#include "count_file.hpp"

#include "apply.hpp"
#include "messages.hpp"

#include <cstdint>

namespace enh {

std::optional<long long> read_count(std::FILE* file, const Variant& v) {
    const char* program = v.enhance_name;
    Cursor c = file_cursor(file, Finding::scanned, 4096);
    long long n = 0;
    Values count;
    count.integers = {&n, 1};
    count.locate_start = true;
    Applied a = apply(c, count_template, count);
    // Tested before the outcome, since a failed read can also look like the end of the input.
    if (c.in.error != 0) {
        report(program, unreadable(count_file, c.in.error));
        return {};
    }
    if (a.outcome == Outcome::end) {
        report(program, no_count(v));
    } else if (a.outcome == Outcome::mismatch) {
        report(program, count_mismatch(v, a));
    } else if (n < INT32_MIN || n > INT32_MAX) {
        report(program, count_too_large());
        return {};
    } else if (n < 0) {
        report(program, count_negative(v, count.notes.start, n));
    } else if (count.notes.integer_goes_on.line != 0) {
        // For "12.5" the integer stops at the point: n is 12, returned after the warning.
        report(program, count_as_real(v, count.notes.integer_goes_on, n));
    }
    return n;
}

} // namespace enh
