/*
 * Formats a double to six decimals through std::to_chars.
 */
#include "fixed.hpp"

#include <charconv>

namespace enh {

char* format_fixed_long(char* first, double value) {
    // Appends no terminating null; ptr marks the end.
    return std::to_chars(first, first + fixed_room, value, std::chars_format::fixed, 6).ptr;
}

} // namespace enh
