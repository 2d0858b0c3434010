// A text read front to back in blocks, from a file or memory, its lines counted as whitespace is
// skipped, and a leading UTF-8 byte order mark too. The unread text is [cur, end): refilling moves
// it to the buffer's front and reads on; the buffer grows only when the text it keeps fills it.
#pragma once

#include "unset.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace enh {

struct Position {
    std::int64_t line = 0;   // from 1
    std::int64_t column = 0; // in bytes, from 1
};

struct Input {
    // Moved, never copied: a copy's cur and end would point into the original's buffer.
    Input() = default;
    Input(Input&&) = default;
    Input& operator=(Input&&) = default;

    std::FILE* file = nullptr;
    std::string_view memory; // without a file: what is left of the text
    std::size_t chunk = 0;   // without a file: most bytes handed over at once
    Buffer buffer;
    const char* cur = nullptr;
    const char* end = nullptr;
    bool started = false;                 // the byte order mark has been looked for
    std::array<unsigned char, 16> head{}; // the first bytes of the text, as read
    std::size_t head_size = 0;
    bool eof = false;
    int error = 0;               // errno of a failed read
    std::int64_t offset = 0;     // bytes of the text before the buffer
    std::int64_t lines = 0;      // line feeds counted
    std::int64_t line_start = 0; // offset of the byte after the last of them
    std::int64_t keep = -1;      // offset of read text to keep, if any
    std::int64_t limit = -1;     // with a file: where the text ends, if before the file does
};

inline constexpr std::int64_t keep_most = std::int64_t{1} << 16;

// Keeps what is held of the text from offset on while at most keep_most bytes before cur; -1: none.
inline void keep_from(Input& in, std::int64_t offset) { in.keep = offset; }

Input file_input(std::FILE* file, std::size_t block = std::size_t{1} << 18);
// Hands the text over chunk bytes at a time, to test block boundaries.
Input memory_input(std::string_view text, std::size_t chunk = std::size_t{1} << 18);

// What wide_encoding gives for a file of Fortran's unformatted records, which is no text at all;
// told by its text, as a literal's address may differ between translation units.
inline constexpr std::string_view unformatted = "binary";

// "UTF-16" or "UTF-32" where the head shows it, by byte order mark or where NULs fall as those
// encodings put them; unformatted where it begins as Fortran's records; else null.
const char* wide_encoding(const Input& in);

// A number written with a decimal comma, as "0,01": its text, up to 32 bytes, and where it begins.
struct CommaNumber {
    Position at; // line 0: none
    std::array<char, 32> text{};
    std::size_t size = 0;
};
// Where text holds one, begun by nothing but a separator; at: the place of text's first byte.
CommaNumber decimal_comma(std::string_view text, Position at);
// The first such number in the file at path from the place from on, read again from its start.
CommaNumber first_decimal_comma(const char* path, Position from);

// Reads more after the unread text; false when nothing more could be read.
bool fill(Input& in);

// Reads until at least n bytes are unread; false if the input ends first.
bool have(Input& in, std::size_t n);

// Skips whitespace, counting its line feeds; false at the end of input.
bool skip_blanks(Input& in);

// Skips the rest of the line, up to its line feed; false if it was empty.
bool skip_line(Input& in);

inline std::int64_t offset_of(const Input& in, const char* p) {
    return in.offset + (p - in.buffer.data());
}

// Where p is, when the line feeds before it have all been counted.
inline Position position_of(const Input& in, const char* p) {
    return {in.lines + 1, offset_of(in, p) - in.line_start + 1};
}

} // namespace enh
