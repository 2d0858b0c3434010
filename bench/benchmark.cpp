// Times tally9 and enhance9 against the straightforward build of the same
// job, and against cat of their input files (the floor: the cost of reading
// them), on a generated workload, and checks that both builds write the same
// files.
//
//   benchmark [cases] [runs]    defaults: 1000000 cases, best of 3 runs
//   benchmark --write DIR [cases]    only writes the workload into DIR
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct Measure {
    double seconds = 1e300;
    long peak_kib = 0;
};

// Runs argv[0] in dir with the other arguments, its output and messages to
// /dev/null (a generated workload has values that the tools warn about).
static Measure run(const std::vector<const char*>& argv, const fs::path& dir) {
    const char* program = argv[0];
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(127);
        std::vector<char*> args;
        for (const char* a : argv) args.push_back(const_cast<char*>(a));
        args.push_back(nullptr);
        execv(program, args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "benchmark: %s failed\n", program);
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

// Compares in small pieces: the benchmark's own memory would show in the peak
// of the programs it starts.
static bool same_file(const fs::path& a, const fs::path& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 16), bb(1 << 16);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() ||
            !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin()))
            return false;
    }
    return !fa && !fb;
}

static void generate(const fs::path& dir, long cases) {
    std::mt19937_64 random(2026);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::FILE* datos = std::fopen((dir / "datos.txt").c_str(), "w");
    std::FILE* result = std::fopen((dir / "z_Output.txt").c_str(), "w");
    std::FILE* pure = std::fopen((dir / "z_Output_pure.txt").c_str(), "w");
    for (long i = 0; i < cases; ++i) {
        double f[9];
        for (double& x : f) x = unit(random) * 10.0;
        f[2] = 0.01 + 0.2 * unit(random); // rcore
        f[6] = unit(random);              // fcoat
        std::fprintf(datos, "%.6g\t%.6g\t%.6g\t%.6g\t%.6g\t%.6g\t%.6g\t%.6g\t%.6g\n", f[0], f[1],
                     f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
        double q = 0.1 + unit(random);
        std::fprintf(pure, "%ld\t%.10e\t%.10e\t%.10e\t%.10e\t%.10e\n", i + 1, 2 * q, q, q,
                     unit(random), unit(random));
        q *= 1 + f[6] * unit(random);
        std::fprintf(result, "%ld\t%.10e\t%.10e\t%.10e\t%.10e\t%.10e\n", i + 1, 2 * q, q, q,
                     unit(random), unit(random));
    }
    std::fclose(datos);
    std::fclose(result);
    std::fclose(pure);
}

static void row(const char* name, double megabytes, Measure tool, Measure plain, Measure floor) {
    std::printf("%-10s %9.3f %9.0f %12.1f %17.3f %9.1fx %9.3f %9.1fx\n", name, tool.seconds,
                megabytes / tool.seconds, static_cast<double>(tool.peak_kib) / 1024.0,
                plain.seconds, plain.seconds / tool.seconds, floor.seconds,
                tool.seconds / floor.seconds);
}

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--write") {
        fs::create_directories(argv[2]);
        generate(argv[2], argc > 3 ? std::atol(argv[3]) : 1000000);
        return 0;
    }
    long cases = argc > 1 ? std::atol(argv[1]) : 1000000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    fs::path dir = fs::temp_directory_path() / ("enhance-benchmark-" + std::to_string(getpid()));
    fs::create_directories(dir);
    generate(dir, cases);
    auto mb = [&](std::initializer_list<const char*> names) {
        double bytes = 0;
        for (const char* n : names) bytes += static_cast<double>(fs::file_size(dir / n));
        return bytes / 1e6;
    };

    // Each program is run in turn with the others, so that a change in the
    // machine's speed falls on all of them alike.
    Measure plain_tally, tally, cat_tally, plain_enhance, enhance, cat_enhance;
    auto keep = [](Measure& m, Measure one) {
        if (one.seconds < m.seconds) m.seconds = one.seconds;
        if (one.peak_kib > m.peak_kib) m.peak_kib = one.peak_kib;
    };
    for (int i = 0; i < runs; ++i) {
        keep(plain_tally, run({PLAIN_TALLY9}, dir));
        fs::rename(dir / "N.txt", dir / "N.txt.plain");
        keep(tally, run({TALLY9}, dir));
        keep(cat_tally, run({CAT, "datos.txt"}, dir));
        keep(plain_enhance, run({PLAIN_ENHANCE9}, dir));
        fs::rename(dir / "zz_abs_enh.txt", dir / "zz_abs_enh.txt.plain");
        keep(enhance, run({ENHANCE9}, dir));
        keep(cat_enhance,
             run({CAT, "N.txt", "datos.txt", "z_Output.txt", "z_Output_pure.txt"}, dir));
    }
    bool same_count = same_file(dir / "N.txt", dir / "N.txt.plain");
    bool same_table = same_file(dir / "zz_abs_enh.txt", dir / "zz_abs_enh.txt.plain");

    std::printf("%ld cases, best of %d runs; input: datos.txt %.1f MB, result tables %.1f MB\n\n",
                cases, runs, mb({"datos.txt"}), mb({"z_Output.txt", "z_Output_pure.txt"}));
    std::printf("%-10s %9s %9s %12s %17s %10s %9s %10s\n", "program", "wall s", "MB/s",
                "peak RSS MiB", "straightforward s", "speed-up", "cat s", "x floor");
    row("tally9", mb({"datos.txt"}), tally, plain_tally, cat_tally);
    row("enhance9", mb({"datos.txt", "z_Output.txt", "z_Output_pure.txt", "N.txt"}), enhance,
        plain_enhance, cat_enhance);
    std::printf("\nstraightforward build, peak RSS MiB: tally9 %.1f, enhance9 %.1f\n",
                static_cast<double>(plain_tally.peak_kib) / 1024.0,
                static_cast<double>(plain_enhance.peak_kib) / 1024.0);
    std::printf("same N.txt: %s; same zz_abs_enh.txt: %s\n", same_count ? "yes" : "NO",
                same_table ? "yes" : "NO");
    if (!std::getenv("BENCHMARK_KEEP"))
        fs::remove_all(dir);
    else
        std::printf("workload kept in %s\n", dir.c_str());
    return same_count && same_table ? 0 : 1;
}
