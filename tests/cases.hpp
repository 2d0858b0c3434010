// The workflows that the end-to-end tests run, and what the tables hold.
#pragma once

#include "folder.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline const std::string header = "rcore\tfcoat\tAbsorption_enhancement\n";

// As "%lf" of the C library writes it; a NaN as the GNU C library writes it,
// with its sign.
inline std::string lf(double x) {
    if (std::isnan(x)) return std::signbit(x) ? "-nan" : "nan";
    char text[400];
    std::snprintf(text, sizeof text, "%lf", x);
    return text;
}

// Three cases of width 9 whose enhancements are 1.25, 1.5 and 2.
inline void three_cases(const Folder& f) {
    f.write("N.txt", "3\n");
    f.write("datos.txt", "1 2 0.05 4 5 6 0.3 8 9\n"
                         "1 2 0.06 4 5 6 0.4 8 9\n"
                         "1 2 0.07 4 5 6 0.5 8 9\n");
    f.write("z_Output.txt", "1\t0\t0\t2.5\t0\t0\n2\t0\t0\t3.0\t0\t0\n3\t0\t0\t4.0\t0\t0\n");
    f.write("z_Output_pure.txt", "1\t0\t0\t2.0\t0\t0\n2\t0\t0\t2.0\t0\t0\n3\t0\t0\t2.0\t0\t0\n");
}

// A workflow of n cases: N.txt and the three tables, from their texts.
inline void write_workflow(const Folder& f, int n, const std::string& params,
                           const std::string& results, const std::string& pure) {
    f.write("N.txt", std::to_string(n) + "\n");
    f.write("datos.txt", params);
    f.write("z_Output.txt", results);
    f.write("z_Output_pure.txt", pure);
}

// A run on one core reads the tables on one thread, and must say and write
// what a run on all of them does.
inline std::vector<std::string> one_core_and_all() {
#ifdef __linux__
    if (std::system("taskset -c 0 true >/dev/null 2>&1") == 0) return {"", "taskset -c 0"};
#endif
    return {""};
}

inline const std::string three_rows = header + "0.050000\t0.300000\t1.250000\n"
                                               "0.060000\t0.400000\t1.500000\n"
                                               "0.070000\t0.500000\t2.000000\n";
