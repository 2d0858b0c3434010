#include "program.hpp"

#include "messages.hpp"

#include <cerrno>
#include <csignal>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace enh {

// The current folder, absolute, for a user who ran a tool in another than meant; empty if unknown.
static std::string current_folder() {
    try {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::current_path(ec);
        return ec ? std::string() : folder.string();
    } catch (const std::exception&) { // a name the narrow encoding cannot hold
        return {};
    }
}

std::FILE* open_input(const char* program, const char* name, const char* hint) {
    errno = 0;
    std::FILE* f = std::fopen(name, "rb");
    int error = errno;
#ifndef _WIN32 // where a folder opens as a file
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        f = nullptr;
        error = EISDIR;
    }
#endif
    if (!f) report(program, cannot_open(name, current_folder(), error ? error : EIO, hint));
    // Read by blocks into the input's own buffer: a stdio buffer would only split each read in two.
    if (f) std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

unsigned usable_cores() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

// Prints text: 0, or 1 with a message where it could not be written (a full disk, a closed pipe).
static int print(const char* program, std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return 0;
    report(program, cannot_print(errno ? errno : EIO));
    return 1;
}

Arguments take_arguments(int argc, char** argv, const char* program, std::string_view help) {
    Arguments args;
    std::string names; // the ignored, said only where the program runs on
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return {print(program, help), false};
        if (arg == "--version")
            return {print(program, std::string(program) + " " + ENH_VERSION + "\n"), false};
        if (arg == "--strict")
            args.strict = true;
        else
            names += std::string(names.empty() ? "'" : ", '") + argv[i] + "'";
    }
    if (!names.empty()) report(program, arguments_ignored(program, names));
    return args;
}

int guarded(const char* program, int (*run)(int, char**), int argc, char** argv) {
#ifndef _WIN32
    // A write to a closed pipe or past a file size limit fails and is reported, not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        report(program, memory_ran_out());
        return 1;
    } catch (const std::exception& e) {
        report(program, problem(e.what()));
        return 1;
    }
}

} // namespace enh
