// libFuzzer target for the record reader. The first byte picks a template of
// the tables, the second a block size; the rest is the text. Checks that:
// - a text read a byte at a time reads exactly as one read in large blocks;
// - a mismatch lies inside the text, at a character that fits no field;
// - every real the rules accept has the bits that strtod gives its text, and
//   every integer the value that strtoll gives it, clamped;
// - a real written from its own digits reads as printf writes its double;
// - where records begin, and what is located, does not depend on the blocks;
// - enhance's tables read the same rows, values, places, texts and messages
//   in runs as record by record.
#include "apply.hpp"
#include "count.hpp"
#include "diagnose.hpp"
#include "fixed.hpp"
#include "formats.hpp"
#include "messages.hpp"
#include "numbers.hpp"
#include "table.hpp"
#include "values.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace enh;

namespace {

const Template templates[] = {
    variant(9).parameter_template,
    variant(10).parameter_template,
    variant(9).counting_template,
    variant(10).counting_template,
    row_template,
    reading_indexes(row_template),
    count_template,
    header_template,
};

struct Step {
    Applied applied;
    std::vector<double> reals;
    long long integer;
    Notes seen;
    std::array<Position, 2> small{};
    Position index_not_whole;
};

// The values sink, noting beyond what it notes what enhance's tables locate
// as they read: the first stored reals other than zero below 1e-6, which
// print as zero, and the first index that is not whole.
struct Noting {
    Values values;
    std::array<Position, 2> small{};
    Position index_not_whole;

    void begin(Cursor& c, const Field& f, bool inside) { values.begin(c, f, inside); }
    void real(std::size_t k, Cursor& c, const Field& f) {
        values.real(k, c, f);
        double x = values.reals[k];
        if (x != 0 && std::fabs(x) < 1e-6 && k < small.size() && small[k].line == 0)
            small[k] = locate(c, f);
    }
    void integer(std::size_t k, Index i, Cursor& c, const Field& f) {
        values.integer(k, i, c, f);
        if (!i.whole && index_not_whole.line == 0) index_not_whole = locate(c, f);
    }
};

std::vector<Step> read_all(std::string_view text, const Template& t, std::size_t chunk,
                           bool regions) {
    std::vector<Step> steps;
    Cursor s = memory_cursor(text, regions ? Finding::listed : Finding::scanned, chunk);
    // Each application but the last takes at least one byte.
    for (std::size_t i = 0; i <= text.size() + 1; ++i) {
        Step step{{}, std::vector<double>(t.reals, -1.0), -1, {}, {}, {}};
        Noting noting;
        noting.values.reals = step.reals;
        noting.values.integers = {&step.integer, 1};
        noting.values.locate_start = true;
        step.applied = apply(s, t, noting);
        step.seen = noting.values.notes;
        step.small = noting.small;
        step.index_not_whole = noting.index_not_whole;
        steps.push_back(step);
        Outcome o = step.applied.outcome;
        if (o == Outcome::end || o == Outcome::mismatch || o == Outcome::cut_short) return steps;
    }
    std::abort(); // the reader stopped taking input
}

void check_same(const std::vector<Step>& a, const std::vector<Step>& b) {
    if (a.size() != b.size()) std::abort();
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Applied &x = a[i].applied, &y = b[i].applied;
        const Mismatch &m = x.mismatch, &n = y.mismatch;
        if (x.outcome != y.outcome || a[i].integer != b[i].integer ||
            x.inside_line != y.inside_line)
            std::abort();
        if (x.outcome == Outcome::mismatch &&
            (m.at.line != n.at.line || m.at.column != n.at.column || m.found_size != n.found_size ||
             m.found_more != n.found_more ||
             std::memcmp(m.found.data(), n.found.data(), m.found_size) != 0 ||
             describe(x) != describe(y)))
            std::abort();
        const Notes &p = a[i].seen, &q = b[i].seen;
        auto same = [](Position u, Position v) { return u.line == v.line && u.column == v.column; };
        if ((x.taken == 0) != (y.taken == 0) || (x.taken != 0 && !same(p.start, q.start)) ||
            !same(p.integer_goes_on, q.integer_goes_on) ||
            !same(a[i].index_not_whole, b[i].index_not_whole) ||
            !same(a[i].small[0], b[i].small[0]) || !same(a[i].small[1], b[i].small[1]))
            std::abort();
        for (std::size_t k = 0; k < a[i].reals.size(); ++k)
            if (std::bit_cast<std::uint64_t>(a[i].reals[k]) !=
                std::bit_cast<std::uint64_t>(b[i].reals[k]))
                std::abort();
    }
}

void check_position(std::string_view text, const Applied& applied) {
    if (applied.outcome != Outcome::mismatch) return;
    const Mismatch& a = applied.mismatch;
    std::size_t offset = 0;
    for (std::int64_t line = 1; line < a.at.line; ++line) {
        std::size_t feed = text.find('\n', offset);
        if (feed == std::string_view::npos) std::abort();
        offset = feed + 1;
    }
    if (a.at.column < 1) std::abort();
    offset += static_cast<std::size_t>(a.at.column - 1);
    if (offset >= text.size()) std::abort();
    if (applied.expected == Op::line ? text[offset] != '\n' : is_blank(text[offset])) std::abort();
    if (text[offset] != a.found[0] ||
        text.substr(offset, a.found_size) != std::string_view(a.found.data(), a.found_size))
        std::abort();
}

// Every field scan at every position of the text.
void check_fields(std::string_view text) {
    const char* first = text.data();
    const char* last = first + text.size();
    for (const char* p = first; p < last; ++p) {
        scan_result r = scan_real(p, last);
        if (r.ec == scan_error::none) {
            std::string field(p, r.ptr);
            char* end = nullptr;
            double expected = std::strtod(field.c_str(), &end);
            if (end != field.c_str() + field.size()) std::abort();
            if (std::bit_cast<std::uint64_t>(real_value(p, r.ptr)) !=
                std::bit_cast<std::uint64_t>(expected))
                std::abort();
            // Where the text is already as printf writes it and is of the
            // bytes that the index takes, it is copied, as printf writes it.
            auto taken = [](char ch) {
                return is_digit(ch) || is_sign(ch) || ch == '.' || ch == 'e' || ch == 'E' ||
                       is_blank(ch);
            };
            if (last - p >= checked_reach && std::all_of(p, p + checked_reach, taken)) {
                char mine[64], theirs[400];
                if (char* copied = copy_fixed(mine, p)) {
                    std::snprintf(theirs, sizeof theirs, "%lf", expected);
                    if (std::string_view(mine, static_cast<std::size_t>(copied - mine)) != theirs)
                        std::abort();
                }
            }
            // The usual layouts' value from text of those bytes is the same.
            double usual = 0;
            if (last - p >= checked_reach && std::all_of(p, p + checked_reach, taken) &&
                checked_value(p, usual) &&
                std::bit_cast<std::uint64_t>(usual) != std::bit_cast<std::uint64_t>(expected))
                std::abort();
        }
        scan_result i = scan_integer(p, last);
        if (i.ec == scan_error::none) {
            std::string field(p, i.ptr);
            errno = 0;
            long long expected = std::strtoll(field.c_str(), nullptr, 10);
            if (integer_value(p, i.ptr) != expected) std::abort();
        }
    }
}

enum class Role { pure, result, parameters };

// What enhance takes from the text as table t, a line per row and per
// message.
template <class T, class B> std::vector<std::string> fill_table(T& t, bool runs) {
    auto b = std::make_unique<B>();
    std::vector<std::string> said;
    char line[512];
    for (bool more = t.rows > 0; more;) {
        more = fill_rows(t, *b, runs);
        for (std::size_t k = 0; k < b->count; ++k) {
            std::string row = std::to_string(b->first + static_cast<std::int64_t>(k));
            row += b->whole[k] ? " whole" : " not whole";
            if constexpr (std::is_same_v<B, Records>) {
                std::size_t from = k == 0 ? 0 : b->text_end[k - 1];
                row += ' ';
                row.append(b->text.data() + from, b->text_end[k] - from);
            } else {
                std::snprintf(
                    line, sizeof line, " %016llx",
                    static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(b->value[k])));
                row += line;
                if (b->whole[k]) {
                    Position at = b->index_at[k].value.position();
                    std::snprintf(line, sizeof line, " %lld at %lld:%lld", b->index[k],
                                  static_cast<long long>(at.line),
                                  static_cast<long long>(at.column));
                    row += line;
                }
            }
            said.push_back(row);
        }
        for (const Message& m : b->messages)
            said.push_back(std::to_string(m.row) + " " +
                           std::to_string(static_cast<int>(m.what.severity)) + " " + m.what.text);
        said.push_back("fails at " + std::to_string(b->fails_at) + ", shifted from " +
                       std::to_string(b->shifted_from));
        if constexpr (std::is_same_v<B, ResultRows>) {
            std::string loose = "loose";
            for (std::int64_t row : b->loose) loose += " " + std::to_string(row);
            said.push_back(loose + (b->counted ? ", counted" : ""));
        }
    }
    said.push_back("more at " + std::to_string(t.more_at.line) + ":" +
                   std::to_string(t.more_at.column));
    if constexpr (std::is_same_v<T, ResultTable>) {
        const Order& o = t.order;
        said.push_back("order " + std::to_string(static_cast<int>(o.verdict())) + " from " +
                       std::to_string(o.first_row) + " broke at " + std::to_string(o.broke_at) +
                       " found " + std::to_string(o.found) + " at " + std::to_string(o.where.line) +
                       ":" + std::to_string(o.where.column) + " rows " + std::to_string(o.rows) +
                       " repeats " + std::to_string(o.repeats) + " of " +
                       std::to_string(o.repeated) + " at " + std::to_string(o.repeated_at) +
                       " descents " + std::to_string(o.descents) + " from " +
                       std::to_string(o.low) + " to " + std::to_string(o.high) + " unseen " +
                       std::to_string(o.unseen));
        said.push_back("zeros " + std::to_string(t.zeros) + " from " +
                       std::to_string(t.first_zero) + " at " + std::to_string(t.zero_at.line) +
                       ":" + std::to_string(t.zero_at.column) + " to " +
                       std::to_string(t.last_zero) + ", spoiled " + std::to_string(t.spoiled));
    }
    return said;
}

// The same for the text as one of enhance's tables, n rows of it.
std::vector<std::string> fill_table(std::string_view text, Role role, const Variant& v, long long n,
                                    std::size_t chunk, bool runs) {
    Cursor c = memory_cursor(text, Finding::listed, chunk);
    if (role == Role::parameters) {
        ParameterTable t{"enhance9", "table", v, std::move(c), n};
        return fill_table<ParameterTable, Records>(t, runs);
    }
    std::atomic<bool> compare{true};
    ResultTable t{"enhance9", "table", role == Role::pure, v, std::move(c), n, compare};
    return fill_table<ResultTable, ResultRows>(t, runs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const Template& t = templates[data[0] % std::size(templates)];
    std::size_t chunk = 1 + data[1] % 16;
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    // As a table of enhance's: records of datos.txt, or result rows.
    if (&t == &templates[0] || &t == &templates[1] || &t == &templates[4]) {
        bool parameters = &t != &templates[4];
        const Variant v = variant(&t == &templates[1] ? 10 : 9);
        Role role = parameters ? Role::parameters : data[1] & 16 ? Role::pure : Role::result;
        auto n =
            static_cast<long long>(std::count(text.begin(), text.end(), '\n')) + (data[1] >> 5);
        constexpr std::size_t large = std::size_t{1} << 18;
        std::vector<std::string> one_by_one = fill_table(text, role, v, n, large, false);
        for (std::size_t block : {large, chunk}) {
            std::vector<std::string> in_runs = fill_table(text, role, v, n, block, true);
            if (in_runs == one_by_one) continue;
            // Where they part, to tell what to mend.
            for (std::size_t i = 0; i < std::max(in_runs.size(), one_by_one.size()); ++i) {
                const char* a = i < one_by_one.size() ? one_by_one[i].c_str() : "";
                const char* b = i < in_runs.size() ? in_runs[i].c_str() : "";
                if (std::strcmp(a, b) != 0) std::fprintf(stderr, "- %s\n+ %s\n", a, b);
            }
            std::abort();
        }
    }
    std::vector<Step> small = read_all(text, t, chunk, true);
    std::vector<Step> large = read_all(text, t, std::size_t{1} << 18, true);
    std::vector<Step> plain = read_all(text, t, std::size_t{1} << 18, false);
    check_same(small, large);
    check_same(plain, large);
    // Positions count from after a byte order mark.
    std::string_view body = text.starts_with("\xef\xbb\xbf") ? text.substr(3) : text;
    for (const Step& s : large) check_position(body, s.applied);
    // Counting reals: as many records as the counting template completes,
    // and the same records found inside lines, the same line named, whatever
    // the blocks.
    if (t.reals == 0 && t.integers == 0 && field_count(t) >= 9) {
        auto count = [&](std::size_t c) {
            Cursor s = memory_cursor(text, Finding::scanned, c);
            return count_reals(s, t);
        };
        Counted in_chunks = count(chunk), whole = count(std::size_t{1} << 18);
        auto same_lines = [](const RecordLines& x, const RecordLines& y) {
            return x.several == y.several && x.record == y.record &&
                   (x.record < 0 ||
                    (x.at.line == y.at.line && x.at.column == y.at.column &&
                     x.line.at.line == y.line.at.line && x.line.at.column == y.line.at.column &&
                     x.line.fields == y.line.fields));
        };
        if (!same_lines(in_chunks.lines, whole.lines) || in_chunks.fields != whole.fields)
            std::abort();
        // The first record that begins inside a line, as the applications
        // of the template see it.
        RecordLines lines;
        Input unused;
        for (std::size_t k = 0; k < large.size(); ++k) {
            if (large[k].applied.taken == 0) break;
            lines.begin(unused, static_cast<std::int64_t>(k), large[k].applied.start,
                        large[k].applied.inside_line, large[k].seen.start);
        }
        if (lines.several != whole.lines.several || lines.record != whole.lines.record ||
            (lines.record >= 0 &&
             (lines.at.line != whole.lines.at.line || lines.at.column != whole.lines.at.column)))
            std::abort();
        std::size_t width = static_cast<std::size_t>(field_count(t));
        const Applied& last = large.back().applied;
        std::size_t records = large.size() - 1 + (last.outcome == Outcome::cut_short);
        if (last.outcome == Outcome::mismatch) {
            // Stopped at the same text, after the fields of the records before.
            const Mismatch& m = whole.applied.mismatch;
            if (whole.applied.outcome != Outcome::mismatch || m.at.line != last.mismatch.at.line ||
                m.at.column != last.mismatch.at.column ||
                static_cast<std::size_t>(whole.fields) / width != records)
                std::abort();
        } else if (whole.applied.outcome != Outcome::end ||
                   (static_cast<std::size_t>(whole.fields) + width - 1) / width != records) {
            std::abort();
        }
    }
    if (text.size() <= 4096) check_fields(text);
    return 0;
}
