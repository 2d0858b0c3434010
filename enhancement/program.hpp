// How the programs take their command line, open their inputs, learn how
// many cores they may use, and end when something is thrown.
#pragma once

#include <cstdio>
#include <string_view>

namespace enh {

// Opens a file for reading, or reports why it cannot and returns null; a
// folder cannot be read. hint, if any, goes after the reason in brackets.
std::FILE* open_input(const char* program, const char* name, const char* hint = nullptr);

// The cores this process may run on.
unsigned usable_cores();

// The command line: "--help" or "-h" prints help and "--version" the
// version, and the program ends with the status; "--strict" makes any
// warning end the program with the exit status 1. Other arguments are
// ignored, with a warning that names them.
struct Arguments {
    int status = -1; // where the program ends at once: its exit status
    bool strict = false;
};
Arguments take_arguments(int argc, char** argv, const char* program, std::string_view help);

// Runs the program's run, and reports what it throws, as memory running out,
// with the exit status 1.
int guarded(const char* program, int (*run)(int, char**), int argc, char** argv);

} // namespace enh
