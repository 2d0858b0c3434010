// An output file written whole or not at all: the text goes to a fresh file
// beside it, which commit puts in its place.
#pragma once

#include "unset.hpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace enh {

// An output that is a symbolic link writes the file that it names, and the
// link stays. A signal that ends the program (SIGINT, SIGTERM, SIGHUP) while
// an output is open removes its temporary file.
struct Output {
    Output() = default;
    // Where the program ends before the output is put in place, as when
    // something is thrown, what was written is removed.
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::string name;
    std::filesystem::path target; // the file written: name, or what its links name
    std::string temp;
    std::FILE* file = nullptr;
    Buffer buffer;
    std::size_t used = 0;
    int error = 0; // errno of the first failed write
};

// Reports why the output cannot be written, and returns false, where the
// system would not let this process write it.
bool create_output(Output& out, const char* program, const char* name);
void write(Output& out, std::string_view text);
// A row: before, value as "%lf" writes it, and after; before and after are
// at most 680 bytes together.
void write_row(Output& out, std::string_view before, double value, std::string_view after);
// As "%d" writes it.
void write_integer(Output& out, long long value);
// Puts the file in place, or reports why it cannot and leaves the old one.
bool commit(Output& out, const char* program);
// Removes what was written; the old file stays.
void discard(Output& out);

} // namespace enh
