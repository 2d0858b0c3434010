#include "output.hpp"

#include "messages.hpp"

#include <cerrno>
#include <csignal>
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

// The new file's name while it has one, for a signal that ends the program to remove.
static char pending[4096];
static volatile std::sig_atomic_t armed = 0;

extern "C" void remove_pending(int sig) {
    if (armed) unlink(pending);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

#ifndef _WIN32
// The signals whose default is to end the program, but SIGPIPE and SIGXFSZ, which the programs
// ignore so that the write fails instead, and SIGKILL, which no handler sees. Named one by one:
// where a system's default for a signal is to ignore it (SIGINFO, or SIGIO off Linux), a handler
// would end the program.
static constexpr int ending[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGSEGV,
    SIGUSR1,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGSYS,  SIGVTALRM, SIGPROF,
#ifdef __linux__
    SIGIO,     SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#endif
};
static sigset_t ending_set;
#endif

// Off Windows only where a signal still ends the program as by default: one that the program was
// started to ignore (as nohup ignores SIGHUP), or that another handles, is left as it is.
static void catch_ending_signals() {
#ifdef _WIN32
    for (int s : {SIGINT, SIGTERM, SIGABRT}) std::signal(s, remove_pending);
#else
    sigemptyset(&ending_set);
    for (int s : ending) sigaddset(&ending_set, s);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&ending_set, s);
#endif
    struct sigaction action {};
    action.sa_handler = remove_pending;
    action.sa_mask = ending_set;
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction old {};
        if (sigismember(&ending_set, s) == 1 && sigaction(s, nullptr, &old) == 0 &&
            !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
            sigaction(s, &action, nullptr);
    }
#endif
}

// Off Windows, holds the ending signals back while the new file is named and its remover armed.
struct HoldSignals {
#ifndef _WIN32
    sigset_t old;
    HoldSignals() { pthread_sigmask(SIG_BLOCK, &ending_set, &old); }
    ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
#endif
};

static void remove_temp(Output& out) {
    if (!out.temp.empty()) unlink(out.temp.c_str());
    out.temp.clear();
    armed = 0;
}

static int failure() { return errno ? errno : EIO; } // EIO where the call that failed set no errno

// Names out.temp beside the target, a name make(name) takes (true), and arms its remover: "" or why
// not. Its 64 random bits make a name no one can guess; it fits where the target's does.
template <class Make> static std::string take_new_name(Output& out, Make make) {
    constexpr std::size_t longest_name = 255, added = 1 + 1 + 16 + 4;
    std::string leaf = out.target.filename().string().substr(0, longest_name - added);
    std::random_device seed;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        char random[17];
        std::snprintf(random, sizeof random, "%08x%08x", seed(), seed());
        out.temp = (out.target.parent_path() / ("." + leaf + "." + random + ".tmp")).string();
        errno = 0;
        error = make(out.temp) ? 0 : failure();
    }
    if (error != 0) {
        out.temp.clear();
        return error_text(error);
    }
    if (out.temp.size() < sizeof pending) {
        std::memcpy(pending, out.temp.c_str(), out.temp.size() + 1);
        armed = 1;
    }
    return {};
}

// Follows target's links as opening it would, but off Windows one in a sticky folder everyone may
// write only where it is this user's or the folder owner's. Gives why not, or "".
static std::string follow_links(fs::path& target) {
    std::error_code ec;
    for (int hops = 0;; ++hops) {
#ifdef _WIN32
        if (!fs::is_symlink(fs::symlink_status(target, ec))) return {};
#else
        struct stat link;
        if (lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return {};
#endif
        if (hops == 40) return error_text(ELOOP);
        fs::path folder = target.parent_path();
#ifndef _WIN32
        struct stat dir;
        if (stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return error_text(errno);
        if ((dir.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
            link.st_uid != geteuid() && link.st_uid != dir.st_uid)
            return link_not_followed(hops == 0 ? std::string() : target.string());
#endif
        fs::path to = fs::read_symlink(target, ec);
        if (ec) return ec.message();
        target = to.is_absolute() ? to : folder / to;
    }
}

// "" where the output may be written, else why not; off Windows, also what the new file takes.
static std::string examine(Output& out) {
#ifdef _WIN32
    std::error_code ec;
    fs::file_status status = fs::status(out.target, ec);
    if (fs::is_directory(status)) return error_text(EISDIR);
    if (fs::exists(status) && _access(out.target.string().c_str(), 2) != 0)
        return error_text(errno);
#else
    struct stat st;
    if (stat(out.target.c_str(), &st) != 0) {
        if (errno != ENOENT) return error_text(errno);
        mode_t mask = umask(0);
        umask(mask);
        out.mode = 0666 & ~mask;
        return {};
    }
    if (S_ISDIR(st.st_mode)) return error_text(EISDIR);
    out.in_place = !S_ISREG(st.st_mode);
    if (faccessat(AT_FDCWD, out.target.c_str(), W_OK, AT_EACCESS) != 0) return error_text(errno);
    out.mode = st.st_mode & 07777;
    out.uid = st.st_uid;
    out.gid = st.st_gid;
#endif
    return {};
}

static std::string create_file(Output& out) {
#ifdef _WIN32
    // "x": never opens a file that already exists.
    return take_new_name(out, [&](const std::string& name) {
        out.file = std::fopen(name.c_str(), "wbx");
        return out.file != nullptr;
    });
#else
    int fd = -1;
    if (out.in_place) {
        fd = open(out.target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return error_text(errno);
    }
#ifdef O_TMPFILE
    // Linux: a file without a name, which settle links through /proc.
    if (fd < 0 && !out.named && access("/proc/self/fd", X_OK) == 0) {
        fs::path folder = out.target.parent_path();
        fd = open(folder.empty() ? "." : folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
    }
#endif
    if (fd < 0) {
        // No unnamed files: a name no one can guess, never one that exists, never through a link.
        [[maybe_unused]] HoldSignals held;
        std::string why = take_new_name(out, [&](const std::string& name) {
            fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            return fd >= 0;
        });
        if (!why.empty()) return why;
    }
    out.file = fdopen(fd, "wb");
    if (!out.file) {
        int error = failure();
        close(fd);
        remove_temp(out);
        return error_text(error);
    }
    return {};
#endif
}

// Off Windows the new file takes the old one's owner and group as root, else its group alone where
// it may, as sed -i does; then its permissions, and a name if it has none. Gives what failed.
static Said settle([[maybe_unused]] Output& out) {
#ifndef _WIN32
    int fd = fileno(out.file);
    if (out.uid >= 0) {
        bool root = geteuid() == 0;
        auto uid = root ? static_cast<uid_t>(out.uid) : static_cast<uid_t>(-1);
        if (fchown(fd, uid, static_cast<gid_t>(out.gid)) != 0 && root)
            return cannot(Failing::set_owner, out.name, error_text(errno));
    }
    if (fchmod(fd, static_cast<mode_t>(out.mode)) != 0)
        return cannot(Failing::set_permissions, out.name, error_text(errno));
    if (!out.temp.empty()) return {};
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    std::string why = take_new_name(out, [&](const std::string& name) {
        return linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (!why.empty()) return cannot(Failing::write, out.name, why);
#endif
    return {};
}

bool create_output(Output& out, const char* program, const char* name) {
    out.name = name;
    out.target = name;
    catch_ending_signals();
    std::string why = follow_links(out.target);
    if (why.empty()) why = examine(out);
    if (why.empty()) why = create_file(out);
    if (!why.empty()) {
        report(program, cannot(Failing::write, name, why));
        return false;
    }
    // Written a block at a time from out.buffer: a stdio buffer would only split each write in two.
    std::setvbuf(out.file, nullptr, _IONBF, 0);
    out.buffer.resize(output_block + row_room);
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

static void close(Output& out) {
    flush(out);
    errno = 0;
    if (std::fclose(out.file) != 0 && out.error == 0) out.error = failure();
    out.file = nullptr;
}

void discard(Output& out) {
    if (!out.file) return;
    close(out);
    remove_temp(out);
}

Output::~Output() { discard(*this); }

bool commit(Output& out, const char* program) {
    flush(out);
    // Signals wait while a name is made and armed, until it is in place or removed.
    [[maybe_unused]] HoldSignals held;
    Said failed;
    if (out.error == 0 && !out.in_place) failed = settle(out);
    close(out);
    if (failed.text.empty() && out.error != 0)
        failed = cannot(Failing::write, out.name, error_text(out.error));
    std::error_code ec;
    if (failed.text.empty() && !out.in_place) fs::rename(out.temp, out.target, ec);
    if (ec) failed = cannot(Failing::replace, out.name, ec.message());
    if (failed.text.empty()) out.temp.clear(); // the target's name now
    remove_temp(out);
    if (!failed.text.empty()) report(program, failed);
    return failed.text.empty();
}

} // namespace enh
