// The namespaces a run's keeper is made in: new PID, mount and IPC
// namespaces, through a new user namespace when judge is not root, and the
// map of that user namespace's one user.

#include "sandbox_linux.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool write_proc_file(const char* path, const char* text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const auto length = static_cast<ssize_t>(std::strlen(text));
    const bool written = write(fd, text, static_cast<std::size_t>(length)) == length;
    const int error = errno;
    close(fd);
    errno = error;
    return written;
}

}  // namespace

int namespace_flags(const Plan& plan) {
    return CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWIPC | (plan.user_namespace ? CLONE_NEWUSER : 0);
}

bool map_user(const Plan& plan, const char*& step) {
    if (!plan.user_namespace) {
        return true;
    }
    // Inside, the program is judge's own user and no one else: it has no
    // rights over the host that judge's user does not have. A process that
    // hides itself, as judge does, cannot write its own maps: the keeper
    // shows itself while it does, then hides again before it starts the program.
    not_dumpable(false);
    struct Hide {
        ~Hide() { not_dumpable(); }
    } hide;
    char map[64];
    step = "map the run's user";
    std::snprintf(map, sizeof map, "%u %u 1\n", plan.uid, plan.uid);
    if (!write_proc_file("/proc/self/uid_map", map) ||
        !write_proc_file("/proc/self/setgroups", "deny")) {
        return false;
    }
    std::snprintf(map, sizeof map, "%u %u 1\n", plan.gid, plan.gid);
    return write_proc_file("/proc/self/gid_map", map);
}
