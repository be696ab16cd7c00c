// Reaping: what a program leaves behind where no PID namespace ends it is
// adopted by the keeper, which kills and reaps it, round after round.

#include "sandbox_linux.h"
#include "syscalls_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
            if (!read_proc_file(path, text, sizeof text)) {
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

int end_child(pid_t pid, bool group, bool dead) {
    if (!dead) {
        kill(group ? -pid : pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}
