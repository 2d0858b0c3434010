// An output file written whole or not at all: to a new private file that commit puts in place.
#pragma once

#include "fixed.hpp"
#include "unset.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace enh {

// A link is written through and stays, but not another user's in a sticky folder everyone may write
// (as /tmp), which the kernel's own protection would not follow either; a device or FIFO is written
// in place. A signal ending the program removes the unfinished file, on Linux nameless till commit.
struct Output {
    Output() = default;
    ~Output(); // discards what commit did not put in place
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::string name;
    std::filesystem::path target; // the file written: name, or what its links name
    std::string temp;             // the new file's name; empty while it has none
    std::FILE* file = nullptr;
    bool in_place = false;        // not a regular file: written as it is
    unsigned mode = 0;            // the old file's permissions, or a new file's
    long long uid = -1, gid = -1; // the old file's owner and group; -1: there is none
    Buffer buffer;
    std::size_t used = 0;
    int error = 0;      // errno of the first failed write
    bool named = false; // a name from the start, as off Linux: for the tests
};

bool create_output(Output& out, const char* program, const char* name); // or reports why: false
void write(Output& out, std::string_view text);
// Written a block at a time, with room after the block for a row.
inline constexpr std::size_t output_block = std::size_t{1} << 16;
inline constexpr std::size_t row_room = 1024;
void flush(Output& out);
// Where the next text goes, with row_room bytes free after it.
inline char* room(Output& out) {
    if (out.used > output_block) flush(out);
    return out.buffer.data() + out.used;
}
// A row: before, value as "%lf" writes it, and after; before and after are
// at most 680 bytes together. Inline: it is called for every case.
inline void write_row(Output& out, std::string_view before, double value, std::string_view after) {
    static_assert(680 + fixed_room <= row_room);
    char* p = room(out);
    // Most rows begin with 16 to 32 bytes: two copies of 16 that overlap.
    if (std::size_t n = before.size(); n >= 16 && n <= 32) {
        std::memcpy(p, before.data(), 16);
        std::memcpy(p + n - 16, before.data() + n - 16, 16);
    } else {
        std::memcpy(p, before.data(), n);
    }
    p = format_fixed(p + before.size(), value);
    std::memcpy(p, after.data(), after.size());
    out.used = static_cast<std::size_t>(p + after.size() - out.buffer.data());
}
// Puts the file in place, or reports why it cannot and leaves the old one.
bool commit(Output& out, const char* program);
void discard(Output& out); // removes what was written; the old file stays

} // namespace enh
