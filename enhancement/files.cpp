/*
 * Replaces an output file only once its new contents are complete, and supplies the error messages
 * and option handling around that. create_output opens a temporary file and sizes the buffer, so
 * it must succeed before any write call. The write functions append to that buffer and return no
 * status; the first failure stays in out.error until commit, which closes the file and either
 * renames it over the target or deletes it.
 */
#include "files.hpp"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>

namespace enh {

namespace fs = std::filesystem;

static constexpr std::size_t output_block = std::size_t{1} << 16;
// Room for a row of three fixed-point doubles, the longest of which has 309
// integer digits.
static constexpr std::size_t row_room = 1024;

void report(const char* program, std::string_view what) {
    std::string line = program;
    line += ": ";
    line += what;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

static std::string quoted(const char* name, const char* why) {
    return std::string("'") + name + "': " + why;
}

std::string located(const char* name, const Applied& a) {
    return std::string(name) + ":" + std::to_string(a.line) + ":" + std::to_string(a.column) +
           ": " + describe(a);
}

// Takes the error number as a parameter, so a caller can save errno before other calls overwrite
// it.
std::string unreadable(const char* name, int error) {
    return std::string(name) + ": cannot read: " + std::strerror(error);
}

// Returns null after reporting the failure; otherwise the caller owns the stream.
std::FILE* open_input(const char* program, const char* name) {
    std::FILE* f = std::fopen(name, "rb");
    if (!f) report(program, "cannot open " + quoted(name, std::strerror(errno)));
    return f;
}

// Returns 0 when an option was answered and the program can stop, or -1 to carry on. The first
// match at any position wins.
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

bool create_output(Output& out, const char* program, const char* name) {
    out.name = name;
    std::random_device seed;
    std::mt19937 random(seed());
    // "x": never opens a file that already exists, a link included.
    for (int attempt = 0; attempt < 100 && !out.file; ++attempt) {
        out.temp = "." + out.name + "." + std::to_string(random() % 1000000) + ".tmp";
        out.file = std::fopen(out.temp.c_str(), "wbx");
        // Only a name collision is worth another random number; any other error would recur.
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

// After an error the buffered bytes are dropped but used still returns to 0, so later writes stay
// within the buffer.
static void flush(Output& out) {
    if (out.used != 0 && out.error == 0 &&
        std::fwrite(out.buffer.data(), 1, out.used, out.file) != out.used)
        out.error = errno ? errno : EIO;
    out.used = 0;
}

// Flushing only above output_block leaves at least row_room bytes free at the returned pointer,
// which is why the number writers need no bounds checks.
static char* room(Output& out) {
    if (out.used > output_block) flush(out);
    return out.buffer.data() + out.used;
}

void write(Output& out, std::string_view text) {
    while (!text.empty()) {
        char* p = room(out);
        // At least row_room bytes are free here, so each pass makes progress and text longer than
        // the buffer goes out in pieces.
        std::size_t n = std::min(text.size(), out.buffer.size() - out.used);
        std::memcpy(p, text.data(), n);
        out.used += n;
        text.remove_prefix(n);
    }
}

char* format_fixed(char* first, double value) {
    // Below 1e13 the value in millionths, m * 2^e * 10^6 = m * 5^6 * 2^(e+6), is
    // an exact 128-bit product, rounded here to an integer half to even as
    // printf rounds; larger values, infinities and NaN go the long way.
    if (!(std::fabs(value) < 1e13)) {
        return std::to_chars(first, first + 330, value, std::chars_format::fixed, 6).ptr;
    }
    __extension__ using u128 = unsigned __int128;
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int biased = static_cast<int>((bits >> 52) & 0x7ff);
    int shift = biased == 0 ? 1074 - 6 : 1075 - 6 - biased; // 3 or more below 1e13
    if (biased != 0) mantissa |= std::uint64_t{1} << 52;
    std::uint64_t millionths = 0;
    // The product is below 2^67, so from a shift of 68 on it is less than half a millionth and
    // rounds to 0.
    if (shift < 68) {
        u128 product = static_cast<u128>(mantissa) * 15625;
        u128 rest = product & ((u128{1} << shift) - 1), half = u128{1} << (shift - 1);
        millionths = static_cast<std::uint64_t>(product >> shift);
        // A tie moves only an odd result: 0.0078125 is 7812.5 millionths and stays at 7812, giving
        // 0.007812.
        millionths += rest > half || (rest == half && (millionths & 1));
    }
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324"
                                    "25262728293031323334353637383940414243444546474849"
                                    "50515253545556575859606162636465666768697071727374"
                                    "75767778798081828384858687888990919293949596979899";
    char* p = first;
    // Testing the sign bit keeps the minus on negative zero and on negatives that round to zero.
    if (bits >> 63) *p++ = '-';
    std::uint64_t whole = millionths / 1000000;
    if (whole < 10)
        *p++ = static_cast<char>('0' + whole);
    else
        p = std::to_chars(p, p + 20, whole).ptr;
    *p++ = '.';
    // Two digits at a time with leading zeros kept: 7812 gives 00, 78, 12.
    auto fraction = static_cast<std::uint32_t>(millionths % 1000000);
    std::memcpy(p, pairs + 2 * (fraction / 10000), 2);
    std::memcpy(p + 2, pairs + 2 * (fraction / 100 % 100), 2);
    std::memcpy(p + 4, pairs + 2 * (fraction % 100), 2);
    return p + 6;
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
    // Closing can reveal a write error too, so it is checked before the old file is replaced.
    if (std::fclose(out.file) != 0 && out.error == 0) out.error = errno ? errno : EIO;
    out.file = nullptr;
    std::error_code ec;
    if (out.error != 0) {
        report(program, "cannot write " + quoted(out.name.c_str(), std::strerror(out.error)));
    } else {
        fs::file_status old = fs::status(out.name, ec);
        // The mode is copied before the rename, so the new file never appears under the final name
        // with other permissions. A failure here is ignored, as rename overwrites ec.
        if (fs::exists(old)) fs::permissions(out.temp, old.permissions(), ec);
        fs::rename(out.temp, out.name, ec);
        if (!ec) return true;
        report(program, "cannot replace " + quoted(out.name.c_str(), ec.message().c_str()));
    }
    fs::remove(out.temp, ec);
    return false;
}

} // namespace enh
