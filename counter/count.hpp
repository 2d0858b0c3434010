// Counting a parameter table's reals as tally reads it: whole regions at a time by their masks, a
// large file's two halves at once.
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

// Applies t, discarded reals and blanks, until the end of input or a mismatch, counting the reals
// read. c finds fields on their own (Finding::scanned): whole regions are counted by their masks.
Counted count_reals(Cursor& c, const Template& t);

// count_reals over file, open at its start, at path. Given two cores, a regular file of halves_from
// bytes or more has its halves, split after a line feed, counted at once and summed where both read
// as one record to a line, with nothing to say and no record across the split; else from its start.
Counted count_reals_in_file(std::FILE* file, const char* path, const Template& t,
                            std::int64_t halves_from);

} // namespace enh
