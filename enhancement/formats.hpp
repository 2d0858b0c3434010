// The files of the system, their templates, and the settings of each record
// width.
#pragma once

#include "templates.hpp"

#include <string_view>

namespace enh {

inline constexpr const char* parameter_file = "datos.txt";
inline constexpr const char* count_file = "N.txt";
inline constexpr const char* table_file = "zz_abs_enh.txt";
inline constexpr std::string_view table_header = "rcore\tfcoat\tAbsorption_enhancement";

// Text mode on Windows writes each line feed as CR LF.
#ifdef _WIN32
inline constexpr std::string_view line_end = "\r\n";
#else
inline constexpr std::string_view line_end = "\n";
#endif

inline constexpr Template count_template = compile("%d\n");
inline constexpr Template header_template = compile("%[^\n] ");
inline constexpr Template row_template = compile("%*d\t%*lf\t%*lf\t%lf\t%*lf\t%*lf\n");

struct Variant {
    int width;                // reals in a record of the parameter table
    const char* enhance_name; // the builder's program name
    const char* tally_name;   // the counter's program name
    const char* result_file;
    const char* pure_file;
    int header_lines;            // at the top of each result table
    Template parameter_template; // stores rcore, then fcoat
    Template counting_template;
};

constexpr Variant variant(int width) {
    if (width == 9)
        return {9,
                "enhance9",
                "tally9",
                "z_Output.txt",
                "z_Output_pure.txt",
                0,
                compile("%*lf\t%*lf\t%lf\t%*lf\t%*lf\t%*lf\t%lf\t%*lf\t%*lf\n"),
                compile("%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\n")};
    if (width == 10)
        return {10,
                "enhance10",
                "tally10",
                "z_Output_units.txt",
                "z_Output_pure_units.txt",
                1,
                compile("%*lf\t%*lf\t%lf\t%*lf\t%*lf\t%*lf\t%*lf\t%lf\t%*lf\t%*lf\n"),
                compile("%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\t%*lf\n")};
    throw "the record width is 9 or 10";
}

// Two reals stored of datos.txt, rcore then fcoat; none when counting.
constexpr bool consistent(const Variant& v) {
    const Template &p = v.parameter_template, &c = v.counting_template;
    return field_count(p) == v.width && p.reals == 2 && p.integers == 0 &&
           field_count(c) == v.width && c.take_count == 0;
}

static_assert(consistent(variant(9)) && consistent(variant(10)));
static_assert(field_count(row_template) == 6 && row_template.reals == 1 &&
              field_of_stored_real(row_template, 0) == 4);
static_assert(count_template.integers == 1 && count_template.reals == 0);

} // namespace enh
