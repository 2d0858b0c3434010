// All the tools' words to the user, with what to do where that is clear.
#pragma once

#include "apply.hpp"
#include "order.hpp"
#include "record_lines.hpp"
#include "words.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace enh {

// A warning leaves the exit status as it is, but for --strict.
enum class Severity : std::uint8_t { error, warning };
struct Said {
    Severity severity = Severity::error;
    std::string text;
};

void report(const char* program, const Said& said); // "program: text" on standard error
std::size_t warnings_given();
Said problem(std::string text);

std::string error_text(int error); // the text for an errno value; unlike strerror, thread-safe

// An input that cannot be opened in folder (the current one, absolute; empty where unknown).
Said cannot_open(const char* name, std::string_view folder, int error, const char* hint);
Said unreadable(const char* name, int error);
enum class Failing : std::uint8_t { open, write, replace, set_owner, set_permissions };
Said cannot(Failing what, std::string_view name, std::string_view why); // "cannot open 'name': why"
// Why an output's link is not followed: it, or the link it leads to (link, where not itself), is
// another user's in a folder that everyone may write.
std::string link_not_followed(std::string_view link);
Said cannot_print(int error);
Said memory_ran_out();
Said arguments_ignored(const char* program, std::string_view quoted); // quoted: 'a', 'b'

// That each line of name holds numbers numbers, which cannot make records of width.
Said width_differs(const char* name, const LineShape& shape, std::int64_t width);
// That a record or row of width fields begins inside a line, at the line at fault or the record;
// or, for records, that the lines tell another width.
Said begins_inside(const char* name, const RecordLines& lines, std::string_view unit,
                   std::int64_t width);

// What enhance says of N.txt.
std::string count_hint(const Variant& v, bool first = false); // "run tally9 to count..."
Said no_count(const Variant& v);
Said count_mismatch(const Variant& v, const Applied& a);
Said count_too_large();
Said count_negative(const Variant& v, Position at, long long n);
Said count_as_real(const Variant& v, Position at, long long n);

// What enhance says of the tables.
Said header_holds_numbers(const char* name, Position at);
Said index_not_whole(const char* name, Position at);
// A table ended after read of its rows rows (records where records); cut_short: inside a record.
Said ended_after(const Variant& v, const char* name, std::int64_t read, std::int64_t rows,
                 bool records, bool cut_short);
// A mismatch stops a result table (rows) or datos.txt; after_header: at the row after the header.
Said stops_table(const char* name, const Applied& a, bool rows, bool after_header);
Said prints_as_zero(Position at, std::size_t column, double value);
// The first of rows pure values of 0, at row row, the last at row last.
Said pure_zero(const char* name, Position at, std::int64_t row, std::int64_t rows,
               std::int64_t last);
// A row written as nan at a text that is no number, the rows after it read from the next line.
Said spoils(const char* name, const Applied& a);
Said spoiled_rows(const char* name, std::int64_t rows);
Said more_records(const Variant& v, Position at, std::int64_t rows);
// Where two tables' indexes part; reordered: a table holds its rows in another order.
Said index_differs(const char* result, Position result_at, long long result_index, const char* pure,
                   Position pure_at, long long pure_index, wide difference, bool reordered);
// What o's verdict tells; more_rows: the files hold rows past the N-th, whose cases none counts.
Said disorder(const char* name, const Order& o, std::int64_t rows, bool more_rows);
Said more_rows(const char* name, Position at, std::int64_t rows);
Said reading_stopped(const char* name, std::string_view unit, std::int64_t row,
                     std::string_view why);

// What tally says.
Said no_numbers();
Said numbers_left_over(std::int64_t fields, std::int64_t width, std::int64_t count,
                       bool row_numbers); // the lines hold a column of row numbers besides records
Said row_numbers(std::int64_t width);
Said too_many_records();

std::string enhance_help(const Variant& v);
std::string tally_help(const Variant& v);

} // namespace enh
