#include "count.hpp"

#include "handoff.hpp"
#include "program.hpp"

#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace enh {

// Tells of each record that begins in the region, indexed without a list, whether it begins a line,
// and notes the number of the region's last real that begins a line, if any.
static void find_record_starts(Cursor& c, const Region& g, std::int64_t width, Counted& n) {
    std::int64_t next = (width - n.fields % width) % width; // reals before the next record
    std::int64_t record = (n.fields + next) / width;
    for (std::size_t b = 0; b < g.block_count; ++b) {
        std::uint64_t m = g.start_mask[b];
        std::int64_t count = count_ones(m);
        for (; next < count; next += width, ++record) {
            std::uint64_t bits = m;
            for (std::int64_t j = 0; j < next; ++j) bits &= bits - 1;
            const char* start = g.base + 64 * b + std::countr_zero(bits);
            bool inside = inside_line(c, start);
            n.lines.begin(c.in, record, offset_of(c.in, start), inside,
                          n.lines.locates(record, inside) ? locate(c, start) : Position{});
            if (!n.lines.looking()) return;
        }
        next -= count;
    }
    for (std::size_t b = g.block_count; b-- > 0;) {
        if (g.line_mask[b] == 0) continue;
        std::uint64_t below = (std::bit_floor(g.line_mask[b]) - 1) & g.start_mask[b];
        std::int64_t real = count_ones(below);
        while (b-- > 0) real += count_ones(g.start_mask[b]);
        n.last_line = n.fields + real;
        return;
    }
    if (c.line_began) n.last_line = n.fields;
}

// Whether the region's lines alone tell that no record begins inside one, as in a table of a record
// per line: each line beginning in it begins a record, each record a line, and at most width reals
// follow its last line start. Where they tell, notes the starts of the last records.
static bool lines_hold_records(Cursor& c, const Region& g, std::int64_t width, Counted& n) {
    std::int64_t last = n.last_line;
    if (last < 0 || last % width != 0 || !g.lines_hold) return false;
    // Base's real begins a line where it begins a record.
    if (c.line_began ? n.fields - last != width : n.fields - last >= width) return false;
    // The lines that begin after base begin the records that do.
    const std::int64_t end = n.fields + static_cast<std::int64_t>(g.tokens);
    if (std::int64_t final = (end - 1) / width * width; final > n.fields || c.line_began)
        last = final;
    if (end - last > width) return false;
    n.last_line = last;
    // The last lines begin the last records.
    constexpr std::size_t kept = std::tuple_size_v<decltype(RecordLines::starts)>;
    std::array<const char*, kept> starts{};
    std::size_t found = last_line_starts(g, starts);
    if (found < kept && c.line_began) starts[found++] = g.base;
    for (std::size_t k = found; k-- > 0;)
        n.lines.begin(c.in, last / width - static_cast<std::int64_t>(k), offset_of(c.in, starts[k]),
                      false, Position{});
    return true;
}

namespace {

// Takes nothing, and locates a record's first field where the table's lines need it.
struct Locating : Discard {
    const RecordLines& lines;
    std::int64_t record = -1; // the record the application begins, if it begins one
    Position at{};

    void begin(Cursor& c, const Field& f, bool inside) {
        if (record >= 0 && lines.locates(record, inside)) at = locate(c, f);
    }
};

} // namespace

Counted count_reals(Cursor& c, const Template& t) {
    const std::int64_t width = field_count(t);
    Counted n;
    n.lines.start(c.in);
    // Whether the last region's lines held its records: where not, and the lines are still looked
    // at, the next region's masks are made as it is indexed.
    bool held = false;
    for (bool more = true; more && skip_to_field(c);) {
        const auto phase = static_cast<std::size_t>(n.fields % width);
        if (const Region* g = index_counted(c, static_cast<std::size_t>(width), phase,
                                            n.lines.looking() && !held)) {
            held = n.lines.looking() && lines_hold_records(c, *g, width, n);
            if (n.lines.looking() && !held) find_record_starts(c, counted_masks(c), width, n);
            n.fields += static_cast<std::int64_t>(g->tokens);
            pass_region(c);
        } else {
            Locating sink{{}, n.lines, phase == 0 ? n.fields / width : -1};
            Applied a = apply(c, phase == 0 ? t : from_field(t, phase), sink);
            if (phase == 0 && a.taken != 0)
                n.lines.begin(c.in, sink.record, a.start, a.inside_line, sink.at);
            n.fields += static_cast<std::int64_t>(a.taken);
            // A record cut short by the end of input ends the reading as the end of input does.
            if (a.outcome == Outcome::mismatch) n.applied = a;
            more = a.outcome == Outcome::complete;
        }
        if (n.lines.to_seek()) n.lines.find_line(c, width);
    }
    n.error = c.in.error;
    return n;
}

#ifndef _WIN32
// Counts file's two halves at once into n: true where n is its count or says why it could not be
// read; false, with file back at its start, where halves cannot be counted or might differ.
static bool count_halves(std::FILE* file, const char* path, const Template& t,
                         std::int64_t halves_from, Counted& n) {
    struct stat first, again;
    if (usable_cores() < 2 || fstat(fileno(file), &first) != 0 || !S_ISREG(first.st_mode) ||
        first.st_size < halves_from)
        return false;
    // The second half begins a line: after the first line feed from the middle of the same file.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> second(std::fopen(path, "rb"), std::fclose);
    if (!second || fstat(fileno(second.get()), &again) != 0 || again.st_dev != first.st_dev ||
        again.st_ino != first.st_ino)
        return false;
    std::setvbuf(second.get(), nullptr, _IONBF, 0);
    const std::int64_t middle = first.st_size / 2;
    if (std::fseek(second.get(), static_cast<long>(middle), SEEK_SET) != 0) return false;
    Cursor from_seam = file_cursor(second.get(), Finding::scanned);
    from_seam.in.started = true; // a byte order mark there is text
    skip_line(from_seam.in);
    if (from_seam.in.cur == from_seam.in.end) return false;
    const std::int64_t seam = middle + offset_of(from_seam.in, ++from_seam.in.cur);
    Producer<Counted, 1> other;
    other.start([&](Counted& later) {
        later = count_reals(from_seam, t);
        return false;
    });
    Cursor c = file_cursor(file, Finding::scanned);
    c.in.limit = seam;
    n = count_reals(c, t);
    const Counted* later = other.take(); // null where the second half's count threw
    auto clean = [](const Counted& h) {
        return h.error == 0 && h.applied.outcome == Outcome::end && h.lines.looking();
    };
    if (later && clean(n) && clean(*later) && n.fields % field_count(t) == 0) {
        n.fields += later->fields;
        n.halves = true;
        return true;
    }
    std::clearerr(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        n.error = errno ? errno : EIO;
        return true;
    }
    return false;
}
#endif

Counted count_reals_in_file(std::FILE* file, [[maybe_unused]] const char* path, const Template& t,
                            [[maybe_unused]] std::int64_t halves_from) {
#ifndef _WIN32
    if (Counted n; count_halves(file, path, t, halves_from, n)) return n;
#endif
    Cursor c = file_cursor(file, Finding::scanned);
    return count_reals(c, t);
}

} // namespace enh
