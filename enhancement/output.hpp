// An output file written whole or not at all: the text goes to a fresh file
// beside it, which commit puts in its place.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace enh {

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
// As "%lf" writes it.
void write_fixed(Output& out, double value);
// As "%d" writes it.
void write_integer(Output& out, long long value);
// Puts the file in place, or reports why it cannot and leaves the old one.
bool commit(Output& out, const char* program);

} // namespace enh
