// Running a built program as a process in a folder of its own, and the small
// file helpers its tests need.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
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

// Runs `program` with `args` in `dir`; its stdout and stderr are caught in
// files of `capture`, kept apart from `dir` so that they are not among its files.
inline Outcome run_program(const std::string& program, const std::vector<std::string>& args,
                           const fs::path& dir, const fs::path& capture) {
    const fs::path out = capture / "stdout";
    const fs::path err = capture / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) {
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

    Outcome run_in_dir(const std::string& program, const std::vector<std::string>& args = {}) {
        return run_program(program, args, dir_, capture_);
    }

    fs::path root_;
    fs::path dir_;
    fs::path capture_;
};
