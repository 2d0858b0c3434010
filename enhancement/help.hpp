// What the programs print for --help, built from a variant's settings.
#pragma once

#include "formats.hpp"

#include <string>

namespace enh {

std::string enhance_help(const Variant& v);
std::string tally_help(const Variant& v);

} // namespace enh
