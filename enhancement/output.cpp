#include "output.hpp"

#include "messages.hpp"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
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

// The new file's name, while it has one, removed where a signal ends the
// program first.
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

#ifdef _WIN32

static constexpr int ending[] = {SIGINT, SIGTERM, SIGABRT};

static void catch_ending_signals() {
    for (int s : ending) std::signal(s, remove_pending);
}

struct HoldSignals {};

#else

// The signals whose default is to end the program, but SIGPIPE and SIGXFSZ,
// which the programs ignore, so that the write fails instead.
static constexpr int ending[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGSEGV,
    SIGUSR1,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGSYS,  SIGVTALRM, SIGPROF,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

template <class F> static void each_ending_signal(F f) {
    for (int s : ending) f(s);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);
#endif
}

static sigset_t ending_set() {
    sigset_t set;
    sigemptyset(&set);
    each_ending_signal([&](int s) { sigaddset(&set, s); });
    return set;
}

// Where a signal still ends the program as by default: a signal that the
// program was started to ignore (as nohup ignores SIGHUP), or that another
// handles, is left as it is.
static void catch_ending_signals() {
    static bool caught = false;
    if (caught) return;
    caught = true;
    struct sigaction action {};
    action.sa_handler = remove_pending;
    action.sa_mask = ending_set();
    each_ending_signal([&](int s) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
            old.sa_handler == SIG_DFL)
            sigaction(s, &action, nullptr);
    });
}

// Holds back the signals that end the program while the new file takes a
// name and the handler that removes it is armed; they come after.
struct HoldSignals {
    sigset_t old;
    HoldSignals() {
        sigset_t set = ending_set();
        pthread_sigmask(SIG_BLOCK, &set, &old);
    }
    ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;
};

#endif

static void arm(const std::string& temp) {
    if (temp.size() >= sizeof pending) return;
    std::memcpy(pending, temp.c_str(), temp.size() + 1);
    armed = 1;
}

// errno after a call that failed; a call that failed without setting it is an
// input or output error.
static int failure() { return errno ? errno : EIO; }

// A name beside the target that no one can guess: 64 random bits, in a name
// that fits where the target's does.
static std::string temp_name(const fs::path& target) {
    std::random_device seed;
    std::uint64_t bits = (std::uint64_t{seed()} << 32) ^ seed();
    char hex[16];
    auto [end, ec] = std::to_chars(hex, hex + sizeof hex, bits, 16);
    (void)ec;
    std::string random(16 - static_cast<std::size_t>(end - hex), '0');
    random.append(hex, end);
    constexpr std::size_t longest_name = 255, added = 1 + 1 + 16 + 4;
    std::string leaf = target.filename().string();
    if (leaf.size() > longest_name - added) leaf.resize(longest_name - added);
    return (target.parent_path() / ("." + leaf + "." + random + ".tmp")).string();
}

// Gives name a new name beside target that make(name) takes: 0 where it
// does, or the errno of its failure; another name where one is taken.
template <class Make>
static int take_new_name(const fs::path& target, std::string& name, Make make) {
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        name = temp_name(target);
        errno = 0;
        error = make(name);
    }
    if (error != 0) name.clear();
    return error;
}

#ifdef _WIN32

static std::string follow_links(fs::path& target) {
    std::error_code ec;
    for (int hops = 0; fs::is_symlink(fs::symlink_status(target, ec)); ++hops) {
        fs::path to = fs::read_symlink(target, ec);
        if (ec) return ec.message();
        if (hops == 40) return error_text(ELOOP);
        target = to.is_absolute() ? to : target.parent_path() / to;
    }
    return {};
}

// What the output is, and whether it may be written; "" where it may.
static std::string examine(Output& out) {
    std::error_code ec;
    fs::file_status status = fs::status(out.target, ec);
    if (fs::is_directory(status)) return error_text(EISDIR);
    if (fs::exists(status) && _access(out.target.string().c_str(), 2) != 0)
        return error_text(errno);
    return {};
}

static std::string create_file(Output& out, Naming) {
    // "x": never opens a file that already exists.
    int error = take_new_name(out.target, out.temp, [&](const std::string& name) {
        out.file = std::fopen(name.c_str(), "wbx");
        return out.file ? 0 : failure();
    });
    if (error != 0) return error_text(error);
    arm(out.temp);
    return {};
}

static Said settle(Output&) { return {}; }
static Said name_file(Output&) { return {}; }

#else

// Follows the links of target as opening it would, where the kernel's
// protection of links in sticky folders would: a link in a folder that
// everyone may write and that has the sticky bit is followed only where it
// is this user's or the folder owner's. Gives why not, or "".
static std::string follow_links(fs::path& target) {
    for (int hops = 0;; ++hops) {
        struct stat link;
        if (lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return {};
        if (hops == 40) return error_text(ELOOP);
        fs::path folder = target.parent_path();
        struct stat dir;
        if (stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return error_text(errno);
        if ((dir.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
            link.st_uid != geteuid() && link.st_uid != dir.st_uid)
            return link_not_followed(hops == 0 ? std::string() : target.string());
        std::error_code ec;
        fs::path to = fs::read_symlink(target, ec);
        if (ec) return ec.message();
        target = to.is_absolute() ? to : folder / to;
    }
}

static std::string examine(Output& out) {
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
    out.keep_owner = true;
    out.uid = st.st_uid;
    out.gid = st.st_gid;
    return {};
}

// Where the process may link a file that has no name: on Linux, through
// /proc.
static bool unnamed_files() {
#ifdef O_TMPFILE
    return access("/proc/self/fd", X_OK) == 0;
#else
    return false;
#endif
}

static std::string create_file(Output& out, Naming naming) {
    int fd = -1;
    if (out.in_place) {
        errno = 0;
        fd = open(out.target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return error_text(failure());
    }
#ifdef O_TMPFILE
    if (fd < 0 && naming == Naming::unnamed_where_possible && unnamed_files()) {
        fs::path folder = out.target.parent_path();
        fd = open(folder.empty() ? "." : folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
    }
#endif
    if (fd < 0) {
        // A file system without unnamed files: a name no one can guess, never
        // one that exists, and never through a link.
        [[maybe_unused]] HoldSignals held;
        int error = take_new_name(out.target, out.temp, [&](const std::string& name) {
            fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            return fd >= 0 ? 0 : failure();
        });
        if (error != 0) return error_text(error);
        arm(out.temp);
    }
    out.file = fdopen(fd, "wb");
    if (!out.file) {
        int error = failure();
        close(fd);
        if (!out.temp.empty()) unlink(out.temp.c_str());
        out.temp.clear();
        armed = 0;
        return error_text(error);
    }
    return {};
}

// The new file takes the old one's owner and group where this process may
// set them (as root), or its group alone where it may set that, as sed -i
// does, and then its permissions; otherwise it is this process's. Gives
// what could not be set, or nothing.
static Said settle(Output& out) {
    int fd = fileno(out.file);
    if (out.keep_owner) {
        auto uid = static_cast<uid_t>(out.uid);
        auto gid = static_cast<gid_t>(out.gid);
        if (geteuid() == 0) {
            if (fchown(fd, uid, gid) != 0) return cannot_set(out.name, "owner", error_text(errno));
        } else if (fchown(fd, static_cast<uid_t>(-1), gid) != 0) {
            // Not in the group: the new file is in this process's.
        }
    }
    if (fchmod(fd, static_cast<mode_t>(out.mode)) != 0)
        return cannot_set(out.name, "permissions", error_text(errno));
    return {};
}

// The complete file without a name takes one beside the target, no one's
// yet, to be renamed into its place.
static Said name_file(Output& out) {
    if (!out.temp.empty()) return {};
    const std::string fd = "/proc/self/fd/" + std::to_string(fileno(out.file));
    int error = take_new_name(out.target, out.temp, [&](const std::string& name) {
        return linkat(AT_FDCWD, fd.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0
                   ? 0
                   : failure();
    });
    if (error != 0) return cannot_write(out.name, error_text(error));
    arm(out.temp);
    return {};
}

#endif

bool create_output(Output& out, const char* program, const char* name, Naming naming) {
    out.name = name;
    out.target = name;
    std::string why = follow_links(out.target);
    if (why.empty()) why = examine(out);
    if (why.empty()) {
        catch_ending_signals();
        why = create_file(out, naming);
    }
    if (!why.empty()) {
        report(program, cannot_write(name, why));
        return false;
    }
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
    if (!out.temp.empty()) {
        std::error_code ec;
        fs::remove(out.temp, ec);
    }
    out.temp.clear();
    armed = 0;
}

void discard(Output& out) {
    if (!out.file) return;
    close(out);
    remove_temp(out);
}

Output::~Output() { discard(*this); }

bool commit(Output& out, const char* program) {
    flush(out);
    Said failed = out.error != 0 ? cannot_write(out.name, error_text(out.error)) : Said{};
    if (failed.text.empty() && !out.in_place) failed = settle(out);
    // From the name's first moment to its last, a signal waits, and then
    // finds it armed.
    [[maybe_unused]] HoldSignals held;
    if (failed.text.empty() && !out.in_place) failed = name_file(out);
    close(out);
    if (failed.text.empty() && out.error != 0)
        failed = cannot_write(out.name, error_text(out.error));
    if (failed.text.empty() && !out.in_place) {
        std::error_code ec;
        fs::rename(out.temp, out.target, ec);
        if (ec) failed = cannot_replace(out.name, ec.message());
    }
    if (failed.text.empty()) {
        out.temp.clear();
        armed = 0;
        return true;
    }
    remove_temp(out);
    report(program, failed);
    return false;
}

} // namespace enh
