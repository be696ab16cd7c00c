// Reaping: what a program leaves behind where no PID namespace ends it is
// adopted by the keeper, which stops it all, then kills and reaps it.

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

// Whether each process id is of the caller's descendants, a bit an id: in
// memory of the caller's own, since a process forked from a threaded one
// may find the allocator's lock held by a thread it does not have. The
// kernel gives no id past 2^22.
constexpr long most_ids = long{1} << 22;
unsigned char descended[most_ids / 8];

bool marked(long pid) {
    return pid > 0 && pid < most_ids && ((descended[pid / 8] >> (pid % 8)) & 1) != 0;
}

// Calls `each(pid, ppid)` for every process /proc lists, read into buffers
// of its own.
template <class Each>
void each_process(const Each& each) {
    const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) {
        return;
    }
    alignas(8) char entries[16384];
    for (ssize_t got; (got = getdents64(proc, entries, sizeof entries)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            const long pid = number_at(entry->d_name);
            char path[64];
            std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
            char text[512];
            if (pid <= 0 || pid >= most_ids || !read_proc_file(path, text, sizeof text)) {
                continue;
            }
            // "pid (name) state ppid ...": the name may hold spaces and parentheses.
            const char* end_of_name = std::strrchr(text, ')');
            if (end_of_name != nullptr && end_of_name[1] == ' ' && end_of_name[2] != '\0' &&
                end_of_name[3] == ' ') {
                each(pid, number_at(end_of_name + 4));
            }
        }
    }
    close(proc);
}

// One pass: stops every descendant of `self` not yet stopped, each a child
// of `self` or of one stopped; how many it found.
int stop_descendants(long self) {
    int found = 0;
    each_process([&](long pid, long parent) {
        if (!marked(pid) && (parent == self || marked(parent))) {
            descended[pid / 8] = static_cast<unsigned char>(descended[pid / 8] | (1U << (pid % 8)));
            kill(static_cast<pid_t>(pid), SIGSTOP);
            ++found;
        }
    });
    return found;
}

void kill_stopped() {
    each_process([](long pid, long) {
        if (marked(pid)) {
            kill(static_cast<pid_t>(pid), SIGKILL);
        }
    });
}

}  // namespace

void sweep_adopted() {
    // Stopped, a process forks no more: every descendant is stopped, pass
    // after pass, until a pass finds none new, so that even a fork bomb
    // holds still; then all are killed, and reaped as they are adopted.
    // With no child at all, there is nothing to look for.
    if (waitpid(-1, nullptr, __WALL | WNOHANG) < 0) {
        return;
    }
    std::memset(descended, 0, sizeof descended);
    const long self = getpid();
    const double give_up = now() + grace_seconds;
    while (stop_descendants(self) > 0 && now() < give_up) {
    }
    kill_stopped();
    while (now() < give_up) {
        const pid_t reaped = waitpid(-1, nullptr, __WALL | WNOHANG);
        if (reaped < 0 && errno == ECHILD) {
            return;
        }
        if (reaped == 0) {
            // One still there, or not yet adopted: once more, then wait.
            stop_descendants(self);
            kill_stopped();
            usleep(1000);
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
