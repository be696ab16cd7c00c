// Linux's process controls for a run: who reaps and who dies with whom,
// tracing the program to read its peak memory at its exit, and the sweep of
// what a program leaves behind where no PID namespace ends it.

#include "sandbox_posix.h"

#include "run.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/sendfile.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

void become_subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

void die_with_parent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

void not_dumpable(bool hidden) { prctl(PR_SET_DUMPABLE, hidden ? 0 : 1); }

void name_process(const char* name) { prctl(PR_SET_NAME, name); }

pid_t fork_process(int flags) {
    return static_cast<pid_t>(syscall(SYS_clone, flags | SIGCHLD, nullptr, nullptr, nullptr, 0));
}

bool no_new_privileges() { return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0; }

int open_to_exec(const char* path) { return open(path, O_PATH | O_CLOEXEC); }

void exec_file(int fd, char* const* argv, char* const* envp) {
    syscall(SYS_execveat, fd, "", argv, envp, AT_EMPTY_PATH);
    // A script cannot be run from a descriptor closed on exec, which its
    // interpreter would need: by its path, then.
    if (errno == ENOENT) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        char target[4096];
        const ssize_t length = readlink(path, target, sizeof target - 1);
        if (length > 0) {
            target[length] = '\0';
            execve(target, argv, envp);
            errno = ENOENT;
        }
    }
}

bool be_traced() { return ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0; }

namespace {

// Reads a small /proc file into `text`; false if it cannot.
bool read_proc(const char* path, char* text, std::size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const ssize_t got = read(fd, text, size - 1);
    close(fd);
    text[got > 0 ? got : 0] = '\0';
    return got > 0;
}

}  // namespace

Peaks peaks_of(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    char text[4096];
    Peaks peaks;
    if (read_proc(path, text, sizeof text)) {
        if (const char* line = std::strstr(text, "\nVmHWM:")) {
            peaks.resident = std::atoll(line + 7);
        }
        if (const char* line = std::strstr(text, "\nVmPeak:")) {
            peaks.address_space = std::atoll(line + 8);
        }
    }
    return peaks;
}

// The program is traced only to be stopped once at its exit, while its
// memory is still there to be read: the peak that its wait status reports
// would count the memory of the process it was started from, and its peak
// address space, which says whether it went over a limit, is nowhere else
// once it has gone.
int follow_traced(pid_t pid, rusage& usage, Peaks& peaks, void (*on_exec)(const void*),
                  const void* context) {
    bool options_set = false;
    for (;;) {
        int status = 0;
        const pid_t who = wait4(-1, &status, __WALL, &usage);
        if (who < 0) {
            if (errno == EINTR) {
                continue;
            }
            return W_EXITCODE(125, 0);  // it cannot have gone without a wait status
        }
        if (who != pid) {
            continue;  // something it left behind, adopted and now reaped
        }
        if (!WIFSTOPPED(status)) {
            return status;
        }
        const int sig = WSTOPSIG(status);
        const int event = status >> 16;
        int pass_on = 0;
        if (!options_set && sig == SIGTRAP) {
            // The stop after its exec. From here on its execs are events, not
            // signals, and it dies if the keeper does.
            ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                   PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
            options_set = true;
            on_exec(context);
        } else if (sig == SIGTRAP && event == PTRACE_EVENT_EXIT) {
            peaks = peaks_of(pid);
            // Its group goes with it, while its id is still its own and so
            // names no one else's group.
            kill(-pid, SIGKILL);
        } else if (sig == SIGTRAP && event != 0) {
            // another event: nothing to pass on
        } else {
            // A signal for it, passed on; a stop of its group has no
            // siginfo and is not passed on.
            siginfo_t info{};
            if (ptrace(PTRACE_GETSIGINFO, pid, nullptr, &info) == 0) {
                pass_on = sig;
            }
        }
        ptrace(PTRACE_CONT, pid, nullptr, pass_on);
    }
}

int sealed_copy(int from, const std::string&) {
    const int fd = memfd_create("judge-input", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return -1;
    }
    // Copied by the kernel, never through judge's memory.
    for (;;) {
        const ssize_t put = sendfile(fd, from, nullptr, std::size_t{1} << 30);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            close(fd);
            return -1;
        }
        if (put == 0) {
            break;
        }
    }
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

namespace {

// The number at the start of `text`, or -1.
long number_at(const char* text) {
    long n = -1;
    for (; *text >= '0' && *text <= '9'; ++text) {
        n = (n < 0 ? 0 : n * 10) + (*text - '0');
    }
    return n;
}

// Kills every child of the caller's that is still running; returns how
// many. It lists /proc into a buffer of its own: a process forked from a
// threaded one may find the allocator's lock held by a thread it does not have.
int kill_children() {
    const long self = getpid();
    const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) {
        return 0;
    }
    int killed = 0;
    alignas(8) char entries[16384];
    for (;;) {
        const ssize_t got = getdents64(proc, entries, sizeof entries);
        if (got <= 0) {
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            const long pid = number_at(entry->d_name);
            if (pid <= 0) {
                continue;
            }
            char path[64];
            std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
            char text[512];
            if (!read_proc(path, text, sizeof text)) {
                continue;
            }
            // "pid (name) state ppid ...": the name may hold spaces and parentheses.
            const char* end_of_name = std::strrchr(text, ')');
            if (end_of_name != nullptr && end_of_name[1] == ' ' && end_of_name[2] != '\0' &&
                end_of_name[3] == ' ' && number_at(end_of_name + 4) == self) {
                kill(static_cast<pid_t>(pid), SIGKILL);
                ++killed;
            }
        }
    }
    close(proc);
    return killed;
}

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

void sweep_adopted() {
    // Each round kills what is there and reaps it; the children of those
    // killed are adopted in turn and found by the next round. A second is
    // far more than any burst of processes needs. With no child at all,
    // there is nothing to look for.
    const double give_up = now() + 1;
    while (waitpid(-1, nullptr, __WALL | WNOHANG) >= 0) {
        const int killed = kill_children();
        int reaped = 0;
        while (waitpid(-1, nullptr, __WALL | (killed > 0 ? 0 : WNOHANG)) > 0) {
            ++reaped;
            if (reaped >= killed) {
                break;
            }
        }
        if (now() > give_up) {
            return;
        }
    }
}
