// Opening the inputs, writing an output whole or not at all, and what the
// programs say.
#pragma once

#include "reader.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace enh {

// "program: what" on standard error.
void report(const char* program, std::string_view what);

// "name:line:column: expected ..., found '...'" for a mismatch.
std::string located(const char* name, const Applied& a);

// "name: cannot read: reason".
std::string unreadable(const char* name, int error);

// Opens a file for reading, or reports why it cannot and returns null.
std::FILE* open_input(const char* program, const char* name);

// "--help" prints help and "--version" the version, and the program ends
// with the status returned; any other argument is ignored (-1: go on).
int handle_arguments(int argc, char** argv, const char* program, std::string_view help);

// An output file, written to a fresh file beside it and put in its place by
// commit, so that it appears whole or not at all.
struct Output {
    std::string name;
    std::string temp;
    std::FILE* file = nullptr;
    std::vector<char> buffer;
    std::size_t used = 0;
    int error = 0; // errno of the first failed write
};

bool create_output(Output& out, const char* program, const char* name);
void write(Output& out, std::string_view text);
// As "%lf" writes it: fixed point, six decimals, correctly rounded.
void write_fixed(Output& out, double value);
// Writes value as "%lf" does at first, which has room for 330 characters, and
// returns the end.
char* format_fixed(char* first, double value);
// As "%d" writes it.
void write_integer(Output& out, long long value);
// Puts the file in place, or reports why it cannot and leaves the old one.
bool commit(Output& out, const char* program);

} // namespace enh
