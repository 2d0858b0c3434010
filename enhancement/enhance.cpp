// enhance9, enhance10: divide each case's result by its pure result and write
// the enhancement table.
#include "apply.hpp"
#include "count_file.hpp"
#include "formats.hpp"
#include "help.hpp"
#include "messages.hpp"
#include "output.hpp"
#include "program.hpp"
#include "relay.hpp"
#include "table.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#ifndef RECORD_WIDTH
#error "build with RECORD_WIDTH set to 9 or 10"
#endif

using namespace enh;

static constexpr Variant v = variant(RECORD_WIDTH);
static constexpr const char* program = v.enhance_name;

// The two tables' indexes differ by as much at each row as at the first,
// where the rows are the same cases; a table numbered from 0 may stand
// beside one numbered from 1. Their difference may pass long long (wide).

// The row of the three blocks at row i, and its enhancement: NaN where a
// result table lacks its value.
struct Row {
    std::size_t p, r, d;
    bool values;
};
static Row row_of(const Rows& pr, const Rows& rr, const Rows& dr, std::int64_t i) {
    Row w{static_cast<std::size_t>(i - pr.first), static_cast<std::size_t>(i - rr.first),
          static_cast<std::size_t>(i - dr.first), false};
    w.values = pr.whole[w.p] && rr.whole[w.r];
    return w;
}
// Where the two tables' indexes stand apart, from the first row compared:
// in 64 bits too where it fits, as it does but for indexes beyond any
// table's, and then each row's difference is taken in 64 bits where it fits.
struct Difference {
    std::optional<wide> first;
    long long narrow = 0;
    bool fits = false;

    // Whether the indexes of row w part from where the first compared stood,
    // which it notes where it is the first.
    bool parts(const Rows& pr, const Rows& rr, const Row& w) {
        long long d = 0;
        if (fits && !__builtin_sub_overflow(rr.index[w.r], pr.index[w.p], &d)) return d != narrow;
        wide apart = wide{rr.index[w.r]} - pr.index[w.p];
        if (!first) {
            first = apart;
            fits = apart >= std::numeric_limits<long long>::min() &&
                   apart <= std::numeric_limits<long long>::max();
            narrow = static_cast<long long>(apart);
        }
        return apart != *first;
    }
};
// Writes row w; false where a table lacks any of it.
static bool write_case(Output& out, const Rows& pr, const Rows& rr, const Rows& dr, const Row& w) {
    bool whole = w.values && dr.whole[w.d];
    std::size_t from = w.d == 0 ? 0 : dr.text_end[w.d - 1];
    write_row(out, std::string_view(dr.text.data() + from, dr.text_end[w.d] - from),
              w.values ? rr.value[w.r] / pr.value[w.p] : std::numeric_limits<double>::quiet_NaN(),
              line_end);
    return whole;
}

// Writes the rows from i to before run, of which no table has anything to
// say, while their indexes part nowhere, where compared; gives the first row
// not written.
[[gnu::noinline]] static std::int64_t write_quiet(Output& out, const Rows& pr, const Rows& rr,
                                                  const Rows& dr, std::int64_t i, std::int64_t run,
                                                  bool compare, bool shifted,
                                                  Difference& difference, int& status) {
    // Kept in registers over the loop.
    Difference apart = difference;
    bool lacking = false;
    for (; i < run; ++i) {
        Row w = row_of(pr, rr, dr, i);
        if (w.values && compare && apart.parts(pr, rr, w) && !shifted) break;
        lacking |= !write_case(out, pr, rr, dr, w);
    }
    difference = apart;
    if (lacking) status = 1;
    return i;
}

static int run(int argc, char** argv) {
    Arguments args = take_arguments(argc, argv, program, enhance_help(v));
    if (args.status >= 0) return args.status;

    std::string hint = count_first_hint(v);
    std::FILE* pure_file = open_input(program, v.pure_file);
    std::FILE* result_file = open_input(program, v.result_file);
    std::FILE* count = open_input(program, count_file, hint.c_str());
    std::FILE* parameter = open_input(program, parameter_file);
    if (!pure_file || !result_file || !count || !parameter) return 1;
    Output out;
    if (!create_output(out, program, table_file)) return 1;

    Table pure{program, v.pure_file, Role::pure, &v, file_cursor(pure_file)};
    Table result{program, v.result_file, Role::result, &v, file_cursor(result_file)};
    Table params{program, parameter_file, Role::parameters, &v, file_cursor(parameter)};
    for (int h = 0; h < v.header_lines; ++h)
        for (Table* t : {&pure, &result}) skip_header(*t);
    for (Table* t : {&pure, &result}) {
        if (t->cursor.in.error != 0) {
            report(program, unreadable(t->name, t->cursor.in.error));
            return 1;
        }
    }
    std::optional<long long> count_read = read_count(count, v);
    if (!count_read) return 1;
    const long long rows = *count_read;
    // Where the result tables' indexes stand is looked at until they first
    // differ, or a warning says why they will: only the main thread clears it.
    std::atomic<bool> compare{true};
    for (Table* t : {&pure, &result, &params}) {
        t->rows = rows;
        t->compare = &compare;
    }

    write(out, table_header);
    write(out, line_end);

    enum : std::size_t { P, R, D };
    Relay relay({&pure, &result, &params}, rows > 0 && usable_cores() > 1);
    auto fail = [&] {
        relay.stop();
        discard(out);
        return 1;
    };
    int status = 0;
    Difference difference;
    for (std::int64_t i = 0; i < rows;) {
        for (std::size_t t : {P, R, D}) {
            if (relay.rows_at(t, i)) continue;
            const Table& table = t == P ? pure : t == R ? result : params;
            report(program, reading_stopped(table.name, unit(table), i + 1, relay.failure(t)));
            return fail();
        }
        const Rows &pr = *relay.rows_at(P, i), &rr = *relay.rows_at(R, i),
                   &dr = *relay.rows_at(D, i);
        // The rows before the next one that has something to say, or the end
        // of a block, in one run; then that row on its own.
        std::int64_t run = std::min({relay.next_to_say(P, i), relay.next_to_say(R, i),
                                     relay.next_to_say(D, i), static_cast<std::int64_t>(rows)});
        bool alone = run == i;
        if (alone) run = i + 1;
        // A table whose rows a missing or extra field has shifted says nothing
        // more by its indexes.
        bool shifted = (pr.shifted_from >= 0 && pr.shifted_from <= i) ||
                       (rr.shifted_from >= 0 && rr.shifted_from <= i);
        if (!alone)
            i = write_quiet(out, pr, rr, dr, i, run, compare.load(std::memory_order_relaxed),
                            shifted, difference, status);
        for (; i < run; ++i) {
            Row w = row_of(pr, rr, dr, i);
            bool parts = w.values && compare.load(std::memory_order_relaxed) &&
                         difference.parts(pr, rr, w) && !shifted;
            // Where the indexes part, that says more than a table's rows out
            // of their order at the same row.
            if (alone) {
                relay.say_held(P, i, parts ? About::order : About::anything);
                relay.say_held(R, i, parts ? About::order : About::anything);
            }
            if (parts) {
                // Says so once, and compares no more.
                compare.store(false, std::memory_order_relaxed);
                report(program,
                       index_differs(result.name, rr.index_at[w.r].value.position(), rr.index[w.r],
                                     pure.name, pr.index_at[w.p].value.position(), pr.index[w.p],
                                     *difference.first));
            }
            if (alone) {
                relay.say_held(D, i);
                if (pr.fails_at == i || rr.fails_at == i || dr.fails_at == i) return fail();
            }
            if (!write_case(out, pr, rr, dr, w)) status = 1;
        }
    }
    // What the tables said after their last row: that more rows follow in a
    // result table says nothing more where more records follow in datos.txt.
    if (rows > 0) {
        bool older_count = relay.holds(D, rows, About::more_rows);
        for (std::size_t t : {P, R, D}) {
            const Rows& last = *relay.rows_at(t, rows - 1);
            relay.say_held(t, rows, older_count && t != D ? About::more_rows : About::anything);
            if (last.fails_at == rows) return fail();
        }
    }
    relay.stop();
    if (!commit(out, program)) return 1;
    return args.strict && warnings_given() > 0 ? 1 : status;
}

int main(int argc, char** argv) { return guarded(program, run, argc, argv); }
