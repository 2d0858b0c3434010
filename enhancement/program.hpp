// What the programs say, to whom, and how they take their command line and
// open their inputs.
#pragma once

#include "input.hpp"
#include "record.hpp"

#include <cstdio>
#include <string>
#include <string_view>

namespace enh {

// "program: what" on standard error.
void report(const char* program, std::string_view what);

// "name:line:column: what".
std::string at(const char* name, Position p, std::string_view what);

// "name:line:column: warning: what" and "name: warning: what".
std::string warning_at(const char* name, Position p, std::string_view what);
std::string warning(const char* name, std::string_view what);

// The warning that a record or row of a table of width fields begins inside
// a line: at the line that makes it so where that is known, else at the
// record.
std::string begins_inside(const char* name, const RecordLines& lines, std::string_view unit,
                          std::int64_t width);

// "name:line:column: expected ..., found '...'" for a mismatch.
std::string located(const char* name, const Applied& a);

// The system's text for an errno value. Unlike strerror, safe on any thread.
std::string error_text(int error);

// "name: cannot read: reason".
std::string unreadable(const char* name, int error);

// Opens a file for reading, or reports why it cannot and returns null; a
// folder cannot be read. hint, if any, goes after the reason in brackets.
std::FILE* open_input(const char* program, const char* name, const char* hint = nullptr);

// The cores this process may run on.
unsigned usable_cores();

// "--help" or "-h" prints help and "--version" the version, and the program
// ends with the status returned. Other arguments are ignored, with a warning
// that names them (-1: go on).
int handle_arguments(int argc, char** argv, const char* program, std::string_view help);

} // namespace enh
