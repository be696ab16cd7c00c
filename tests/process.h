// Running a built program as a process in a folder of its own, and the small
// file helpers its tests need.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The bytes of a regular file; nothing for anything else, such as a device
// that a test put in a file's place.
inline std::string read_file(const fs::path& path) {
    if (!fs::is_regular_file(path)) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct Outcome {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// What a child starts with beyond its program and folder.
struct Launch {
    std::vector<std::string> args = {};
    std::vector<std::string> env = {};  // NAME=VALUE, added to the test's own
    long file_size_limit = -1;          // bytes a file may grow to, or -1 for no limit
    int user = -1;  // a user id to run as, which needs root; -1 for the test's own
};

// Runs `program` in `dir`; its stdout and stderr are caught in files of
// `capture`, kept apart from `dir` so that they are not among its files.
inline Outcome run_program(const std::string& program, const Launch& launch, const fs::path& dir,
                           const fs::path& capture) {
    const fs::path out = capture / "stdout";
    const fs::path err = capture / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        if (launch.user >= 0) {
            const auto id = static_cast<uid_t>(launch.user);
            if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) {
                _exit(127);
            }
        }
        for (const std::string& setting : launch.env) {
            putenv(const_cast<char*>(setting.c_str()));
        }
        if (launch.file_size_limit >= 0) {
            // Past the limit a write fails with EFBIG instead of killing the child.
            std::signal(SIGXFSZ, SIG_IGN);
            const auto limit = static_cast<rlim_t>(launch.file_size_limit);
            const rlimit lim{limit, limit};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : launch.args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Outcome r;
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
        r.status = WEXITSTATUS(wstatus);
    }
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

// A fresh empty folder for one test, with a second one beside it for the
// captured console output; both are removed afterwards.
class TempDirTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "raygen-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        dir_ = root_ / "work";
        capture_ = root_ / "console";
        fs::create_directory(dir_);
        fs::create_directory(capture_);
    }
    void TearDown() override { fs::remove_all(root_); }

    Outcome run_in_dir(const std::string& program, const Launch& launch = {}) {
        return run_program(program, launch, dir_, capture_);
    }

    fs::path root_;
    fs::path dir_;
    fs::path capture_;
};
