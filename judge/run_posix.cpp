// judge's runs on POSIX systems: vfork and exec, the program leading a
// process group of its own so that its children are stopped with it, its
// limits set with setrlimit, and its CPU time and the clock watched while
// judge waits on its output and its exit.

#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// How often a run is looked at where nothing wakes judge when it ends, or
// while its address space is watched.
constexpr int watch_interval_ms = 5;

double seconds(const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

double clock_seconds(clockid_t clock) {
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0) {
        return 0;
    }
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The size of the address space of process `pid`, or 0 where /proc cannot tell.
std::int64_t address_space_of(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/statm";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char text[64] = {};
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    return got > 0 ? std::atoll(text) * sysconf(_SC_PAGESIZE) : 0;
}

// Closes every descriptor from 3 up but `keep`; in the child between vfork
// and exec, so it makes system calls only.
void close_all_but(int keep) {
#ifdef SYS_close_range
    const auto below = static_cast<unsigned>(keep) - 1U;
    if ((keep == 3 || syscall(SYS_close_range, 3U, below, 0U) == 0) &&
        syscall(SYS_close_range, static_cast<unsigned>(keep) + 1U, ~0U, 0U) == 0) {
        return;
    }
#endif
    const long open_max = std::min(sysconf(_SC_OPEN_MAX), 1L << 16);
    for (int fd = 3; fd < open_max; ++fd) {
        if (fd != keep) {
            close(fd);
        }
    }
}

// Makes judge the parent of the processes that a program leaves behind
// when it exits, where the system allows, so that judge reaps them once
// they are killed instead of leaving that to a first process that may not.
void adopt_orphans() {
#ifdef PR_SET_CHILD_SUBREAPER
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
}

// What the child needs, made before the vfork: the child shares judge's
// memory until it execs, so it only reads this and makes system calls.
struct Start {
    const char* program;
    int input;
    int output;
    int null;
    int report;  // where the child writes errno when exec fails; closed by a good exec
    rlim_t cpu_seconds;
    rlim_t address_space;  // RLIM_INFINITY for none
};

[[noreturn]] void start_child(const Start& s) {
    setpgid(0, 0);
    if (dup2(s.input, 0) >= 0 && dup2(s.output, 1) >= 0 && dup2(s.null, 2) >= 0) {
        close_all_but(s.report);
        const rlimit cpu{s.cpu_seconds, s.cpu_seconds};
        const rlimit memory{s.address_space, s.address_space};
        setrlimit(RLIMIT_CPU, &cpu);
        setrlimit(RLIMIT_AS, &memory);
        char* const argv[] = {const_cast<char*>(s.program), nullptr};
        execv(s.program, argv);
    }
    const int error = errno;
    [[maybe_unused]] const ssize_t reported = write(s.report, &error, sizeof error);
    _exit(127);
}

// Reads what the pipe holds into `output`; false once the pipe is at its
// end or the output is over the bound.
bool take_output(int fd, std::string& output, bool& over) {
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got > 0) {
            output.append(chunk, static_cast<std::size_t>(got));
            if (output.size() > max_output) {
                output.resize(max_output);
                over = true;
                return false;
            }
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return got < 0 && errno == EAGAIN;
        }
    }
}

// The descriptors that one run opens, each closed on exec and by the
// destructor.
struct RunFiles {
    int input = -1;
    int null = -1;
    int output[2] = {-1, -1};
    int report[2] = {-1, -1};
    int pidfd = -1;

    ~RunFiles() {
        for (const int fd : {input, null, output[0], output[1], report[0], report[1], pidfd}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
};

void close_now(int& fd) {
    close(fd);
    fd = -1;
}

// One run, with its address space limited to `address_space` (0 for no
// limit), or, with `watch_address_space`, stopped as over_memory once its
// address space passes that.
RunResult attempt(const std::string& program, const std::string& input, const Limits& limits,
                  std::int64_t address_space, std::int64_t watch_address_space) {
    RunResult r;
    RunFiles f;
    f.input = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.input < 0) {
        r.error = "cannot read " + input + ": " + std::strerror(errno);
        return r;
    }
    f.null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (f.null < 0 || pipe2(f.output, O_CLOEXEC) != 0 || pipe2(f.report, O_CLOEXEC) != 0) {
        r.error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return r;
    }
    const Start start{program.c_str(),
                      f.input,
                      f.output[1],
                      f.null,
                      f.report[1],
                      static_cast<rlim_t>(std::floor(limits.cpu_seconds)) + 1,
                      address_space > 0 ? static_cast<rlim_t>(address_space) : RLIM_INFINITY};
    // vfork, not fork: no copy of judge's memory for a child that only
    // execs, which keeps judge's cost per run to a fraction of a process start.
    const pid_t pid = vfork();
    if (pid < 0) {
        r.error = std::string("cannot start a process: ") + std::strerror(errno);
        return r;
    }
    if (pid == 0) {
        start_child(start);
    }
    close_now(f.output[1]);
    close_now(f.report[1]);
    int exec_error = 0;
    if (read(f.report[0], &exec_error, sizeof exec_error) == sizeof exec_error) {
        waitpid(pid, nullptr, 0);
        r.error = std::string("cannot run ") + program + ": " + std::strerror(exec_error);
        return r;
    }
    fcntl(f.output[0], F_SETFL, O_NONBLOCK);
#ifdef SYS_pidfd_open
    f.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
    clockid_t cpu_clock{};
    const bool cpu_known = clock_getcpuclockid(pid, &cpu_clock) == 0;

    const double deadline = clock_seconds(CLOCK_MONOTONIC) + clock_limit(limits);
    bool output_open = true;
    bool over_output = false;
    Ending stopped = Ending::exited;  // or why judge stopped it
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid) {
            break;
        }
        const double cpu = cpu_known ? clock_seconds(cpu_clock) : 0;
        const double left = deadline - clock_seconds(CLOCK_MONOTONIC);
        if (cpu > limits.cpu_seconds || left <= 0) {
            stopped = Ending::over_time;
            break;
        }
        if (watch_address_space > 0 && address_space_of(pid) > watch_address_space) {
            stopped = Ending::over_memory;
            break;
        }
        // CPU time grows no faster than the clock on one thread: the limit
        // cannot be passed before this; RLIMIT_CPU stops more threads.
        double wait = std::min(left, limits.cpu_seconds - cpu);
        if (f.pidfd < 0 || watch_address_space > 0) {
            wait = std::min(wait, watch_interval_ms / 1000.0);
        }
        pollfd fds[2] = {{f.pidfd, POLLIN, 0}, {output_open ? f.output[0] : -1, POLLIN, 0}};
        poll(fds, 2, static_cast<int>(std::ceil(wait * 1000)));
        if (output_open && fds[1].revents != 0) {
            output_open = take_output(f.output[0], r.output, over_output);
            if (over_output) {
                stopped = Ending::over_output;
                break;
            }
        }
    }
    // Its children go with it, the ones left holding its output among them,
    // and it goes too when judge stopped it.
    kill(-pid, SIGKILL);
    if (output_open && stopped == Ending::exited) {
        take_output(f.output[0], r.output, over_output);
        stopped = over_output ? Ending::over_output : stopped;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // The rest of its group, killed above, is judge's to reap once adopted.
    while (waitpid(-pid, nullptr, 0) > 0 || errno == EINTR) {
    }
    r.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    r.peak_bytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
    if (stopped != Ending::exited) {
        r.ending = stopped;
    } else if (WIFSIGNALED(status)) {
        r.ending = Ending::crashed;
        r.status = WTERMSIG(status);
    } else {
        r.ending = Ending::exited;
        r.status = WEXITSTATUS(status);
    }
    return r;
}

}  // namespace

std::string cannot_run(const std::string& program) {
    struct stat st {};
    const int error = stat(program.c_str(), &st) != 0      ? errno
                      : S_ISDIR(st.st_mode)                ? EISDIR
                      : access(program.c_str(), X_OK) != 0 ? errno
                                                           : 0;
    if (error != 0) {
        return std::strerror(error);
    }
    return S_ISREG(st.st_mode) ? "" : "not a regular file";
}

RunResult run_once(const std::string& program, const std::string& input, const Limits& limits) {
    adopt_orphans();
    RunResult r = attempt(program, input, limits, limits.memory_bytes, 0);
    const bool failed =
        r.ending == Ending::crashed || (r.ending == Ending::exited && r.status != 0);
    if (limits.memory_bytes > 0 && failed && r.cpu_seconds <= limits.cpu_seconds) {
        // The failure may be an allocation that the limit refused, which the
        // system does not tell: run it again without the limit, stopped once
        // its address space passes it. Either that, or a run that then
        // succeeds, says the limit was what it met.
        const RunResult probe = attempt(program, input, limits, 0, limits.memory_bytes);
        if (probe.ending == Ending::over_memory ||
            (probe.ending == Ending::exited && probe.status == 0)) {
            r.ending = Ending::over_memory;
        }
    }
    return r;
}
