// Micro-benchmarks of the reader's fields and of the fixed-point output.
#include "apply.hpp"
#include "values.hpp"
#include "fixed.hpp"
#include "formats.hpp"
#include "numbers.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Tokens as the tables hold them: "%.6g" and "%.10e".
std::vector<std::string> tokens(const char* format) {
    // The seed is fixed, so each run of the benchmark reads the same 4096 tokens and timings can
    // be compared between builds.
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> unit(0.0, 10.0);
    std::vector<std::string> list;
    for (int i = 0; i < 4096; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, format, unit(random));
        list.emplace_back(text);
    }
    return list;
}

// Reads the tokens of format in turn with read.
template <class Read> void each_token(benchmark::State& state, const char* format, Read read) {
    // The list is filled before the timed loop, so printing the tokens does not count.
    auto list = tokens(format);
    std::size_t i = 0;
    for (auto _ : state) {
        // The index wraps round the list, so a run may take more steps than there are tokens.
        const std::string& t = list[i++ % list.size()];
        benchmark::DoNotOptimize(read(t.data(), t.data() + t.size()));
    }
}

void scan_real(benchmark::State& state, const char* format) {
    each_token(state, format, [](const char* a, const char* b) { return enh::scan_real(a, b); });
}

void real_value(benchmark::State& state, const char* format) {
    each_token(state, format, [](const char* a, const char* b) { return enh::real_value(a, b); });
}

void scan_integer(benchmark::State& state) {
    std::vector<std::string> list;
    // The values run from 0 to 4095 * 7919 = 32428305, so the tokens are one to eight digits long.
    for (int i = 0; i < 4096; ++i) list.push_back(std::to_string(i * 7919));
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& t = list[i++ % list.size()];
        benchmark::DoNotOptimize(enh::scan_integer(t.data(), t.data() + t.size()));
    }
}

void format_fixed(benchmark::State& state) {
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> unit(0.0, 3.0);
    std::vector<double> values(4096);
    for (double& x : values) x = unit(random);
    char text[400];
    std::size_t i = 0;
    // DoNotOptimize takes the result, so that the compiler cannot drop the call as unused.
    for (auto _ : state) benchmark::DoNotOptimize(enh::format_fixed(text, values[i++ % 4096]));
}

// A parameter record of width 9, applied to a text of many in memory.
void apply_record(benchmark::State& state, bool regions) {
    // The 4096 tokens make 455 lines of nine and one number left over, since 455 * 9 = 4095. The
    // text therefore ends inside a record.
    auto list = tokens("%.6g");
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) text += list[i] + (i % 9 == 8 ? "\n" : "\t");
    const enh::Template& t = enh::variant(9).parameter_template;
    auto finding = regions ? enh::Finding::listed : enh::Finding::scanned;
    enh::Cursor s = enh::memory_cursor(text, finding);
    double v[2];
    for (auto _ : state) {
        // An outcome other than complete means that the text is used up. The cursor is then made
        // anew with the clock stopped, so that only the application that met the end is timed, not
        // the setup for the next pass.
        if (enh::apply(s, t, v).outcome != enh::Outcome::complete) {
            state.PauseTiming();
            s = enh::memory_cursor(text, finding);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(v);
    }
}

} // namespace

BENCHMARK_CAPTURE(scan_real, g6, "%.6g");
BENCHMARK_CAPTURE(scan_real, e10, "%.10e");
BENCHMARK_CAPTURE(real_value, g6, "%.6g");
BENCHMARK_CAPTURE(real_value, e10, "%.10e");
BENCHMARK(scan_integer);
BENCHMARK(format_fixed);
BENCHMARK_CAPTURE(apply_record, by_region, true);
BENCHMARK_CAPTURE(apply_record, field_by_field, false);
BENCHMARK_MAIN();
