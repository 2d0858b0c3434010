#include "cases.hpp"
#include "output.hpp"

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

// The new file, made either way: private, and with no name or one that no
// one can guess, while it is written; then put in the old one's place whole,
// with the old one's permissions, or removed.
TEST(Output, MakesItsNewFileEitherWay) {
    using namespace enh;
    for (bool named : {false, true}) {
        SCOPED_TRACE(named);
        Folder f;
        f.write("table.txt", "old\n");
        const std::string name = f.path("table.txt").string();
#ifndef _WIN32
        fs::permissions(f.path("table.txt"),
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
        {
            Output out;
            out.named = named;
            ASSERT_TRUE(create_output(out, "test", name.c_str()));
            write(out, "new\n");
            std::vector<fs::path> beside;
            for (const auto& e : fs::directory_iterator(f.path(""))) beside.push_back(e.path());
#ifdef __linux__
            if (!named) {
                EXPECT_EQ(beside.size(), 1u);
                EXPECT_TRUE(out.temp.empty());
            }
#endif
            if (named) {
                ASSERT_EQ(beside.size(), 2u);
                fs::path temp = beside[0].filename() == "table.txt" ? beside[1] : beside[0];
                EXPECT_TRUE(std::regex_match(temp.filename().string(),
                                             std::regex(R"(\.table\.txt\.[0-9a-f]{16}\.tmp)")))
                    << temp;
#ifndef _WIN32
                EXPECT_EQ(fs::status(temp).permissions(),
                          fs::perms::owner_read | fs::perms::owner_write);
#endif
            }
            EXPECT_TRUE(commit(out, "test"));
        }
        EXPECT_EQ(f.read("table.txt"), "new\n");
#ifndef _WIN32
        EXPECT_EQ(fs::status(f.path("table.txt")).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
        EXPECT_EQ(f.files(), 1u);
        for (bool discarded : {true, false}) {
            Output out;
            out.named = named;
            ASSERT_TRUE(create_output(out, "test", name.c_str()));
            write(out, "unfinished\n");
            if (discarded) discard(out);
        }
        EXPECT_EQ(f.read("table.txt"), "new\n");
        EXPECT_EQ(f.files(), 1u);
    }
}

#ifndef _WIN32
// A signal that ends the program removes a named new file, and still ends
// it, with that signal; one that the program was started to ignore is left
// ignored.
TEST(Output, ASignalRemovesTheNamedFile) {
    using namespace enh;
    for (int sig : {SIGTERM, SIGUSR1, SIGHUP}) {
        SCOPED_TRACE(sig);
        Folder f;
        const std::string name = f.path("table.txt").string();
        pid_t pid = fork();
        if (pid == 0) {
            if (sig == SIGHUP) signal(SIGHUP, SIG_IGN);
            Output out;
            out.named = true;
            if (!create_output(out, "test", name.c_str())) _exit(2);
            write(out, "unfinished\n");
            flush(out);
            raise(sig);
            _exit(commit(out, "test") ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (sig == SIGHUP) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(f.read("table.txt"), "unfinished\n");
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
            EXPECT_EQ(f.files(), 0u);
        }
    }
}
#endif

TEST(Output, ReplacesAnExistingTableKeepingItsPermissions) {
    Folder f;
    three_cases(f);
    f.write("zz_abs_enh.txt", std::string(10000, 'x'));
    const fs::perms perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(f.path("zz_abs_enh.txt"), perms);
    EXPECT_EQ(f.run("enhance9").status, 0);
    EXPECT_EQ(f.output("zz_abs_enh.txt"), three_rows);
#ifndef _WIN32 // where a file has no more than a read-only flag
    EXPECT_EQ(fs::status(f.path("zz_abs_enh.txt")).permissions(), perms);
    // A new table's are those that the user's umask leaves.
    fs::remove(f.path("zz_abs_enh.txt"));
    EXPECT_EQ(f.run("enhance9", "", "umask 027 &&").status, 0);
    EXPECT_EQ(fs::status(f.path("zz_abs_enh.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    EXPECT_EQ(f.files(), 5u);
}

// An output that is a folder is refused before anything is read: N.txt's
// problem goes unsaid.
TEST(Output, AFolderInItsPlaceIsRefusedFirst) {
    Folder f;
    three_cases(f);
    f.write("N.txt", "twelve\n");
    fs::create_directory(f.path("zz_abs_enh.txt"));
    Ran r = f.run("enhance9");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "enhance9: cannot write 'zz_abs_enh.txt': Is a directory\n");
    fs::remove(f.path("N.txt"));
    fs::create_directory(f.path("N.txt"));
    f.write("datos.txt", "rcore fcoat\n");
    r = f.run("tally9");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tally9: cannot write 'N.txt': Is a directory\n");
    EXPECT_TRUE(fs::is_directory(f.path("zz_abs_enh.txt")));
    EXPECT_EQ(f.files(), 5u);
}

#ifndef _WIN32
TEST(Output, AWriteErrorLeavesTheOldTable) {
    Folder f;
    std::string params, results;
    for (int i = 0; i < 2000; ++i) {
        params += "1 2 0.05 4 5 6 0.3 8 9\n";
        results += std::to_string(i + 1) + " 0 0 2.5 0 0\n";
    }
    write_workflow(f, 2000, params, results, results);
    f.write("zz_abs_enh.txt", "old table\n");
    // The table needs 56 kB; the limit is 4 kB. The program is not ended by
    // the limit's signal: it says that the write failed.
    Ran r = f.run("enhance9", "", "ulimit -f 8 &&");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "enhance9: cannot write 'zz_abs_enh.txt': File too large\n");
    EXPECT_EQ(f.read("zz_abs_enh.txt"), "old table\n");
    EXPECT_EQ(f.files(), 5u);
}

// A warning that cannot be said, standard error being a closed pipe, ends
// nothing: the table is written, and --strict still counts it.
TEST(Output, AClosedStandardErrorEndsNothing) {
    for (const char* strict : {"", "--strict"}) {
        SCOPED_TRACE(strict);
        Folder f;
        three_cases(f);
        std::vector<std::string> words = tool_command("enhance9");
        words.push_back("unknown");
        if (*strict) words.push_back(strict);
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        close(pipe_ends[0]);
        pid_t pid = fork();
        if (pid == 0) {
            signal(SIGPIPE, SIG_DFL);
            if (chdir(f.path("").c_str()) != 0) _exit(127);
            dup2(pipe_ends[1], 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(pipe_ends[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), *strict ? 1 : 0);
        EXPECT_EQ(f.output("zz_abs_enh.txt"), three_rows);
        EXPECT_EQ(f.files(), 5u);
    }
}

// As opening it for writing would: the file that the link names is replaced
// whole, and the link stays.
TEST(Output, WritesThroughALinkAndKeepsIt) {
    Folder f;
    three_cases(f);
    fs::create_directory(f.path("tables"));
    f.write("tables/study.txt", "old table\n");
    fs::create_symlink("tables/study.txt", f.path("zz_abs_enh.txt"));
    EXPECT_EQ(f.run("enhance9").status, 0);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(f.path("zz_abs_enh.txt"))));
    EXPECT_EQ(f.output("tables/study.txt"), three_rows);
    EXPECT_EQ(f.files(), 6u);

    // A link to a file not there yet creates it.
    fs::create_symlink("tables/new.txt", f.path("N.txt.link"));
    fs::remove(f.path("N.txt"));
    fs::rename(f.path("N.txt.link"), f.path("N.txt"));
    EXPECT_EQ(f.run("tally9").status, 0);
    EXPECT_EQ(f.output("tables/new.txt"), "3\n");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(f.path("N.txt"))));

    // A name as long as a folder allows, whose new file's name must still
    // fit beside it.
    std::string longest(255, 'n');
    fs::remove(f.path("zz_abs_enh.txt"));
    fs::create_symlink("tables/" + longest, f.path("zz_abs_enh.txt"));
    Ran r = f.run("enhance9");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(f.output("tables/" + longest), three_rows);

    // Links that go round in a loop are no file.
    fs::remove(f.path("zz_abs_enh.txt"));
    fs::create_symlink("loop", f.path("zz_abs_enh.txt"));
    fs::create_symlink("zz_abs_enh.txt", f.path("loop"));
    r = f.run("enhance9");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "enhance9: cannot write 'zz_abs_enh.txt': Too many levels of symbolic links\n");
}

// An output that is no regular file, itself or through a link, is written
// as it is, never replaced: a device, or a FIFO that another program reads.
TEST(Output, WritesADeviceOrAFifoInPlace) {
    Folder f;
    three_cases(f);
    // Root, who could replace /dev/null itself, writes a null device of the
    // test's own.
    fs::path null = "/dev/null";
    if (geteuid() == 0) {
        null = f.path("null");
        ASSERT_EQ(mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    fs::create_symlink(null, f.path("zz_abs_enh.txt"));
    Ran r = f.run("enhance9");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_character_file(null));
    if (geteuid() == 0) fs::remove(null);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(f.path("zz_abs_enh.txt"))));

    fs::remove(f.path("zz_abs_enh.txt"));
    ASSERT_EQ(mkfifo(f.path("zz_abs_enh.txt").c_str(), 0600), 0);
    // Both ends held, so that the program's open does not wait; the table
    // fits in the pipe.
    int fifo = open(f.path("zz_abs_enh.txt").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fifo, 0);
    r = f.run("enhance9");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    char read_back[4096];
    ssize_t n = read(fifo, read_back, sizeof read_back);
    close(fifo);
    EXPECT_EQ(std::string(read_back, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
              three_rows);
    EXPECT_TRUE(fs::is_fifo(f.path("zz_abs_enh.txt")));
    EXPECT_EQ(f.files(), 5u);
}

// A table that its user may not write stays as it is; root, who may, still
// replaces it.
TEST(Output, AnOutputThatMayNotBeWrittenStays) {
    Folder f;
    three_cases(f);
    fs::permissions(f.path(""), fs::perms::all);
    f.write("zz_abs_enh.txt", "old table\n");
    fs::permissions(f.path("zz_abs_enh.txt"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string user = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    Ran r = f.run("enhance9", "", user);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "enhance9: cannot write 'zz_abs_enh.txt': Permission denied\n");
    EXPECT_EQ(f.read("zz_abs_enh.txt"), "old table\n");
    EXPECT_EQ(f.files(), 5u);
    if (geteuid() == 0) {
        EXPECT_EQ(f.run("enhance9").status, 0);
        EXPECT_EQ(f.output("zz_abs_enh.txt"), three_rows);
    }
}

// Where root replaces a user's table, the table stays the user's.
TEST(Output, KeepsTheOwnerOfAReplacedTable) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    Folder f;
    three_cases(f);
    f.write("zz_abs_enh.txt", "old table\n");
    ASSERT_EQ(chown(f.path("zz_abs_enh.txt").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(f.path("zz_abs_enh.txt").c_str(), 0640), 0);
    EXPECT_EQ(f.run("enhance9").status, 0);
    EXPECT_EQ(f.output("zz_abs_enh.txt"), three_rows);
    struct stat st;
    ASSERT_EQ(stat(f.path("zz_abs_enh.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// In a folder that everyone may write and that has the sticky bit, as /tmp,
// a link that another user made is not followed, as the kernel's own
// protection of such links would not follow it, whatever the machine's
// setting of it: else that user could have the tools overwrite any file the
// one who runs them may write. The link of the user who runs the tool, or
// of the folder's owner, is followed.
TEST(Output, ALinkOfAnotherUserInASharedFolderIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may make a link that is another user's";
    constexpr uid_t victim = 65533, other = 65534;
    Folder shared, own;
    three_cases(shared);
    fs::permissions(shared.path(""), fs::perms::all | fs::perms::sticky_bit);
    own.write("table.txt", "private\n");
    own.write("count.txt", "private\n");
    ASSERT_EQ(chmod(own.path("").c_str(), 0700), 0);
    ASSERT_EQ(chmod(own.path("count.txt").c_str(), 0600), 0);
    ASSERT_EQ(chown(own.path("").c_str(), victim, victim), 0);
    ASSERT_EQ(chown(own.path("table.txt").c_str(), victim, victim), 0);
    auto link = [&](const char* name, const fs::path& to, uid_t owner) {
        fs::remove(shared.path(name));
        fs::create_symlink(to, shared.path(name));
        ASSERT_EQ(lchown(shared.path(name).c_str(), owner, owner), 0);
    };
    const std::string refused = ": it is a link that another user made in a folder that "
                                "everyone may write, and such a link is not followed: run the "
                                "tool in a folder of your own\n";
    const std::string as_victim = "setpriv --reuid=65533 --regid=65533 --clear-groups";

    link("zz_abs_enh.txt", own.path("table.txt"), other);
    Ran r = shared.run("enhance9", "", as_victim);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "enhance9: cannot write 'zz_abs_enh.txt'" + refused);
    // Root is held to the same rule: N.txt linked to a file of root's alone.
    link("zz_abs_enh.txt", "N.txt", other);
    link("N.txt", own.path("count.txt"), other);
    r = shared.run("tally9");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tally9: cannot write 'N.txt'" + refused);
    // A link that leads to one such link names it.
    link("N.txt", shared.path("count"), victim);
    shared.write("count", "3\n");
    link("via", own.path("table.txt"), other);
    link("zz_abs_enh.txt", shared.path("via"), victim);
    r = shared.run("enhance9", "", as_victim);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "enhance9: cannot write 'zz_abs_enh.txt': it leads to the link '" +
                         shared.path("via").string() +
                         "', which is one that another user made in a folder that everyone may "
                         "write, and such a link is not followed: run the tool in a folder of "
                         "your own\n");
    EXPECT_EQ(own.read("table.txt"), "private\n");
    EXPECT_EQ(own.read("count.txt"), "private\n");

    link("zz_abs_enh.txt", own.path("table.txt"), victim);
    r = shared.run("enhance9", "", as_victim);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(own.output("table.txt"), three_rows);
    link("zz_abs_enh.txt", own.path("table.txt"), 0);
    own.write("table.txt", "private\n");
    EXPECT_EQ(shared.run("enhance9", "", as_victim).err, "");
    EXPECT_EQ(own.output("table.txt"), three_rows);
}

namespace {

// enhance9 started in a folder whose z_Output.txt is a FIFO that the test
// writes: the program waits there for its rows until they are given.
class Held {
  public:
    // ignored: a signal that the program is started to ignore, as nohup
    // ignores SIGHUP.
    explicit Held(const Folder& f, int ignored = 0) : f_(f) {
        three_cases(f);
        f.write("zz_abs_enh.txt", "old table\n");
        fs::remove(f.path("z_Output.txt"));
        if (mkfifo(f.path("z_Output.txt").c_str(), 0600) != 0) return;
        std::vector<std::string> words = tool_command("enhance9");
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(f.path("").c_str()) != 0) _exit(127);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            struct rlimit no_core {};
            setrlimit(RLIMIT_CORE, &no_core);
            if (ignored) signal(ignored, SIG_IGN);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // The FIFO opens once the program has opened it to read; a program
        // that could not start never does.
        for (int i = 0; i < 6000 && fifo_ < 0 && !ended_; ++i) {
            fifo_ = open(f.path("z_Output.txt").c_str(), O_WRONLY | O_NONBLOCK);
            if (fifo_ < 0) {
                ended_ = waitpid(pid_, &status_, WNOHANG) == pid_;
                usleep(10000);
            }
        }
        if (fifo_ >= 0) fcntl(fifo_, F_SETFL, fcntl(fifo_, F_GETFL) & ~O_NONBLOCK);
    }
    ~Held() {
        if (fifo_ >= 0) close(fifo_);
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    bool started() const { return fifo_ >= 0; }
    void give(const std::string& rows) const {
        EXPECT_EQ(write(fifo_, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
    }
    void give_all() {
        give("2 0 0 3.0 0 0\n3 0 0 4.0 0 0\n");
        close(fifo_);
        fifo_ = -1;
    }
    // The mode of the file that the program writes, once it has it open:
    // found among its open files.
    unsigned writing_mode() const {
#ifdef __linux__
        const std::string folder = f_.path("").string();
        for (int i = 0; i < 1000; ++i) {
            std::error_code ec;
            for (const auto& e :
                 fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec)) {
                std::string to = fs::read_symlink(e.path(), ec).string();
                if (to.rfind(folder, 0) != 0 || to.find("z_Output") != std::string::npos ||
                    to.find("datos") != std::string::npos || to.find("N.txt") != std::string::npos)
                    continue;
                struct stat st;
                if (stat(e.path().c_str(), &st) == 0) return st.st_mode & 07777;
            }
            usleep(10000);
        }
#endif
        return 0;
    }
    // Sends sig until the program ends; its wait status.
    int end(int sig) {
        // Under ThreadSanitizer a signal waits for the thread that took it to
        // make an intercepted call, and a thread blocked in a read may never
        // make one: there the same signal is sent again, each second, for a
        // minute at most.
        for (int tick = 0; !ended_ && waitpid(pid_, &status_, WNOHANG) == 0; ++tick) {
            if (tick % 100 == 0) kill(pid_, tick < 6000 ? sig : SIGKILL);
            usleep(10000);
        }
        ended_ = true;
        return status_;
    }
    void send(int sig) const { kill(pid_, sig); }
    int wait() {
        if (!ended_) waitpid(pid_, &status_, 0);
        ended_ = true;
        return status_;
    }

  private:
    const Folder& f_;
    pid_t pid_ = -1;
    int fifo_ = -1, status_ = 0;
    bool ended_ = false;
};

} // namespace

// The table is private while it is written, whatever its permissions are to
// be: another user cannot open it and read it as it grows. On Linux it has
// no name until it is whole.
TEST(Output, IsPrivateWhileItIsWritten) {
    Folder f;
    Held held(f);
    ASSERT_TRUE(held.started());
    ASSERT_EQ(chmod(f.path("zz_abs_enh.txt").c_str(), 0644), 0);
    held.give("1 0 0 2.5 0 0\n");
#ifdef __linux__
    EXPECT_EQ(held.writing_mode(), 0600u);
    EXPECT_EQ(f.files(), 5u);
#endif
    held.give_all();
    int status = held.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(f.output("zz_abs_enh.txt"), three_rows);
    EXPECT_EQ(fs::status(f.path("zz_abs_enh.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

// A run ended by a signal leaves nothing of its table and ends with that
// signal; the old table stays. On Linux that holds even for SIGKILL, which
// no program can catch.
TEST(Output, ASignalLeavesNothingBehind) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM
#ifdef __linux__
                    ,
                    SIGKILL
#endif
         }) {
        SCOPED_TRACE(sig);
        Folder f;
        Held held(f);
        ASSERT_TRUE(held.started());
        held.give("1 0 0 2.5 0 0\n");
#ifdef __linux__
        EXPECT_NE(held.writing_mode(), 0u) << "the program never opened its table";
#endif
        int status = held.end(sig);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(f.read("zz_abs_enh.txt"), "old table\n");
        EXPECT_EQ(f.files(), 5u);
    }
}

// A program started to ignore SIGHUP, as nohup starts it, goes on ignoring it.
TEST(Output, ASignalIgnoredFromTheStartStaysIgnored) {
    Folder f;
    Held held(f, SIGHUP);
    ASSERT_TRUE(held.started());
    held.give("1 0 0 2.5 0 0\n");
#ifdef __linux__
    EXPECT_EQ(held.writing_mode(), 0600u);
#endif
    held.send(SIGHUP);
    held.give_all();
    int status = held.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(f.output("zz_abs_enh.txt"), three_rows);
}
#endif
