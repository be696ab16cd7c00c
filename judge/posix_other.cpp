// A run's namespaces and process controls on POSIX systems other than
// Linux, which have neither: runs go without namespaces, the program leads
// a process group that judge kills as a whole, and its peak memory is what
// its wait status reports.

#include "run.h"
#include "sandbox_posix.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

int namespace_flags(const Plan&) { return 0; }

bool map_user(const Plan&, const char*& step) {
    step = "make the run's namespaces";
    errno = ENOSYS;
    return false;
}

bool cover_the_host(const Plan&, int, const char*& step) {
    step = "cover the host";
    errno = ENOSYS;
    return false;
}

int core_count() { return static_cast<int>(std::max(1U, std::thread::hardware_concurrency())); }

int claim_core() { return -1; }

void release_core(int) {}

void become_subreaper() {}

void die_with_parent() {}

void not_dumpable(bool) {}

void name_process(const char*) {}

pid_t fork_process(int) { return fork(); }

bool no_new_privileges() { return true; }

// Without an exec by descriptor, the path is kept and used as it is.
namespace {
const char* path_to_exec = nullptr;
}

int open_to_exec(const char* path) {
    path_to_exec = path;
    return 0;
}

void exec_file(int, char* const* argv, char* const* envp) { execve(path_to_exec, argv, envp); }

bool be_traced() { return true; }

Peaks peaks_of(pid_t) { return {}; }

int follow_traced(pid_t pid, rusage& usage, Peaks& peaks, void (*)(const void*), const void*) {
    int status = 0;
    // Its group goes with it; without a stop at its exit, this is as soon
    // as its id is sure to be still its own.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    kill(-pid, SIGKILL);
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            return W_EXITCODE(125, 0);
        }
    }
    peaks.resident = usage.ru_maxrss;  // kilobytes on most systems, bytes on macOS
    return status;
}

void sweep_adopted() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

int sealed_copy(int from, const std::string& dir) {
    // A file that only judge's user could change, removed at once: the runs
    // read it through the descriptor judge keeps.
    std::string name = dir + "/input-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        return -1;
    }
    unlink(name.c_str());
    char chunk[65536];
    for (ssize_t got; (got = read(from, chunk, sizeof chunk)) != 0;) {
        if (got < 0 || write(fd, chunk, static_cast<std::size_t>(got)) != got) {
            close(fd);
            return -1;
        }
    }
    return fd;
}
