#include "output.hpp"

#include "fixed.hpp"
#include "messages.hpp"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace enh {

namespace fs = std::filesystem;

// The temporary file of the output being written, removed if a signal ends
// the program first.
static char pending[4096];
static volatile std::sig_atomic_t armed = 0;

extern "C" void remove_pending(int sig) {
    if (armed) {
#ifdef _WIN32
        _unlink(pending);
#else
        unlink(pending);
#endif
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

static constexpr int ending[] = {SIGINT, SIGTERM
#ifdef SIGHUP
                                 ,
                                 SIGHUP
#endif
};

static void arm(const std::string& temp) {
    if (temp.size() >= sizeof pending) return;
    std::memcpy(pending, temp.c_str(), temp.size() + 1);
    armed = 1;
    for (int s : ending) {
#ifdef _WIN32
        std::signal(s, remove_pending);
#else
        struct sigaction action {};
        action.sa_handler = remove_pending;
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
#endif
    }
}

// Holds back the signals that end the program while the temporary file is
// created and the handler that removes it is set; they come after.
struct HoldSignals {
#ifndef _WIN32
    sigset_t old;
    HoldSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : ending) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &old);
    }
    ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
#endif
};

// errno after a call that failed; a call that failed without setting it is an
// input or output error.
static int failure() { return errno ? errno : EIO; }

// Whether the system would let this process open the file for writing.
static int writable(const fs::path& path) {
#ifdef _WIN32
    return _access(path.string().c_str(), 2) == 0 ? 0 : errno;
#else
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
#endif
}

bool create_output(Output& out, const char* program, const char* name) {
    out.name = name;
    auto fail = [&](const std::string& why) {
        report(program, cannot_write(name, why));
        return false;
    };
    // The file that opening the name for writing would write: through
    // symbolic links, which stay as they are.
    std::error_code ec;
    fs::path target = name;
    for (int hops = 0; fs::is_symlink(fs::symlink_status(target, ec)); ++hops) {
        fs::path to = fs::read_symlink(target, ec);
        if (ec) return fail(ec.message());
        if (hops == 40) return fail(error_text(ELOOP));
        target = to.is_absolute() ? to : target.parent_path() / to;
    }
    if (fs::exists(fs::status(target, ec))) {
        if (int error = writable(target); error != 0) return fail(error_text(error));
    }
    out.target = target;
    std::random_device seed;
    std::mt19937 random(seed());
    [[maybe_unused]] HoldSignals held;
    // "x": never opens a file that already exists, a link included.
    int error = 0;
    for (int attempt = 0; attempt < 100 && !out.file; ++attempt) {
        std::string leaf = ".";
        leaf += target.filename().string();
        leaf += '.';
        leaf += std::to_string(random() % 1000000);
        leaf += ".tmp";
        fs::path temp = target.parent_path() / leaf;
        out.temp = temp.string();
        errno = 0;
        out.file = std::fopen(out.temp.c_str(), "wbx");
        if (!out.file) error = failure();
        if (!out.file && error != EEXIST) break;
    }
    if (!out.file) return fail(error_text(error));
    arm(out.temp);
    // Written a block at a time from out.buffer: a stdio buffer would only
    // split each write in two.
    std::setvbuf(out.file, nullptr, _IONBF, 0);
    out.buffer.resize(output_block + row_room);
    out.used = 0;
    return true;
}

void flush(Output& out) {
    errno = 0;
    if (out.used != 0 && out.error == 0 &&
        std::fwrite(out.buffer.data(), 1, out.used, out.file) != out.used)
        out.error = failure();
    out.used = 0;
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

void write_integer(Output& out, long long value) {
    char* p = room(out);
    auto [end, ec] = std::to_chars(p, out.buffer.data() + out.buffer.size(), value);
    (void)ec;
    out.used = static_cast<std::size_t>(end - out.buffer.data());
}

static void close(Output& out) {
    flush(out);
    errno = 0;
    if (std::fflush(out.file) != 0 && out.error == 0) out.error = failure();
    errno = 0;
    if (std::fclose(out.file) != 0 && out.error == 0) out.error = failure();
    out.file = nullptr;
}

static void remove_temp(Output& out) {
    std::error_code ec;
    fs::remove(out.temp, ec);
    armed = 0;
}

void discard(Output& out) {
    if (!out.file) return;
    close(out);
    remove_temp(out);
}

Output::~Output() { discard(*this); }

// The new file gets the old one's owner and group where this process may set
// them (as root), or its group alone where it may set that, as sed -i does;
// otherwise it is this process's.
static void keep_owner([[maybe_unused]] Output& out) {
#ifndef _WIN32
    struct stat old;
    if (stat(out.target.c_str(), &old) != 0) return;
    int fd = fileno(out.file);
    if (fchown(fd, old.st_uid, old.st_gid) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Neither may be set: the file stays this process's.
    }
#endif
}

bool commit(Output& out, const char* program) {
    keep_owner(out);
    close(out);
    std::error_code ec;
    if (out.error != 0) {
        report(program, cannot_write(out.name, error_text(out.error)));
    } else {
        fs::file_status old = fs::status(out.target, ec);
        if (fs::exists(old)) fs::permissions(out.temp, old.permissions(), ec);
        fs::rename(out.temp, out.target, ec);
        armed = 0;
        if (!ec) return true;
        report(program, cannot_replace(out.name, ec.message()));
    }
    remove_temp(out);
    return false;
}

} // namespace enh
