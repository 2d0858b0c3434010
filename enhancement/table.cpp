#include "table.hpp"

#include "apply.hpp"
#include "diagnose.hpp"
#include "messages.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

namespace enh {

static constexpr double missing = std::numeric_limits<double>::quiet_NaN();

// Holds what a table says for its row, to be said in its place.
static void say(Reading& t, Said what) { t.held->push_back({t.row, std::move(what)}); }

// Whether each row's place is kept: for the walk to compare indexes, or while the order holds, for
// where it first does not.
static bool locates_rows(const ResultTable& t) {
    return t.compare->load(std::memory_order_relaxed) || !t.order.broken();
}

namespace {

// As a record begins: its place, where the lines or the comparison of indexes need it.
struct Start {
    const Reading& reading;
    bool compare;
    Place at{};

    Start(const Reading& r, bool locate_every) : reading(r), compare(locate_every) {}
    [[gnu::always_inline]] void begin(Cursor& c, const Field& f, bool inside) {
        if (compare || reading.lines.locates(reading.records, inside)) at = place(c, f);
    }
};

// A result row's index and value, to block b's row k.
struct RowSink : Start {
    const ResultTable& t;
    ResultRows& b;
    std::size_t k;
    Position zero_at{}, not_whole{};
    bool zero = false, whole_index = true;

    RowSink(const ResultTable& table, ResultRows& block, std::size_t row)
        : Start(table, locates_rows(table) || table.row == 0), t(table), b(block), k(row) {}
    [[gnu::always_inline]] void real(std::size_t, Cursor& c, const Field& f) {
        double x = real_of(c, f);
        b.value[k] = x;
        zero = x == 0 && t.pure;
        if (zero && t.zeros == 0) zero_at = locate(c, f);
    }
    [[gnu::always_inline]] void integer(std::size_t, Index i, Cursor& c, const Field& f) {
        b.index[k] = i.value;
        whole_index = i.whole;
        if (!i.whole && !t.warned_index && not_whole.line == 0) not_whole = locate(c, f);
    }
};

// A record's rcore and fcoat at out, each as "%lf" writes it and a tab; where one not 0 prints 0.
struct RecordSink : Start {
    const ParameterTable& t;
    char* out;
    std::uint32_t* formatted = nullptr; // counts the texts that could not be copied
    std::array<Position, 2> zero_at{};
    std::array<double, 2> value{};

    RecordSink(const ParameterTable& table, char* text)
        : Start(table, false), t(table), out(text) {}
    // Far: checked_reach or more bytes before the checked region's end; text so written is copied.
    template <bool Far = false>
    [[gnu::always_inline]] void real(std::size_t k, Cursor& c, const Field& f) {
        if constexpr (Far) {
            if (char* copied = copy_fixed(out, f.first)) {
                *copied = '\t';
                out = copied + 1;
                return;
            }
            ++*formatted;
        }
        double x = 0;
        if (!Far || !checked_value(f.first, x)) x = real_of(c, f);
        char* end = format_fixed(out, x);
        std::string_view written(out, static_cast<std::size_t>(end - out));
        if (x != 0 && !t.warned_small[k] && (written == "0.000000" || written == "-0.000000")) {
            zero_at[k] = locate(c, f);
            value[k] = x;
        }
        *end++ = '\t';
        out = end;
    }
    void integer(std::size_t, Index, Cursor&, const Field&) {}
};

} // namespace

// Where a row stops at a text that is no number, the row and every one before it on a line of its
// own: the row gives no values, the next is read from the next line, and the first such is said.
static bool spoils_row(ResultTable& t, const Applied& a) {
    const Mismatch& m = a.mismatch;
    Cursor& c = t.cursor;
    // A line whose first field is no index is a row only where it holds a failed value: else it is
    // more likely a comment or header line, which takes no row's place. A word in the first row is
    // more likely a line of column names, or a second header line. A file that is not text, or not
    // UTF-8, is read no further.
    if (a.outcome != Outcome::mismatch || m.encoding || c.in.error != 0 || t.warned_lines ||
        !t.lines.looking() || !(a.taken == 0 ? c.line_began && failed_value(m) : !a.inside_line) ||
        (t.row == 0 && is_word(m)))
        return false;
    // The row began where its first field would have: the lines count it as any other, and know
    // the line where the first row began.
    if (a.taken == 0) t.lines.begin(c.in, t.records, offset_of(c.in, c.in.cur), false, m.at);
    if (m.at.line != t.lines.first_line + t.row) return false;
    if (t.spoiled++ == 0) say(t, spoils(t.name, a));
    t.order.skip();
    ++t.records;
    skip_line(c.in);
    return true;
}

// Says a record began inside a line, its index is not whole, or what stops the table (then false).
template <class T> static bool say_after(T& t, const Applied& a, Place start, Position not_whole) {
    constexpr bool records = std::is_same_v<T, ParameterTable>;
    Cursor& c = t.cursor;
    const std::int64_t width =
        records ? field_count(t.variant->parameter_template) : field_count(indexed_row);
    if (a.taken != 0) {
        if (!t.warned_lines)
            t.lines.begin(c.in, t.records, a.start, a.inside_line, start.position());
        if (t.lines.to_seek()) {
            t.warned_lines = true;
            t.lines.find_line(c, width);
            say(t, begins_inside(t.name, t.lines, unit(t), width));
            t.shifted_from = t.row;
        }
        // An index that only the shift made not whole says nothing more.
        if constexpr (!records) {
            if (!t.warned_index && !t.warned_lines && not_whole.line != 0) {
                t.warned_index = true;
                say(t, index_not_whole(t.name, not_whole));
            }
        }
    }
    if (a.outcome == Outcome::complete) {
        ++t.records;
        return true;
    }
    if constexpr (!records) {
        if (spoils_row(t, a)) return false;
    }
    t.stopped = true;
    if (c.in.error != 0) {
        t.unreadable = true;
        say(t, unreadable(t.name, c.in.error));
    } else if (a.outcome == Outcome::mismatch) {
        bool after_header =
            !records && t.records == 0 && a.mismatch.at.line == t.variant->header_lines + 1;
        say(t, stops_table(t.name, a, !records, after_header && t.variant->header_lines > 0));
    } else {
        say(t,
            ended_after(*t.variant, t.name, t.records, t.rows, records, a.outcome != Outcome::end));
    }
    return false;
}

// The same, quickly where the record is whole and begins a line, as most do.
template <class T>
[[gnu::always_inline]] inline static bool finish_record(T& t, const Applied& a, Place start,
                                                        Position not_whole) {
    if (a.outcome != Outcome::complete || a.inside_line || not_whole.line != 0 || t.records == 0)
        return say_after(t, a, start, not_whole);
    t.lines.begin(t.cursor.in, t.records, a.start, false, Position{});
    ++t.records;
    return true;
}

// Gives the order a row's index, where it does not follow as the order expects.
static void take_index(ResultTable& t, std::int64_t row, long long index, const Place& at) {
    if (!t.order.begun())
        t.order.begin(row, index, t.rows);
    else if (!t.order.follows(row, index))
        t.order.take(row, index, at.position());
}

// Reads the next result row into b's row k; false, its value NaN, where the table lacks any of it.
static bool read_one(ResultTable& t, ResultRows& b, std::size_t k, std::size_t&) {
    b.value[k] = missing;
    if (t.stopped) return false;
    RowSink sink(t, b, k);
    Applied a = apply(t.cursor, indexed_row, sink);
    b.index_at[k] = sink.at;
    if (!finish_record(t, a, sink.at, sink.not_whole)) {
        b.value[k] = missing;
        return false;
    }
    if (sink.zero && !t.warned_lines) {
        if (t.zeros++ == 0) {
            t.zero_at = sink.zero_at;
            t.first_zero = t.row;
        }
        t.last_zero = t.row;
    }
    if (!sink.whole_index) {
        b.loose.push_back(t.row);
        t.order.skip();
    } else if (!t.warned_lines)
        take_index(t, t.row, b.index[k], sink.at);
    return true;
}

// The fields that a run reads: a record's first, and those t stores.
static constexpr std::uint64_t run_fields(const Template& t) {
    std::uint64_t fields = 1;
    for (std::size_t i = 0; i < t.take_count; ++i) fields |= std::uint64_t{1} << t.takes[i].field;
    return fields;
}

// Moves t past n region records of width fields, each beginning a line, as finish_record would.
static void pass_run(Reading& t, std::size_t n, std::size_t width) {
    if (n == 0) return;
    Cursor& c = t.cursor;
    const Region& g = c.region;
    // The lines keep where the last records began; the ring holds no more.
    constexpr std::size_t ring = std::tuple_size_v<decltype(RecordLines::starts)>;
    if (t.lines.looking())
        for (std::size_t j = n > ring ? n - ring : 0; j < n; ++j)
            t.lines.begin(c.in, t.records + static_cast<std::int64_t>(j),
                          offset_of(c.in, record_start(g, c.token + j * width, width)), false,
                          Position{});
    std::size_t token = c.token + n * width;
    c.token = token;
    // Past a picked list's last record, whitespace alone lies before its end.
    c.in.cur = token < g.tokens ? record_start(g, token, width)
               : g.picked       ? g.end
                                : scan_real(g.base + g.start[token - 1], g.end).ptr;
    t.records += static_cast<std::int64_t>(n);
    t.row += static_cast<std::int64_t>(n);
}

// Whether a run may read past the first record: a region holds a whole record past the cursor, or a
// new one does, of pick's fields alone where the processor picks, but all after one was read field
// by field (a picked list can't).
static bool open_run(Reading& t, std::size_t width, std::uint64_t pick) {
    Cursor& c = t.cursor;
    const Region& g = c.region;
    if (t.stopped || t.records == 0) return false;
    if (g.base && g.tokens - c.token >= width) return true;
    leave_region(c);
    if (skip_to_field(c)) open_records(c, width, t.picking ? pick : 0);
    t.picking = true;
    return g.base != nullptr;
}

// Whether a record's first field, in the region whose text begins at base, begins a line.
static bool begins_line(const Cursor& c, const char* first, const char* base) {
    return first != base ? first[-1] == '\n'
                         : c.line_began && offset_of(c.in, first) == c.in.line_start;
}

// What a run reads, in locals that stores to a block cannot change: how many whole records it may
// take, the region's text, the input's end, and the list from the first record on, stride a record.
struct RunView {
    std::size_t rows;
    const char *base, *end, *readable;
    const std::uint16_t* start;
    std::size_t stride;
};
static RunView view_run(const Reading& t, std::size_t k, std::int64_t last, std::size_t width) {
    const Cursor& c = t.cursor;
    const Region& g = c.region;
    auto room = static_cast<std::size_t>(
        std::min<std::int64_t>(last - t.row, static_cast<std::int64_t>(Block::capacity - k)));
    return {std::min(room, (g.tokens - c.token) / width),
            g.base,
            g.end,
            c.in.end,
            g.start.data() + listed_record(g, c.token, width),
            listed_per_record(g.picked, g.pick, width)};
}

// Records of v before the first whose field at lies under reach from the region's end: a run reads
// them without asking how far it may. Out of line, as the rare paths below: loops keep registers.
[[gnu::noinline]] static std::size_t rows_clear_of_end(const RunView& v, std::size_t at,
                                                       std::ptrdiff_t reach) {
    std::size_t rows = v.rows;
    while (rows > 0 && v.end - (v.base + v.start[(rows - 1) * v.stride + at]) < reach) --rows;
    return rows;
}

// A value in a run that checked_value does not take.
[[gnu::noinline, gnu::cold]] static double unusual_value(const RunView& v, const char* text,
                                                         std::uint32_t& taken) {
    ++taken;
    return real_value(text, v.end);
}

// Reads result rows into b from its row k on, giving how many, while they lie whole in the region
// with nothing to say: each begins a line, its index is digits alone (its place's where checked),
// its value no zero to warn about. Picked: the list is picked, which fixes where it gives fields.
template <bool Picked>
static std::size_t read_run_in(ResultTable& t, ResultRows& b, std::size_t k, std::int64_t last) {
    Cursor& c = t.cursor;
    constexpr std::size_t width = indexed_row.fields;
    constexpr std::size_t value_field = indexed_row.takes[1].field;
    static_assert(indexed_row.takes[0].op == Op::index && indexed_row.takes[0].field == 0 &&
                  indexed_row.takes[1].op == Op::real && indexed_row.take_count == 2);
    constexpr std::uint64_t pick = run_fields(indexed_row);
    constexpr std::size_t stride = listed_per_record(Picked, pick, width);
    constexpr std::size_t value_at = listed_field(Picked, pick, value_field);
    const bool compare = locates_rows(t);
    // While the order holds each index is checked as it is read; after, the order takes them all.
    const Order& o = t.order;
    const bool check_order = o.begun() && !o.broken() && !t.warned_lines &&
                             o.first > -(1LL << 62) && o.first < (1LL << 62);
    // Pure values of 0 are counted, but where a shift gave them.
    const bool pure = t.pure && !t.warned_lines, first_zero = pure && t.zeros == 0;
    const RunView v = view_run(t, k, last, width);
    const std::uint16_t* start = v.start;
    // Where compared, each row's place is the line after the one before's, checked after the run.
    const std::int64_t first_line =
        compare && v.rows > 0 ? place_line_start(c, v.base + start[0]).position().line : 0;
    // Each row's expected index is counted on as text, which most rows' first bytes match.
    Odometer counted(check_order ? o.first + (t.row - o.first_row) : 0);
    // It reads eight bytes from a row's first, which a whole record holds.
    static_assert(2 * width - 1 >= 8);
    const std::size_t rows = rows_clear_of_end(v, value_at, checked_reach);
    std::size_t n = 0;
    for (; n < rows; ++n, start += stride) {
        const char* first = v.base + start[0];
        if (!begins_line(c, first, v.base)) break;
        std::uint64_t index = 0;
        if (check_order && counted.matches(first)) {
            index = static_cast<std::uint64_t>(counted.value);
        } else {
            ++b.taken.careful_indexes;
            int digits = short_digits<true>(first, v.end, index);
            // In checked text, digits that a blank does not end go on as a real.
            if (digits == 0 || !eight::checked_blank(first[digits])) break;
            if (check_order && static_cast<long long>(index) != counted.value) break;
        }
        counted.next();
        const char* text = v.base + start[value_at];
        double x = 0;
        if (!checked_value(text, x)) x = unusual_value(v, text, b.taken.careful_values);
        // x == 0: below the sign, no bit is set. The first is read field by field, to be located.
        if (pure && std::bit_cast<std::uint64_t>(x) << 1 == 0) {
            if (first_zero) break;
            ++t.zeros;
            t.last_zero = t.row + static_cast<std::int64_t>(n);
        }
        b.value[k + n] = x;
        b.index[k + n] = static_cast<long long>(index);
    }
    std::fill_n(b.whole.begin() + static_cast<std::ptrdiff_t>(k), n, true);
    // Where a row runs over more lines than one, each place is counted.
    if (!compare || n == 0) {
        std::fill_n(b.index_at.begin() + static_cast<std::ptrdiff_t>(k), n, Place{});
    } else if (feeds_before(c.region, v.base + v.start[(n - 1) * stride]).count -
                   feeds_before(c.region, v.base + v.start[0]).count ==
               static_cast<std::int64_t>(n - 1)) {
        for (std::size_t j = 0; j < n; ++j)
            b.index_at[k + j] = Place{{first_line + static_cast<std::int64_t>(j), 1}, 0};
    } else {
        for (std::size_t j = 0; j < n; ++j)
            b.index_at[k + j] = place_line_start(c, v.base + v.start[j * stride]);
    }
    if (!check_order && !t.warned_lines)
        for (std::size_t j = 0; j < n; ++j)
            take_index(t, t.row + static_cast<std::int64_t>(j), b.index[k + j],
                       b.index_at[k + j].value);
    pass_run(t, n, width);
    return n;
}

static std::size_t read_run(ResultTable& t, ResultRows& b, std::size_t k, std::int64_t last,
                            std::size_t&) {
    return t.cursor.region.picked ? read_run_in<true>(t, b, k, last)
                                  : read_run_in<false>(t, b, k, last);
}

// Writes the next record's "rcore\tfcoat\t" to b's text at used, as row k, moving used past it;
// "nan\tnan\t", and false, where the table lacks any of it.
static bool read_one(ParameterTable& t, Records& b, std::size_t k, std::size_t& used) {
    char* const first = b.text.data() + used;
    char* out = nullptr;
    if (!t.stopped) {
        RecordSink sink(t, first);
        Applied a = apply(t.cursor, t.variant->parameter_template, sink);
        if (finish_record(t, a, sink.at, {})) {
            for (std::size_t column = 0; column < 2; ++column) {
                if (sink.zero_at[column].line == 0) continue;
                t.warned_small[column] = true;
                say(t, prints_as_zero(sink.zero_at[column], column, sink.value[column]));
            }
            out = sink.out;
        }
    }
    const bool whole = out != nullptr;
    if (!whole) {
        static constexpr std::string_view lacking = "nan\tnan\t";
        std::memcpy(first, lacking.data(), lacking.size());
        out = first + lacking.size();
    }
    used = static_cast<std::size_t>(out - b.text.data());
    b.text_end[k] = static_cast<std::uint32_t>(used);
    return whole;
}

// A run of datos.txt records into b's text from used on; it stops before one said to print as zero.
static std::size_t read_run(ParameterTable& t, Records& b, std::size_t k, std::int64_t last,
                            std::size_t& used) {
    Cursor& c = t.cursor;
    const Region& g = c.region;
    const Template& p = t.variant->parameter_template;
    const std::size_t width = p.fields, rcore = p.takes[0].field, fcoat = p.takes[1].field;
    const RunView v = view_run(t, k, last, width);
    const std::uint16_t* start = v.start;
    const std::size_t rcore_at = listed_field(g.picked, g.pick, rcore),
                      fcoat_at = listed_field(g.picked, g.pick, fcoat);
    char* const text = b.text.data();
    const std::size_t rows = rows_clear_of_end(v, std::max(rcore_at, fcoat_at), checked_reach);
    char* out = text + used;
    char* const room = text + (Records::text_room - Records::record_room);
    std::size_t n = 0;
    for (; n < rows && out <= room; ++n, start += v.stride) {
        if (!begins_line(c, v.base + start[0], v.base)) break;
        auto field = [&](std::size_t j) {
            return Field{v.base + start[j], v.end, v.readable, nullptr, false};
        };
        RecordSink sink(t, out);
        sink.formatted = &b.taken.formatted;
        sink.real<true>(0, c, field(rcore_at));
        sink.real<true>(1, c, field(fcoat_at));
        if (sink.zero_at[0].line != 0 || sink.zero_at[1].line != 0) break;
        out = sink.out;
        b.text_end[k + n] = static_cast<std::uint32_t>(out - text);
    }
    used = static_cast<std::size_t>(out - text);
    std::fill_n(b.whole.begin() + static_cast<std::ptrdiff_t>(k), n, true);
    pass_run(t, n, width);
    return n;
}

// What the block tells of its rows as its last left the table.
template <class T, class B> static void note_rows(const T& t, B& b) {
    b.shifted_from = t.shifted_from;
    if constexpr (std::is_same_v<B, ResultRows>) {
        b.counted = !t.order.broken() && !t.warned_lines;
        b.origin = wide{t.order.first} - t.order.first_row;
    }
}

template <class T, class B> static bool fill(T& t, B& b, bool runs) {
    constexpr bool records = std::is_same_v<B, Records>;
    b.first = t.row;
    b.count = 0;
    b.messages.clear();
    b.fails_at = -1;
    b.taken = {};
    if constexpr (!records) b.loose.clear();
    t.held = &b.messages;
    if constexpr (records)
        if (b.text.empty()) b.text.resize(Records::text_room);
    if (t.row == 0) t.lines.start(t.cursor.in);
    const auto last =
        std::min<std::int64_t>(t.rows, t.row + static_cast<std::int64_t>(Block::capacity));
    std::size_t used = 0;
    const Template& form = records ? t.variant->parameter_template : indexed_row;
    const std::uint64_t pick = run_fields(form);
    for (std::size_t k = 0;
         t.row < last && (!records || used + Records::record_room <= Records::text_room); ++k) {
        std::size_t run = 0;
        if (runs && open_run(t, form.fields, pick)) run = read_run(t, b, k, last, used);
        if (run > 0) {
            b.taken.in_runs += static_cast<std::uint32_t>(run);
            k += run - 1;
            b.count = k + 1;
            continue;
        }
        // The runs leave the last few records of a region to apply: a record read field by field
        // before those is one a picked list can't give.
        const Cursor& c = t.cursor;
        if (c.region.base && c.region.tokens - c.token >= 4 * form.fields) t.picking = false;
        b.whole[k] = read_one(t, b, k, used);
        b.count = k + 1;
        if (t.unreadable) {
            b.fails_at = t.row++;
            note_rows(t, b);
            return false;
        }
        ++t.row;
    }
    note_rows(t, b);
    if (t.row < t.rows) return true;
    // One look past the N-th row, unless shifted rows left text over; a result table's index there
    // tells whether its indexes start again, and nothing else: those rows are not read.
    Position at;
    if (t.rows > 0 && !t.stopped && (records || !t.warned_lines)) {
        if (text_follows(t.cursor, at)) {
            t.more_at = at;
            if constexpr (!records) {
                Field f;
                if (t.order.begun() && !t.order.broken() &&
                    next_field(t.cursor, Kind::index, f) == Next::taken)
                    if (Index i = index_of(t.cursor, f); i.whole && i.value == t.order.first)
                        take_index(t, t.rows, i.value, Place{at, 0});
            }
        } else if (t.cursor.in.error != 0) {
            say(t, unreadable(t.name, t.cursor.in.error));
            b.fails_at = t.rows;
        }
    }
    return false;
}

bool fill_rows(ResultTable& t, ResultRows& b, bool runs) { return fill(t, b, runs); }
bool fill_rows(ParameterTable& t, Records& b, bool runs) { return fill(t, b, runs); }

} // namespace enh
