#include "input.hpp"

#include "numbers.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace enh {

Input file_input(std::FILE* file, std::size_t block) {
    Input in;
    in.file = file;
    in.buffer.resize(block);
    in.cur = in.end = in.buffer.data();
    return in;
}

Input memory_input(std::string_view text, std::size_t chunk) {
    chunk = std::max<std::size_t>(chunk, 1);
    Input in = file_input(nullptr, std::max<std::size_t>(std::min(chunk, text.size()), 64));
    in.memory = text;
    in.chunk = chunk;
    return in;
}

static bool read_more(Input& in) {
    if (in.eof) return false;
    char* base = in.buffer.data();
    const char* from = in.cur;
    std::int64_t at = offset_of(in, in.cur);
    // Of the text to keep, what the buffer still holds.
    if (in.keep >= 0 && in.keep <= at && at - in.keep <= keep_most)
        from = base + (std::max(in.keep, in.offset) - in.offset);
    std::size_t behind = static_cast<std::size_t>(in.cur - from);
    in.offset += from - base;
    std::size_t keep = static_cast<std::size_t>(in.end - from);
    std::memmove(base, from, keep);
    if (keep == in.buffer.size()) in.buffer.resize(in.buffer.size() * 2);
    base = in.buffer.data(); // where it may have moved
    std::size_t room = in.buffer.size() - keep;
    std::size_t got = 0;
    if (in.file) {
        if (in.limit >= 0)
            room = std::min(room, static_cast<std::size_t>(in.limit - in.offset) - keep);
        errno = 0;
        got = std::fread(base + keep, 1, room, in.file);
        // A short read that ends in an error is an error, whatever it gave.
        if (got < room && std::ferror(in.file)) in.error = errno ? errno : EIO;
    } else {
        got = std::min({room, in.chunk, in.memory.size()});
        std::memcpy(base + keep, in.memory.data(), got);
        in.memory.remove_prefix(got);
    }
    in.cur = base + behind;
    in.end = base + keep + got;
    if (got == 0 || in.error != 0) in.eof = true;
    return got != 0;
}

bool fill(Input& in) {
    if (in.started) return read_more(in);
    in.started = true;
    have(in, in.head.size());
    in.head_size = std::min(in.head.size(), static_cast<std::size_t>(in.end - in.cur));
    std::memcpy(in.head.data(), in.cur, in.head_size);
    if (in.head_size >= 3 && std::memcmp(in.cur, "\xef\xbb\xbf", 3) == 0) {
        in.cur += 3;
        in.line_start = 3;
    }
    return in.cur < in.end;
}

bool have(Input& in, std::size_t n) {
    while (static_cast<std::size_t>(in.end - in.cur) < n)
        if (!fill(in)) return false;
    return true;
}

bool skip_blanks(Input& in) {
    for (;;) {
        const char* p = in.cur;
        for (; p < in.end && is_blank(*p); ++p) {
            if (*p == '\n') {
                ++in.lines;
                in.line_start = offset_of(in, p + 1);
            }
        }
        // Stored before fill, which refills from cur and would leave p stale.
        in.cur = p;
        if (p < in.end) return true;
        if (!fill(in)) return false;
    }
}

bool skip_line(Input& in) {
    bool any = false;
    for (;;) {
        const char* feed = static_cast<const char*>(
            std::memchr(in.cur, '\n', static_cast<std::size_t>(in.end - in.cur)));
        const char* stop = feed ? feed : in.end;
        any = any || stop != in.cur;
        in.cur = stop;
        if (feed || !fill(in)) return any;
    }
}

// Whether the n bytes at p read as text of 2- or 4-byte units in one byte order, each with its NULs
// where those encodings put them: a character up to U+00FF, whitespace or none that controls.
static bool reads_as_text(const unsigned char* p, std::size_t n) {
    for (std::size_t size : {std::size_t{2}, std::size_t{4}}) {
        for (bool big : {false, true}) {
            bool text = n >= size;
            for (std::size_t u = 0; text && u < n / size; ++u) {
                std::uint32_t c = 0;
                for (std::size_t i = 0; i < size; ++i)
                    c |= std::uint32_t{p[u * size + (big ? size - 1 - i : i)]} << (8 * i);
                text = (c >= 0x20 || is_blank(static_cast<char>(c))) && c <= 0xff;
            }
            if (text) return true;
        }
    }
    return false;
}

// Whether the n bytes at p, a text's first, begin as Fortran's unformatted records: a record's
// length in bytes, in 4 or 8 bytes of either byte order, a multiple of 4 with a zero high byte,
// before the record and, where the n bytes reach, after it; and they do not read as text.
static bool unformatted_records(const unsigned char* p, std::size_t n) {
    if (reads_as_text(p, n)) return false;
    for (std::size_t size : {std::size_t{4}, std::size_t{8}}) {
        for (bool big : {false, true}) {
            if (n < size || p[big ? 0 : size - 1] != 0) continue;
            std::uint64_t length = 0;
            for (std::size_t i = 0; i < size; ++i)
                length |= std::uint64_t{p[big ? size - 1 - i : i]} << (8 * i);
            if (length == 0 || length % 4 != 0) continue;
            if (length > n - size || n - size - length < size ||
                std::memcmp(p + size + length, p, size) == 0)
                return true;
        }
    }
    return false;
}

const char* wide_encoding(const Input& in) {
    const unsigned char* h = in.head.data();
    bool two = in.head_size >= 2, four = in.head_size >= 4;
    if (four && ((h[0] == 0xff && h[1] == 0xfe && h[2] == 0 && h[3] == 0) ||
                 (h[0] == 0 && h[1] == 0 && h[2] == 0xfe && h[3] == 0xff)))
        return "UTF-32";
    if (two && ((h[0] == 0xff && h[1] == 0xfe) || (h[0] == 0xfe && h[1] == 0xff))) return "UTF-16";
    if (unformatted_records(h, in.head_size)) return unformatted.data();
    if (four && h[1] == 0 && h[2] == 0 && (h[0] == 0) != (h[3] == 0)) return "UTF-32";
    if (two && (h[0] == 0) != (h[1] == 0)) return "UTF-16";
    return nullptr;
}

CommaNumber decimal_comma(std::string_view text, Position at) {
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] != ',' || !is_digit(text[i - 1]) || !is_digit(text[i + 1])) continue;
        std::size_t first = i - 1, last = i + 1;
        while (first > 0 && is_digit(text[first - 1])) --first;
        if (first > 0 && is_sign(text[first - 1])) --first;
        // "1.5,5" or "a1,5" is no such number; a separator or nothing comes before one.
        if (first > 0 && !is_blank(text[first - 1]) && text[first - 1] != ';') continue;
        while (last < text.size() && is_digit(text[last])) ++last;
        CommaNumber n;
        n.size = std::min(last - first, n.text.size());
        std::copy_n(text.data() + first, n.size, n.text.begin());
        n.at = {at.line, at.column + static_cast<std::int64_t>(first)};
        return n;
    }
    return {};
}

CommaNumber first_decimal_comma(const char* path, Position from) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return {};
    Input in = file_input(file);
    CommaNumber found;
    while (found.at.line == 0 && skip_blanks(in)) {
        have(in, static_cast<std::size_t>(2 * keep_most)); // the line whole, where short enough
        const char* feed = static_cast<const char*>(
            std::memchr(in.cur, '\n', static_cast<std::size_t>(in.end - in.cur)));
        const char* end = feed ? feed : in.end;
        Position at = position_of(in, in.cur);
        if (at.line >= from.line) {
            // On from's line, from the byte before from: the separator a number there follows.
            std::int64_t skip = at.line == from.line ? from.column - at.column - 1 : 0;
            const char* begin = in.cur + std::clamp<std::int64_t>(skip, 0, end - in.cur);
            found = decimal_comma({begin, static_cast<std::size_t>(end - begin)},
                                  position_of(in, begin));
        }
        in.cur = end;
    }
    std::fclose(file);
    return found;
}

} // namespace enh
