#include "record_lines.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace enh {

void RecordLines::begin_at(Input& in, std::int64_t k, Position p) {
    if (k == 0) {
        first_line = p.line;
    } else if (k == 1 && p.line == first_line) {
        several = true;
        keep_from(in, -1);
    } else {
        record = k;
        at = p;
    }
}

std::int64_t numbers_in(const char* first, const char* last) {
    std::int64_t n = 0;
    for (const char* q = first; q < last;) {
        if (is_blank(*q)) {
            ++q;
            continue;
        }
        scan_result r = scan_real(q, last);
        ++n;
        q = r.ec == scan_error::none ? r.ptr : q + 1;
        if (r.ec != scan_error::none)
            while (q < last && !is_blank(*q)) ++q;
    }
    return n;
}

bool glued_exponent(std::string_view field) {
    std::size_t sign = field.find_last_of("+-");
    if (sign == std::string_view::npos || sign == 0) return false;
    std::size_t lead = is_sign(field[0]);
    std::string_view digits = field.substr(lead, sign - lead), exponent = field.substr(sign + 1);
    return (exponent.size() == 2 || exponent.size() == 3) &&
           std::all_of(exponent.begin(), exponent.end(), is_digit) &&
           std::all_of(digits.begin(), digits.end(),
                       [](char c) { return is_digit(c) || c == '.'; }) &&
           std::count(digits.begin(), digits.end(), '.') == 1 && digits.size() > 1;
}

void RecordLines::find_line(Cursor& c, std::int64_t width) {
    Input& in = c.in;
    sought = true;
    // Where the next field begins: no read since the third last record began went further.
    leave_region(c);
    skip_to_field(c);
    std::int64_t next = offset_of(in, in.cur);
    std::int64_t from = start_back(2);
    // The kept text reaches back to the third last record wherever the text read since the sixth
    // last (or the first) began is short enough to keep whole.
    if (record < 2 || next - start_back(5) > keep_most || from < in.offset) {
        keep_from(in, -1);
        return;
    }
    keep_from(in, from);
    struct Release {
        Input& in;
        ~Release() { keep_from(in, -1); }
    } release{in};
    auto text = [&in](std::int64_t offset) { return in.buffer.data() + (offset - in.offset); };
    // The offset of the feed ending the line at p, or of the input's end; -1 if too far on to keep.
    auto line_end = [&](std::int64_t p) -> std::int64_t {
        for (;;) {
            const char* q = text(p);
            auto size = static_cast<std::size_t>(in.end - q);
            if (const void* feed = std::memchr(q, '\n', size))
                return offset_of(in, static_cast<const char*>(feed));
            p = offset_of(in, in.end);
            if (p - from > keep_most) return -1;
            if (!fill(in)) return in.error != 0 ? -1 : p;
        }
    };
    // Record - 2 fills its line, and record - 1 begins the next line holding a field.
    std::int64_t end = line_end(from);
    if (end < 0 || numbers_in(text(from), text(end)) != width) return;
    std::int64_t line_start = end, p = end;
    for (; p < start_back(1) && is_blank(*text(p)); ++p)
        if (*text(p) == '\n') line_start = p + 1;
    if (p != start_back(1)) return;
    end = line_end(p);
    std::int64_t fields = end < 0 ? width : numbers_in(text(p), text(end));
    if (fields == width) return;
    std::int64_t feeds = std::count(text(p), text(start_back(0)), '\n');
    line = {{at.line - feeds, p - line_start + 1}, fields, {}, 0};
    // What made the line hold another number of fields, where its text shows.
    for (const char* q = text(p); q < text(end);) {
        while (q < text(end) && is_blank(*q)) ++q;
        const char* first = q;
        while (q < text(end) && !is_blank(*q)) ++q;
        std::string_view field(first, static_cast<std::size_t>(q - first));
        if (glued_exponent(field) && field.size() <= line.glued.size()) {
            std::copy(field.begin(), field.end(), line.glued.begin());
            line.glued_size = field.size();
            break;
        }
    }
}

} // namespace enh
