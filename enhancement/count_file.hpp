// N.txt, the count of the rows that enhance writes.
#pragma once

#include "formats.hpp"

#include <cstdio>
#include <optional>

namespace enh {

// The count in file, warning where it holds none or none that counts (the table then has its header
// alone); nothing, with an error, where it cannot be read or does not fit a signed 32-bit integer.
std::optional<long long> read_count(std::FILE* file, const Variant& v);

} // namespace enh
