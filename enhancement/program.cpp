#include "program.hpp"

#include <cerrno>
#include <cstring>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace enh {

void report(const char* program, std::string_view what) {
    std::string line = program;
    line += ": ";
    line += what;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string at(const char* name, Position p, std::string_view what) {
    std::string text =
        std::string(name) + ":" + std::to_string(p.line) + ":" + std::to_string(p.column) + ": ";
    text += what;
    return text;
}

std::string warning_at(const char* name, Position p, std::string_view what) {
    return at(name, p, std::string("warning: ") + std::string(what));
}

std::string warning(const char* name, std::string_view what) {
    return std::string(name) + ": warning: " + std::string(what);
}

std::string begins_inside(const char* name, const RecordLines& lines, std::string_view unit,
                          std::int64_t width) {
    std::string inside = std::string(unit) + " " + std::to_string(lines.record + 1) +
                         " begins inside line " + std::to_string(lines.at.line);
    const LineFields& line = lines.line;
    if (line.at.line == 0)
        return warning_at(name, lines.at, inside + ": a field is missing or extra before it");
    return warning_at(name, line.at,
                      "line " + std::to_string(line.at.line) + " holds " +
                          std::to_string(line.fields) + " numbers, the lines before it " +
                          std::to_string(width) + ": a number is probably " +
                          (line.fields < width ? "missing" : "extra") + " there, so " + inside);
}

// A word or a '#' where a table's first number belongs is most likely a line
// of column names, as numpy's savetxt writes them with a header; "inf" and
// "nan" are numbers to the C library, not names.
static bool likely_column_names(const Applied& a) {
    if (a.at.line != 1 || a.at.column != 1 || a.found_size == 0) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (a.found[0] == '#') return true;
    if (!letter(a.found[0])) return false;
    std::string lower;
    for (std::size_t i = 0; i < a.found_size && i < 3; ++i)
        lower += static_cast<char>(a.found[i] | 0x20);
    return lower != "inf" && lower != "nan";
}

std::string located(const char* name, const Applied& a) {
    std::string text = at(name, a.at, describe(a));
    if (likely_column_names(a)) text += ": if line 1 holds column names, delete that line";
    return text;
}

// The GNU strerror_r returns its text, the POSIX one fills the buffer.
[[maybe_unused]] static const char* strerror_text(const char* text, const char*) { return text; }
[[maybe_unused]] static const char* strerror_text(int failed, const char* buffer) {
    return failed == 0 ? buffer : "Unknown error";
}

std::string error_text(int error) {
    char buffer[256] = "";
#ifdef _WIN32
    if (strerror_s(buffer, sizeof buffer, error) != 0) return "Unknown error";
    return buffer;
#else
    return strerror_text(strerror_r(error, buffer, sizeof buffer), buffer);
#endif
}

std::string unreadable(const char* name, int error) {
    return std::string(name) + ": cannot read: " + error_text(error);
}

std::FILE* open_input(const char* program, const char* name, const char* hint) {
    errno = 0;
    std::FILE* f = std::fopen(name, "rb");
    int error = f || errno == 0 ? 0 : errno;
#ifndef _WIN32 // where a folder does not open as a file
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        f = nullptr;
        error = EISDIR;
    }
#endif
    if (!f) {
        std::string what =
            std::string("cannot open '") + name + "': " + error_text(error ? error : EIO);
        if (hint) what = what + " (" + hint + ")";
        report(program, what);
    }
    return f;
}

unsigned usable_cores() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

// Writes text to standard output: 0, or 1 with a message where it could not
// be written (a full disk, a closed pipe).
static int print(const char* program, std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return 0;
    report(program, "cannot write to standard output: " + error_text(errno ? errno : EIO));
    return 1;
}

int handle_arguments(int argc, char** argv, const char* program, std::string_view help) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return print(program, help);
        if (arg == "--version")
            return print(program, std::string(program) + " " + ENH_VERSION + "\n");
    }
    if (argc > 1) {
        std::string names;
        for (int i = 1; i < argc; ++i) names += std::string(i > 1 ? ", '" : "'") + argv[i] + "'";
        report(program, "warning: arguments are ignored (" + names +
                            "): the tools read fixed file names in the current folder; see '" +
                            program + " --help'");
    }
    return -1;
}

} // namespace enh
