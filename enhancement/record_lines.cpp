#include "record_lines.hpp"

#include "formats.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace enh {

std::int64_t numbers_in(const char* first, const char* last) {
    std::int64_t n = 0;
    for (const char* q = first; q < last;) {
        if (is_blank(*q)) {
            ++q;
            continue;
        }
        scan_result r = scan_real(q, last);
        ++n;
        q = r.ec == scan_error::none ? r.ptr : std::find_if(q, last, is_blank);
    }
    return n;
}

bool glued_exponent(std::string_view field) {
    std::size_t sign = field.find_last_of("+-");
    if (sign == std::string_view::npos || sign == 0) return false;
    std::size_t lead = is_sign(field[0]);
    std::string_view digits = field.substr(lead, sign - lead), exponent = field.substr(sign + 1);
    return (exponent.size() == 2 || exponent.size() == 3) &&
           exponent.find_first_not_of("0123456789") == std::string_view::npos &&
           digits.find_first_not_of("0123456789.") == std::string_view::npos &&
           std::count(digits.begin(), digits.end(), '.') == 1 && digits.size() > 1;
}

// The shape of the lines of in, from its start; stops as line_shape says.
static LineShape shape_of(Input& in, std::int64_t width) {
    LineShape s;
    s.read = true;
    long long first = -1;
    std::int64_t lines = 0;
    bool numbered = true;
    while (skip_blanks(in)) {
        have(in, static_cast<std::size_t>(2 * keep_most)); // the line whole, where short enough
        const char* feed = static_cast<const char*>(
            std::memchr(in.cur, '\n', static_cast<std::size_t>(in.end - in.cur)));
        const char* end = feed ? feed : in.end;
        if (!feed && !in.eof) return s;
        const std::int64_t numbers = numbers_in(in.cur, end);
        if (lines == 0 && (numbers % width == 0 || width % numbers == 0)) return s;
        if (lines > 0 && numbers != s.numbers) return {true, 0, false};
        s.numbers = numbers;
        // Row numbers: each line's first number an integer's text, counting up.
        const char* q = in.cur;
        scan_result i = scan_integer(q, end);
        numbered =
            numbered && i.ec == scan_error::none && !is_sign(*q) && scan_real(q, end).ptr == i.ptr;
        if (numbered) {
            long long number = integer_value(q, i.ptr);
            if (lines == 0) first = number;
            numbered = (first == 0 || first == 1) && number == first + lines;
        }
        ++lines;
        in.cur = end;
    }
    if (lines < 2 || in.error != 0) return {true, 0, false};
    s.counting = numbered;
    s.numbered = numbered && s.numbers == width + 1;
    return s;
}

LineShape line_shape(std::FILE* file, std::int64_t width) {
    std::fpos_t back;
    if (std::fgetpos(file, &back) != 0) return {};
    LineShape s;
    if (std::fseek(file, 0, SEEK_SET) == 0) {
        Input in = file_input(file);
        s = shape_of(in, width);
    }
    std::clearerr(file);
    s.lost = std::fsetpos(file, &back) != 0;
    return s;
}

// Only a parameter table's lines are read again for the width they tell: not a result table's rows.
static bool record_width(std::int64_t width) {
    return width == variant(9).width || width == variant(10).width;
}

bool RecordLines::other_width(Input& in) {
    // Record 0's numbers, from its start on to record 1's, are its width.
    const std::int64_t first = start_back(1), second = start_back(0);
    if (!in.file || first < in.offset || second > offset_of(in, in.end)) return false;
    const char* text = in.buffer.data();
    const std::int64_t width = numbers_in(text + (first - in.offset), text + (second - in.offset));
    if (!record_width(width)) return false;
    shape = line_shape(in.file, width);
    return shape.other_width(width);
}

void RecordLines::find_line(Cursor& c, std::int64_t width) {
    Input& in = c.in;
    sought = true;
    // Lines that tell another width say all there is to say.
    if (in.file && !shape.read && record_width(width)) shape = line_shape(in.file, width);
    if (shape.lost) { // the rest cannot be read: as a read that fails
        in.error = EIO;
        in.eof = true;
    }
    if (shape.other_width(width) || shape.lost) return;
    // Where the next field begins: no read since the third last record began went further.
    leave_region(c);
    skip_to_field(c);
    std::int64_t from = start_back(2);
    struct Release {
        Input& in;
        ~Release() { keep_from(in, -1); }
    } release{in};
    // The kept text reaches back to the third last record (or the first) wherever the text read
    // since the sixth last (or the first) began is short enough to keep whole.
    if (offset_of(in, in.cur) - start_back(5) > keep_most || from < in.offset) return;
    keep_from(in, from);
    auto text = [&in](std::int64_t offset) { return in.buffer.data() + (offset - in.offset); };
    // The offset of the feed ending the line at p, or of the input's end; -1 if too far on to keep.
    auto end_of_line = [&](std::int64_t p) -> std::int64_t {
        for (;;) {
            const char* q = text(p);
            if (const void* feed = std::memchr(q, '\n', static_cast<std::size_t>(in.end - q)))
                return offset_of(in, static_cast<const char*>(feed));
            p = offset_of(in, in.end);
            if (p - from > keep_most) return -1;
            if (!fill(in)) return in.error != 0 ? -1 : p;
        }
    };
    // Notes the first glued number among the fields in [first, last); its offset, or -1.
    auto glued_in = [&](std::int64_t first, std::int64_t last) -> std::int64_t {
        for (const char* q = text(first); q < text(last);) {
            while (q < text(last) && is_blank(*q)) ++q;
            const char* begin = q;
            while (q < text(last) && !is_blank(*q)) ++q;
            std::string_view field(begin, static_cast<std::size_t>(q - begin));
            if (glued_exponent(field) && field.size() <= line.glued.size()) {
                std::copy(field.begin(), field.end(), line.glued.begin());
                line.glued_size = field.size();
                return offset_of(in, begin);
            }
        }
        return -1;
    };
    // One record a line: record - 2 fills its line, and record - 1 begins the next line holding a
    // field. Where so, notes that line and what made it hold another number of fields.
    auto one_a_line = [&]() {
        std::int64_t end = end_of_line(from);
        if (end < 0 || numbers_in(text(from), text(end)) != width) return false;
        std::int64_t line_start = end, p = end;
        for (; p < start_back(1) && is_blank(*text(p)); ++p)
            if (*text(p) == '\n') line_start = p + 1;
        if (p != start_back(1)) return false;
        end = end_of_line(p);
        std::int64_t fields = end < 0 ? width : numbers_in(text(p), text(end));
        if (fields == width) return false;
        std::int64_t feeds = std::count(text(p), text(start_back(0)), '\n');
        line = {{at.line - feeds, p - line_start + 1}, fields, {}, 0, {}};
        if (end >= 0) glued_in(p, end);
        return true;
    };
    if (record >= 2 && one_a_line()) return;
    // Records wrapped over lines, as a Fortran format of 5 numbers a line writes them: a glued
    // number among the last record's fields made it a number too long, or began this record.
    const char* field_end = text(start_back(0));
    while (field_end < in.end && !is_blank(*field_end)) ++field_end;
    const std::int64_t glued = glued_in(start_back(1), offset_of(in, field_end));
    if (glued < 0) return;
    // Its place, counted back from where this record begins, its column from the start of its line
    // where the text held shows it, else from where record 0 begins on the same line.
    const char* g = text(glued);
    const char* begins = text(start_back(0));
    const std::int64_t feeds = std::count(g, begins, '\n');
    const std::int64_t glued_line = at.line - feeds;
    const char* line_start = g;
    while (line_start > in.buffer.data() && line_start[-1] != '\n') --line_start;
    std::int64_t column = 0;
    if (feeds == 0)
        column = at.column - (start_back(0) - glued);
    else if (line_start > in.buffer.data())
        column = g - line_start + 1;
    else if (glued_line == first_line && first_start <= glued)
        column = first_column + (glued - first_start);
    if (column < 1) {
        line.glued_size = 0;
        return;
    }
    line.glued_at = {glued_line, column};
}

} // namespace enh
