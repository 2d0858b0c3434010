// What a text that fits no field shows of how its file was written, and what to do about it: the
// words that name a decimal comma, Fortran's ways, R's quotes, a binary file and the rest.
#pragma once

#include "apply.hpp"

#include <string>
#include <string_view>

namespace enh {

// "expected a number, found 'abc'", with what to do where the text shows a decimal comma, say.
std::string describe(const Applied& a);
std::string located(const char* name, const Applied& a); // the same after "name:line:column: "
// ": what to do", where what it found shows how the file was written; else "". name: to read it
// again where the text shown does not tell (null: not).
std::string hint(const Mismatch& m, const char* name);
bool is_word(const Mismatch& m); // what it found begins as a word, not as "nan" or "inf"
// What it found is a value that a calculation failed to write: "nan", "inf", Fortran's asterisks.
bool failed_value(const Mismatch& m);
bool begins_a_word(std::string_view text);
bool is_not_a_number(std::string_view text); // "nan", "inf" or "Infinity", signed or not
// Fortran's number without the E of its three-digit exponent, and how to write it; here: where.
std::string glued_number(std::string_view glued, std::string_view here);

} // namespace enh
