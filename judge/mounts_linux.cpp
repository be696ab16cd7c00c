// The host as a run sees it on Linux, set up by the keeper in the run's new
// mount namespace: read-only and without set-user-ID programs, with the set
// and the other runs' folders covered, and a /proc that shows only the run.

#include "sandbox_linux.h"

#include <fcntl.h>
#include <linux/mount.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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
