// The namespaces around a run on Linux: new PID, mount and IPC namespaces,
// through a new user namespace when judge is not root, and inside them a
// host that the program can read but not change, with the set and the
// other runs' folders covered and a /proc that shows only the run.

#include "sandbox_posix.h"

#include <fcntl.h>
#include <linux/mount.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// Changes the attributes of the mount at `path` (and under it with
// AT_RECURSIVE); a kernel older than 5.12 has no such call, and then the
// host stays as writable as it was.
bool set_mount_attributes(const char* path, unsigned flags, std::uint64_t set,
                          std::uint64_t clear) {
#ifdef SYS_mount_setattr
    mount_attr attributes{};
    attributes.attr_set = set;
    attributes.attr_clr = clear;
    if (syscall(SYS_mount_setattr, AT_FDCWD, path, flags, &attributes, sizeof attributes) == 0) {
        return true;
    }
    return errno == ENOSYS;
#else
    (void)path, (void)flags, (void)set, (void)clear;
    return true;
#endif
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

bool cover_the_host(const Plan& plan, int run_dir_fd, const char*& step) {
    const unsigned long quiet = MS_NOSUID | MS_NODEV;
    step = "make the run's mounts private";
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    // The whole host read-only and without set-user-ID programs: the run
    // changes nothing but its own folder.
    step = "make the host read-only";
    if (!set_mount_attributes("/", AT_RECURSIVE, MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID, 0)) {
        return false;
    }
    // The other runs' folders under an empty file system, its own put back.
    step = "cover the other runs' folders";
    if (mount("none", plan.runs_dir, "tmpfs", quiet | MS_NOEXEC, "size=64k,mode=0755") != 0) {
        return false;
    }
    step = "put the run's folder back";
    char own[64];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", run_dir_fd);
    if (mkdir(plan.run_dir, 0755) != 0 ||
        mount(own, plan.run_dir, nullptr, MS_BIND, nullptr) != 0 ||
        !set_mount_attributes(plan.run_dir, 0, 0, MOUNT_ATTR_RDONLY) ||
        mount(nullptr, plan.runs_dir, nullptr, MS_REMOUNT | MS_RDONLY | quiet | MS_NOEXEC,
              nullptr) != 0) {
        return false;
    }
    // The set: its answers unread, its inputs unchanged.
    step = "cover the set";
    if (mount("none", plan.set_dir, "tmpfs", MS_RDONLY | quiet | MS_NOEXEC, "size=4k,mode=0555") !=
        0) {
        return false;
    }
    step = "mount a /proc of the run's own";
    return mount("proc", "/proc", "proc", quiet | MS_NOEXEC, nullptr) == 0;
}
