#include "tables.hpp"

#include "fixed.hpp"
#include "numbers.hpp"
#include "program.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <type_traits>

namespace enh {

static constexpr double missing = std::numeric_limits<double>::quiet_NaN();

// The result rows with their index stored, to compare the two tables, and
// read whole where it is written as a real.
constexpr Template indexed_row = reading_indexes(row_template);
static_assert(indexed_row.integers == 1 && indexed_row.reals == 1);

bool first_line_is_row(Reader& r, Position& at) {
    // A row is short: a longer line is no row.
    constexpr std::size_t longest = 4096;
    Input& in = r.in;
    have(in, longest);
    std::size_t size = std::min(longest, static_cast<std::size_t>(in.end - in.cur));
    const char* feed = static_cast<const char*>(std::memchr(in.cur, '\n', size));
    if (!feed && !(in.eof && in.cur + size == in.end)) return false;
    at = position_of(in, in.cur);
    Reader line = memory_reader(
        std::string_view(in.cur, static_cast<std::size_t>((feed ? feed : in.end) - in.cur)));
    double value = 0;
    long long index = 0;
    Position after;
    return apply(line, indexed_row, {&value, 1}, {&index, 1}).outcome == Outcome::complete &&
           !text_follows(line, after);
}

void say(Table& in, std::string text) {
    if (in.held)
        in.held->push_back({in.row, std::move(text)});
    else
        report(in.program, text);
}

std::string count_hint(const Variant& v) {
    return std::string("run ") + v.tally_name + " to count the records";
}

// Warnings about the record just begun, of a template of width fields.
static void look_at(Table& in, const Applied& a, std::int64_t width) {
    Reader& r = in.reader;
    if (!a.begun) return;
    if (!in.warned_lines) in.lines.note(r.in, a.start);
    in.lines.begin(in.records, r.seen.start, a.inside_line);
    if (!in.warned_lines && in.lines.record >= 0) {
        in.warned_lines = true;
        in.lines.find_line(r.in, width);
        say(in, begins_inside(in.name, in.lines, in.unit, width));
    }
    if (!in.warned_index && r.seen.index_not_whole.line != 0) {
        in.warned_index = true;
        say(in, warning_at(in.name, r.seen.index_not_whole,
                           "the index is not a whole number, and only its whole part is "
                           "compared with the other table's; write each row's index as a "
                           "whole number"));
    }
    r.locate_start = false;
}

static void set_missing(std::span<double> values) {
    for (double& x : values) x = missing;
}
static void set_missing(std::span<Stored> values) {
    for (Stored& x : values) x = {nullptr, nullptr, missing};
}

// Reads the next record into values and integers; false, with NaN in every
// value, where the table lacks any of the record.
template <class Value>
static bool next(Table& in, const Template& t, std::span<Value> values,
                 std::span<long long> integers, long long rows) {
    if (in.stopped) {
        set_missing(values);
        return false;
    }
    Applied a;
    if constexpr (std::is_same_v<Value, Stored>)
        a = apply_texts(in.reader, t, values, integers);
    else
        a = apply(in.reader, t, values, integers);
    look_at(in, a, field_count(t));
    if (a.outcome == Outcome::complete) {
        ++in.records;
        return true;
    }
    set_missing(values);
    in.stopped = true;
    if (in.reader.in.error != 0) {
        in.unreadable = true;
        say(in, unreadable(in.name, in.reader.in.error));
    } else if (a.outcome == Outcome::mismatch) {
        say(in, located(in.name, a));
    } else {
        std::string ended = std::string(in.name) + ": ended after " + std::to_string(in.records) +
                            " of " + std::to_string(rows) + " " + in.unit + "s";
        if (a.outcome == Outcome::end && !in.ended_hint.empty()) ended += ": " + in.ended_hint;
        say(in, ended);
    }
    return false;
}

// Writes rcore or fcoat of the given value, and warns where one that is not
// zero is written as zero; at() says where its text begins.
template <class At>
static char* put_value(Producer& p, char* out, double value, std::size_t column, At at) {
    char* end = format_fixed(out, value);
    std::string_view written(out, static_cast<std::size_t>(end - out));
    if (p.warned_small[column] || value == 0 || (written != "0.000000" && written != "-0.000000"))
        return end;
    p.warned_small[column] = true;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", value);
    say(p.table, warning_at(parameter_file, at(),
                            std::string(column == 0 ? "rcore" : "fcoat") + " is " + shown +
                                ", which the table writes as 0.000000 with its six decimals, "
                                "like every such value; write the column in a larger unit"));
    return end;
}

// The same for a text at hand, scanned into d: from its digits where they
// decide it.
static char* put_scanned(Producer& p, char* out, const Decimal& d, const char* text,
                         std::size_t column) {
    if (char* end = fixed_from_decimal(out, d)) return end;
    Reader& r = p.table.reader;
    return put_value(p, out, decimal_value(d, text), column, [&] { return locate(r, text); });
}

// The same for a stored real: its text, or its value, located where the
// reader read it.
static char* put_parameter(Producer& p, char* out, const Stored& x, std::size_t column) {
    Reader& r = p.table.reader;
    Position seen = r.seen.small[column];
    r.seen.small[column] = {};
    if (x.first) return put_scanned(p, out, scan_decimal(x.first, x.last), x.first, column);
    return put_value(p, out, x.value, column, [seen] { return seen; });
}

// Where it can be read by the index alone, the next result row, as next()
// and produce() below would read it: with an index written as an integer and
// a value other than zero, both of which they would only warn about.
static bool read_row_whole(Producer& p, Rows& b, std::size_t k) {
    static_assert(indexed_row.ops[indexed_row.size - 1] == Op::blank);
    Table& t = p.table;
    if (t.stopped || t.records == 0) return false;
    WholeRecord w = peek_record(t.reader, indexed_row.fields);
    if (!w.region) return false;
    long long index = 0;
    if (!w.integer(0, index)) return false;
    double value = decimal_value(w.decimal(3), w.field(3));
    if (value == 0) return false;
    t.reader.locate_start = p.compare->load(std::memory_order_relaxed);
    std::int64_t start = take_record(t.reader, indexed_row.fields);
    if (!t.warned_lines) t.lines.note(t.reader.in, start);
    ++t.records;
    b.whole[k] = true;
    b.value[k] = value;
    b.index[k] = index;
    b.index_at[k] = t.reader.seen.start;
    return true;
}

// The same for a record of datos.txt: the texts of its rcore and fcoat go to
// out.
static bool read_record_whole(Producer& p, Rows& b, std::size_t k, char*& out) {
    const Variant& v = *p.variant;
    static_assert(
        variant(9).parameter_template.ops[variant(9).parameter_template.size - 1] == Op::blank &&
        variant(10).parameter_template.ops[variant(10).parameter_template.size - 1] == Op::blank);
    Table& t = p.table;
    if (t.stopped || t.records == 0) return false;
    WholeRecord w = peek_record(t.reader, v.parameter_template.fields);
    if (!w.region) return false;
    auto put = [&](char* at, int field, std::size_t column) {
        const auto j = static_cast<std::size_t>(field - 1);
        return put_scanned(p, at, w.decimal(j), w.field(j), column);
    };
    char* end = put(out, v.rcore_field, 0);
    *end++ = '\t';
    end = put(end, v.fcoat_field, 1);
    *end++ = '\t';
    std::int64_t start = take_record(t.reader, v.parameter_template.fields);
    if (!t.warned_lines) t.lines.note(t.reader.in, start);
    ++t.records;
    b.whole[k] = true;
    out = end;
    return true;
}

// Fills b with the next rows; false once the rows are done or a read failed.
bool produce(Producer& p, Rows& b) {
    Table& t = p.table;
    b.first = t.row;
    b.count = 0;
    b.messages.clear();
    b.fails_at = -1;
    t.held = &b.messages;
    if (p.parameters && b.text.empty()) b.text.resize(Rows::text_room);
    std::size_t used = 0;
    for (; b.count < Rows::capacity && t.row < p.rows && used + Rows::row_room <= Rows::text_room;
         ++b.count) {
        std::size_t k = b.count;
        if (p.parameters) {
            char* out = b.text.data() + used;
            if (read_record_whole(p, b, k, out)) {
                used = static_cast<std::size_t>(out - b.text.data());
                b.text_end[k] = static_cast<std::uint32_t>(used);
                ++t.row;
                continue;
            }
            Stored rf[2];
            b.whole[k] = next(t, p.variant->parameter_template, std::span<Stored>(rf), {}, p.rows);
            char* text = b.text.data();
            char* end = put_parameter(p, text + used, rf[0], 0);
            *end++ = '\t';
            end = put_parameter(p, end, rf[1], 1);
            *end++ = '\t';
            used = static_cast<std::size_t>(end - text);
            b.text_end[k] = static_cast<std::uint32_t>(used);
        } else {
            if (read_row_whole(p, b, k)) {
                ++t.row;
                continue;
            }
            t.reader.locate_start = p.compare->load(std::memory_order_relaxed);
            b.whole[k] =
                next(t, indexed_row, std::span<double>(&b.value[k], 1), {&b.index[k], 1}, p.rows);
            b.index_at[k] = t.reader.seen.start;
            if (p.pure && b.whole[k] && b.value[k] == 0 && !t.warned_zero) {
                t.warned_zero = true;
                t.reader.locate_zero = false;
                say(t, warning_at(t.name, t.reader.seen.zero,
                                  "the pure value of row " + std::to_string(t.row + 1) +
                                      " is 0, so its enhancement is written as inf or nan; check "
                                      "the calculation of that case"));
            }
        }
        ++t.row;
        if (t.unreadable) {
            b.fails_at = t.row - 1;
            ++b.count;
            return false;
        }
    }
    if (t.row < p.rows) return true;
    // One look past the N-th record.
    Position at;
    if (p.parameters && p.rows > 0 && !t.stopped) {
        if (text_follows(t.reader, at)) {
            say(t, warning_at(parameter_file, at,
                              "more records follow the " + std::to_string(p.rows) +
                                  " that N.txt counts: N.txt is probably older than datos.txt; " +
                                  count_hint(*p.variant)));
        } else if (t.reader.in.error != 0) {
            say(t, unreadable(parameter_file, t.reader.in.error));
            b.fails_at = p.rows;
        }
    }
    return false;
}

// The block of p that holds row i, taken when the main thread reaches it.
const Rows* rows_at(Producer& p, std::int64_t i, bool threaded) {
    auto holds = [i](const Rows* b) {
        return b && b->first <= i && i < b->first + static_cast<std::int64_t>(b->count);
    };
    if (holds(p.current)) return p.current;
    if (threaded) {
        if (p.current) p.handoff.release();
        p.current = p.handoff.take();
    } else {
        produce(p, p.alone);
        p.current = &p.alone;
    }
    p.said = 0;
    return holds(p.current) ? p.current : nullptr;
}

// Says what p said up to row i.
void say_held(Producer& p, std::int64_t i) {
    const std::vector<Message>& m = p.current->messages;
    for (; p.said < m.size() && m[p.said].row <= i; ++p.said)
        report(p.table.program, m[p.said].text);
}

std::int64_t next_to_say(const Producer& p, std::int64_t i) {
    const Rows& b = *p.current;
    std::int64_t next = b.first + static_cast<std::int64_t>(b.count);
    if (p.said < b.messages.size()) next = std::min(next, b.messages[p.said].row);
    if (b.fails_at >= i) next = std::min(next, b.fails_at);
    return next;
}

void start(Producer& p) {
    p.thread = std::thread([&p] {
        // However the thread ends, the main thread is woken, and fails where
        // it waits for rows that will not come.
        try {
            for (bool more = true; more;) {
                Rows* b = p.handoff.claim();
                if (!b) break;
                more = produce(p, *b);
                p.handoff.publish();
            }
        } catch (const std::exception& e) {
            p.failure = e.what();
        }
        p.handoff.finish();
    });
}

void stop(Producer& p) {
    if (!p.thread.joinable()) return;
    p.handoff.stop();
    p.thread.join();
}

} // namespace enh
