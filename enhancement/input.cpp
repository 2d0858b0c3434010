#include "input.hpp"

#include "numbers.hpp"

#include <algorithm>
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

const char* wide_encoding(const Input& in) {
    const unsigned char* h = in.head.data();
    bool two = in.head_size >= 2, four = in.head_size == 4;
    if (four && ((h[0] == 0xff && h[1] == 0xfe && h[2] == 0 && h[3] == 0) ||
                 (h[0] == 0 && h[1] == 0 && h[2] == 0xfe && h[3] == 0xff)))
        return "UTF-32";
    if (two && ((h[0] == 0xff && h[1] == 0xfe) || (h[0] == 0xfe && h[1] == 0xff))) return "UTF-16";
    if (four && h[1] == 0 && h[2] == 0 && (h[0] == 0) != (h[3] == 0)) return "UTF-32";
    if (two && (h[0] == 0) != (h[1] == 0)) return "UTF-16";
    return nullptr;
}

} // namespace enh
