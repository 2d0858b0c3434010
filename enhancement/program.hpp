// How the programs take their command line, open their inputs, count their cores, end on a throw.
#pragma once

#include <cstdio>
#include <string_view>

namespace enh {

// Opens name to read, or reports why not (hint after it in brackets) and gives null; not a folder.
std::FILE* open_input(const char* program, const char* name, const char* hint = nullptr);

unsigned usable_cores(); // the cores this process may run on

// "--help" or "-h" prints help and "--version" the version, and the program ends with the status;
// "--strict" makes any warning give the exit status 1; other arguments are ignored with a warning.
struct Arguments {
    int status = -1; // where the program ends at once: its exit status
    bool strict = false;
};
Arguments take_arguments(int argc, char** argv, const char* program, std::string_view help);

// Runs run, and reports what it throws, as memory running out, with the exit status 1.
int guarded(const char* program, int (*run)(int, char**), int argc, char** argv);

} // namespace enh
