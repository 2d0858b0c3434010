// Counting the reals of a parameter table, as tally reads it: whole regions
// at a time by their masks, a large file's two halves at once, and whether
// its lines hold a column of row numbers.
#pragma once

#include "apply.hpp"
#include "cursor.hpp"
#include "record_lines.hpp"

#include <cstdint>
#include <cstdio>

namespace enh {

struct Counted {
    std::int64_t fields = 0;     // reals read
    Applied applied;             // how reading ended: Outcome::end or Outcome::mismatch
    RecordLines lines;           // of records of the counting template's width
    std::int64_t last_line = -1; // the last real read by region that began a line
    int error = 0;               // errno of a failed read
    bool halves = false;         // counted in two halves at once
};

// Applies t, a template of discarded reals and blanks, until it reports end
// of input or a mismatch, and counts the reals it reads: it completes
// ceil(fields / width) times. c finds its fields on their own
// (Finding::scanned): count_reals counts whole regions by their masks itself.
Counted count_reals(Cursor& c, const Template& t);

// count_reals over file, open at its start, whose path is path. Where it is a
// regular file of halves_from bytes or more and two cores may be used, its
// two halves, split after a line feed, are counted at once, and their counts
// added where both read as a table of one record to a line does, with nothing
// to say and no record across the split; else it is counted from its start.
Counted count_reals_in_file(std::FILE* file, const char* path, const Template& t,
                            std::int64_t halves_from);

// Whether every line of file, read again from its start, that holds a number
// holds width + 1 of them, the first counting the lines up by one from 0 or
// 1: a column of row numbers, as pandas writes it, before records of width.
bool numbered_lines(std::FILE* file, std::int64_t width);

} // namespace enh
