#include "output.hpp"

#include "fixed.hpp"
#include "program.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <random>

namespace enh {

namespace fs = std::filesystem;

static constexpr std::size_t output_block = std::size_t{1} << 16;
// Room for a row of three fixed-point doubles, the longest of which has 309
// integer digits.
static constexpr std::size_t row_room = 1024;

static std::string quoted(const char* name, const char* why) {
    return std::string("'") + name + "': " + why;
}

bool create_output(Output& out, const char* program, const char* name) {
    out.name = name;
    std::random_device seed;
    std::mt19937 random(seed());
    // "x": never opens a file that already exists, a link included.
    for (int attempt = 0; attempt < 100 && !out.file; ++attempt) {
        out.temp = "." + out.name + "." + std::to_string(random() % 1000000) + ".tmp";
        out.file = std::fopen(out.temp.c_str(), "wbx");
        if (!out.file && errno != EEXIST) break;
    }
    if (!out.file) {
        report(program, "cannot write " + quoted(name, std::strerror(errno)));
        return false;
    }
    out.buffer.resize(output_block + row_room);
    out.used = 0;
    return true;
}

static void flush(Output& out) {
    if (out.used != 0 && out.error == 0 &&
        std::fwrite(out.buffer.data(), 1, out.used, out.file) != out.used)
        out.error = errno ? errno : EIO;
    out.used = 0;
}

static char* room(Output& out) {
    if (out.used > output_block) flush(out);
    return out.buffer.data() + out.used;
}

void write(Output& out, std::string_view text) {
    while (!text.empty()) {
        char* p = room(out);
        std::size_t n = std::min(text.size(), out.buffer.size() - out.used);
        std::memcpy(p, text.data(), n);
        out.used += n;
        text.remove_prefix(n);
    }
}

void write_fixed(Output& out, double value) {
    char* end = format_fixed(room(out), value);
    out.used = static_cast<std::size_t>(end - out.buffer.data());
}

void write_integer(Output& out, long long value) {
    char* p = room(out);
    auto [end, ec] = std::to_chars(p, out.buffer.data() + out.buffer.size(), value);
    (void)ec;
    out.used = static_cast<std::size_t>(end - out.buffer.data());
}

bool commit(Output& out, const char* program) {
    flush(out);
    if (std::fflush(out.file) != 0 && out.error == 0) out.error = errno ? errno : EIO;
    if (std::fclose(out.file) != 0 && out.error == 0) out.error = errno ? errno : EIO;
    out.file = nullptr;
    std::error_code ec;
    if (out.error != 0) {
        report(program, "cannot write " + quoted(out.name.c_str(), std::strerror(out.error)));
    } else {
        fs::file_status old = fs::status(out.name, ec);
        if (fs::exists(old)) fs::permissions(out.temp, old.permissions(), ec);
        fs::rename(out.temp, out.name, ec);
        if (!ec) return true;
        report(program, "cannot replace " + quoted(out.name.c_str(), ec.message().c_str()));
    }
    fs::remove(out.temp, ec);
    return false;
}

} // namespace enh
