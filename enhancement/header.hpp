// The header line of each result table, where the width has one.
#pragma once

#include "cursor.hpp"
#include "formats.hpp"

namespace enh {

// Skips pure's and result's headers, warning of a row in one; false, with an error, if unreadable.
bool skip_headers(const char* program, const Variant& v, Cursor& pure, Cursor& result);

} // namespace enh
