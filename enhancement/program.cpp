#include "program.hpp"

#include <cerrno>
#include <cstring>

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

std::string located(const char* name, const Applied& a) { return at(name, a.at, describe(a)); }

std::string unreadable(const char* name, int error) {
    return std::string(name) + ": cannot read: " + std::strerror(error);
}

std::FILE* open_input(const char* program, const char* name) {
    std::FILE* f = std::fopen(name, "rb");
    if (!f) report(program, std::string("cannot open '") + name + "': " + std::strerror(errno));
    return f;
}

int handle_arguments(int argc, char** argv, const char* program, std::string_view help) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help") {
            std::fwrite(help.data(), 1, help.size(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s %s\n", program, ENH_VERSION);
            return 0;
        }
    }
    return -1;
}

} // namespace enh
