// What enhance reads before the rows: N.txt, the count of the rows it writes, and the result
// tables' header lines, where the width has them.
#pragma once

#include "cursor.hpp"
#include "formats.hpp"

#include <cstdio>
#include <optional>

namespace enh {

// The count in file, warning where it holds none or none that counts (the table then has its header
// alone); nothing, with an error, where it cannot be read or does not fit a signed 32-bit integer.
std::optional<long long> read_count(std::FILE* file, const Variant& v);

// Skips pure's and result's headers, warning of a row in one; false, with an error, if unreadable.
bool skip_headers(const char* program, const Variant& v, Cursor& pure, Cursor& result);

} // namespace enh
