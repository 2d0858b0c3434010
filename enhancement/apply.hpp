// The template rules, once: a template applied at a cursor, its stored fields to a sink; a record
// whole in the region the cursor has indexed is checked and taken from there, else field by field.
#pragma once

#include "cursor.hpp"
#include "formats.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace enh {

enum class Outcome : std::uint8_t {
    end,       // input ended before the first field was taken
    complete,  // every field was taken
    cut_short, // input ended after the first field was taken, before the last
    mismatch,  // stopped in front of a text that fits no field
};

struct Applied {
    Outcome outcome = Outcome::end;
    std::size_t taken = 0;    // fields taken
    std::int64_t start = -1;  // the offset of the first
    bool inside_line = false; // the first begins on the line where the field before it ended
    Op expected = Op::blank;  // mismatch: the field that found no fit
    Mismatch mismatch;        // and what it found there; set with a mismatch alone
};

inline constexpr std::size_t discarded = std::numeric_limits<std::size_t>::max();

// The one place where a field goes to the sink, both ways.
template <class Sink>
[[gnu::always_inline]] inline void take(Sink& sink, Op op, std::size_t& reals,
                                        std::size_t& integers, Cursor& c, const Field& f) {
    if (op == Op::real)
        sink.real(reals++, c, f);
    else if (op == Op::integer)
        sink.integer(integers++, {integer_of(c, f), true}, c, f);
    else if (op == Op::index)
        sink.integer(integers++, index_of(c, f), c, f);
    else if (op == Op::skip_integer && f.goes_on)
        sink.integer(discarded, {0, true}, c, f);
}

// a, stopped after taken fields: at the end of input (n), or at a text that expected does not fit.
inline Applied stopped(Cursor& c, Applied a, Next n, Op expected, std::size_t taken) {
    a.taken = taken;
    a.outcome = taken == 0 ? Outcome::end : Outcome::cut_short;
    if (n == Next::ended) return a;
    a.outcome = Outcome::mismatch;
    a.expected = expected;
    a.mismatch = mismatch_at(c);
    return a;
}

// Whether the next record lies whole in the region, each integer's text whole as the rules take it.
[[gnu::always_inline]] inline bool check_whole(const Cursor& c, const Template& t) {
    const Region& g = c.region;
    if (t.line || !g.base || g.picked || g.tokens - c.token < t.fields) return false;
    if (!t.integer_takes) return true;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < t.take_count; ++i) {
        Op op = t.takes[i].op;
        if (op == Op::real) continue;
        const Field f = whole_field(c, t.takes[i].field);
        // An index takes any real that begins as an integer.
        if (!is_digit(f.first[is_sign(f.first[0])])) return false;
        // An integer going on as a real's gives the rest to the next field, shifting the record.
        if (op != Op::index && goes_on_as_real(integer_end(f), f.last)) return false;
    }
    return true;
}

// Either way a sink sees the same calls: begin, with the first field, before anything of the record
// is taken (inside: it begins on the line where the field before it ended); real k for stored real
// k (from 0), integer k likewise, or k discarded for an integer not stored going on as a real's.
template <class Sink>
concept Sinks = requires(Sink& s, Cursor& c, const Field& f) {
    s.begin(c, f, true);
    s.real(std::size_t{}, c, f);
    s.integer(std::size_t{}, Index{}, c, f);
};

// Applies t once at the cursor; fields not reached are not given to the sink.
template <Sinks Sink> Applied apply(Cursor& c, const Template& t, Sink& sink) {
    Applied a;
    std::size_t reals = 0, integers = 0;
    if (check_whole(c, t)) {
        const Field first = whole_field(c, 0);
        a.start = offset_of(c.in, first.first);
        a.inside_line = inside_line(c, first.first);
        sink.begin(c, first, a.inside_line);
#pragma GCC unroll 8
        for (std::size_t i = 0; i < t.take_count; ++i) {
            Op op = t.takes[i].op;
            Field f = whole_field(c, t.takes[i].field);
            if (op == Op::integer || op == Op::skip_integer) f.digits_end = integer_end(f);
            take(sink, op, reals, integers, c, f);
        }
        pass_record(c, t.fields);
    } else {
        std::size_t taken = 0;
        for (std::size_t i = 0; i < t.size; ++i) {
            Op op = t.ops[i];
            if (op == Op::blank) {
                skip_to_field(c);
                continue;
            }
            if (op == Op::line)
                leave_region(c);
            else if (!skip_to_field(c))
                return stopped(c, a, Next::ended, op, taken);
            bool inside = inside_line(c, c.in.cur);
            std::int64_t start = offset_of(c.in, c.in.cur);
            Field f;
            Kind kind = op == Op::real || op == Op::skip_real ? Kind::real
                        : op == Op::index                     ? Kind::index
                                                              : Kind::integer;
            Next n = op == Op::line ? next_line(c, f) : next_field(c, kind, f);
            if (n != Next::taken) return stopped(c, a, n, op, taken);
            if (taken++ == 0) {
                a.start = start;
                a.inside_line = inside;
                sink.begin(c, f, inside);
            }
            take(sink, op, reals, integers, c, f);
        }
    }
    a.outcome = Outcome::complete;
    a.taken = t.fields;
    return a;
}

struct Discard {
    void begin(Cursor&, const Field&, bool) {}
    void real(std::size_t, Cursor&, const Field&) {}
    void integer(std::size_t, Index, Cursor&, const Field&) {}
};

} // namespace enh
