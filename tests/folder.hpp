// A scratch folder in which the tests run the real programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

// How a program of this build is started: through the emulator where the
// build is for another processor (TOOL_EMULATOR, words separated by spaces).
inline std::vector<std::string> tool_command(const std::string& program) {
    std::vector<std::string> words;
    std::istringstream emulator(TOOL_EMULATOR);
    for (std::string word; emulator >> word;) words.push_back(word);
    words.push_back(std::string(TOOL_DIR) + "/" + program + TOOL_SUFFIX);
    return words;
}

struct Ran {
    int status;
    std::string out;
    std::string err;
};

class Folder {
  public:
    Folder() {
        namespace fs = std::filesystem;
        std::random_device seed;
        for (;;) {
            root_ = fs::temp_directory_path() / ("enhance-test-" + std::to_string(seed()));
            if (fs::create_directory(root_)) break;
        }
        fs::create_directory(root_ / "work");
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::filesystem::path path(const std::string& name) const { return root_ / "work" / name; }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream f(path(name), std::ios::binary);
        f << text;
    }
    std::string read(const std::string& name) const { return slurp(path(name)); }
    // A file that a program wrote, with its line ends checked: CR LF on
    // Windows, LF elsewhere. Returned with LF line ends.
    std::string output(const std::string& name) const { return lines(read(name)); }

    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
    // Every file in the folder, to find what a program left behind.
    std::size_t files() const {
        std::size_t n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(root_ / "work")) ++n;
        return n;
    }

    // Runs a program of this build in the folder. prefix goes before it in the
    // shell, for limits; out_to, if given, takes its standard output.
    Ran run(const std::string& program, const std::string& args = "",
            [[maybe_unused]] const std::string& prefix = "", const std::string& out_to = "") const {
        std::string out = out_to.empty() ? (root_ / "stdout").string() : out_to;
        std::string err = (root_ / "stderr").string();
#ifdef _WIN32
        // The build folder, as the Windows side sees the host's files.
        std::string tool = "Z:" + tool_command(program).back();
        for (char& c : tool) c = c == '/' ? '\\' : c;
        std::string command = "cd /d \"" + path("").string() + "\" && \"" + tool + "\" " + args +
                              " >\"" + out + "\" 2>\"" + err + "\"";
        int status = std::system(command.c_str());
#else
        std::string command = "cd \"" + path("").string() + "\" && " + prefix;
        for (const std::string& word : tool_command(program)) command += " \"" + word + "\"";
        command += " " + args + " >\"" + out + "\" 2>\"" + err + "\"";
        int raw = std::system(command.c_str());
        int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
#endif
        return {status, out_to.empty() ? lines(slurp(out)) : "", lines(slurp(err))};
    }

    static std::string slurp(const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }

    static std::string lines(const std::string& text) {
#ifdef _WIN32
        std::string plain;
        bool bare = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            bare = bare || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'));
            plain += text[i];
        }
        if (bare) ADD_FAILURE() << "a line feed without CR: " << text.substr(0, 200);
        return plain;
#else
        if (text.find('\r') != std::string::npos) ADD_FAILURE() << "a CR: " << text.substr(0, 200);
        return text;
#endif
    }

  private:
    std::filesystem::path root_;
};
