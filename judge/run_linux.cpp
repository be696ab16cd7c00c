// A run on Linux, put together: the processes of keeper_linux.cpp started
// in the run's namespaces, watched for their CPU time, the clock, their
// output and, when judge asks, their address space, until the keeper
// reports the program's end.

#include "run.h"
#include "sandbox_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// How often a run is looked at where nothing wakes judge: while its address
// space is watched, and so that a program on many threads does not pass its
// CPU limit by far between two looks.
constexpr double watch_interval = 0.005;
constexpr double look_interval = 0.1;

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

// The descriptors that one run opens, each closed on exec and by the destructor.
struct RunFiles {
    int input = -1;
    int output[2] = {-1, -1};
    int error[2] = {-1, -1};
    int channel[2] = {-1, -1};
    int program = -1;  // a pidfd
    int keeper = -1;   // a pidfd

    ~RunFiles() {
        for (const int fd : {input, output[0], output[1], error[0], error[1], channel[0],
                             channel[1], program, keeper}) {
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

// Reads one message from the run's processes, with the id of its sender as
// judge's namespace numbers it; false at the end of the channel or when
// there is none yet (then `more`).
bool receive(int channel, Message& m, pid_t& sender, bool& more) {
    iovec part{&m, sizeof m};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(channel, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    more = got < 0 && (errno == EAGAIN || errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof m)) {
        return false;
    }
    sender = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
            ucred who{};
            std::memcpy(&who, CMSG_DATA(c), sizeof who);
            sender = who.pid;
        }
    }
    return true;
}

enum class Stop { none, over_time, over_clock, over_memory, over_output };

// One run, with its address space limited to `address_space`, or, with
// `watched` above 0, stopped as over_memory once its address space passes that.
RunResult attempt(const Sandbox& s, const Command& command, const Input& input,
                  const Limits& limits, rlim_t address_space, std::int64_t watched) {
    RunResult r;
    RunFiles f;
    reap_ended(s, false);
    const std::string run_dir = make_run_dir(s, r.error);
    if (!r.error.empty()) {
        return r;
    }
    struct Cleanup {
        const std::string& dir;
        ~Cleanup() { remove_tree(dir); }
    } cleanup{run_dir};

    const std::string fd_path = "/proc/self/fd/" + std::to_string(input.fd);
    f.input = open(fd_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.input < 0 || pipe2(f.output, O_CLOEXEC) != 0 || pipe2(f.error, O_CLOEXEC) != 0 ||
        socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, f.channel) != 0) {
        r.error = system_error("cannot prepare a run");
        return r;
    }
    const int yes = 1;
    setsockopt(f.channel[0], SOL_SOCKET, SO_PASSCRED, &yes, sizeof yes);

    Plan plan = plan_for(s, run_dir, false);
    const std::string seen_dir = plan.run_dir;  // as the run sees its folder
    const Strings argv(seen_argv(s, command.argv));
    const Strings envp({"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + seen_dir,
                        "TMPDIR=" + seen_dir, "LC_ALL=C"});
    plan.exe = command.argv[0].c_str();
    plan.argv = argv.pointers.data();
    plan.envp = envp.pointers.data();
    plan.input = f.input;
    plan.output = f.output[1];
    plan.error = f.error[1];
    plan.channel = f.channel[1];
    plan.cpu_seconds = static_cast<rlim_t>(std::ceil(limits.stop_seconds)) + 1;
    plan.address_space = address_space;
    plan.stack = static_cast<rlim_t>(limits.memory_bytes);

    const pid_t keeper = start_run(plan);
    if (keeper < 0) {
        r.error = system_error("cannot start a run");
        return r;
    }
    f.keeper = pidfd_of(keeper);
    close_now(f.output[1]);
    close_now(f.error[1]);
    close_now(f.channel[1]);
    fcntl(f.output[0], F_SETFL, O_NONBLOCK);
    fcntl(f.error[0], F_SETFL, O_NONBLOCK);

    double started_at = now();
    double deadline = started_at + setup_seconds;
    pid_t program = 0;
    clockid_t cpu_clock{};
    bool cpu_known = false;
    bool running = false;  // the program has exec'd, as far as the system says
    bool ended = false;    // the keeper has reported the program's end
    bool stopped = false;  // judge has killed the program
    Stop stop = Stop::none;
    bool output_open = true, error_open = true, channel_open = true;
    bool output_over = false, error_over = false;
    double cpu = 0;
    int status = 0;
    std::int64_t peak_kilobytes = -1;
    std::int64_t peak_address_kilobytes = -1;

    // Ends the program, reading its peak memory while it is still there.
    const auto stop_it = [&](Stop why) {
        stop = why;
        stopped = true;
        if (program > 0) {
            const Peaks peaks = peaks_of(program);
            peak_kilobytes = peaks.resident;
            peak_address_kilobytes = peaks.address_space;
            if (f.program >= 0) {
                kill_by_pidfd(f.program);
            }
        }
        deadline = std::min(deadline, now() + grace_seconds);
    };

    while (channel_open || output_open || error_open) {
        const double at = now();
        if (at >= deadline) {
            if (ended || stopped || program == 0) {
                break;  // its processes did not end in time: killing the keeper below ends them
            }
            stop_it(Stop::over_clock);
            continue;
        }
        if (program > 0 && !ended && !stopped) {
            cpu = cpu_known ? clock_seconds(cpu_clock) : 0;
            if (cpu > limits.stop_seconds) {
                stop_it(Stop::over_time);
                continue;
            }
            if (watched > 0 && running && address_space_of(program) > watched) {
                stop_it(Stop::over_memory);
                continue;
            }
        }
        double wait = deadline - at;
        if (program > 0 && !ended && !stopped) {
            wait = std::min({wait, limits.stop_seconds - cpu, look_interval});
            if (watched > 0) {
                wait = std::min(wait, watch_interval);
            }
        }
        pollfd fds[3] = {{channel_open ? f.channel[0] : -1, POLLIN, 0},
                         {output_open ? f.output[0] : -1, POLLIN, 0},
                         {error_open ? f.error[0] : -1, POLLIN, 0}};
        poll(fds, 3, static_cast<int>(std::ceil(std::max(wait, 0.0) * 1000)));
        if (output_open && fds[1].revents != 0) {
            output_open = take(f.output[0], r.output, max_output, output_over);
            if (output_over && !stopped && !ended) {
                stop_it(Stop::over_output);
            }
        }
        if (error_open && fds[2].revents != 0) {
            error_open = take(f.error[0], r.error_text, max_error_text, error_over);
        }
        if (channel_open && fds[0].revents != 0) {
            Message m{};
            pid_t sender = 0;
            bool more = false;
            while (receive(f.channel[0], m, sender, more)) {
                if (m.kind == Message::started && program == 0) {
                    program = sender;
                    f.program = pidfd_of(program);
                    cpu_known = clock_getcpuclockid(program, &cpu_clock) == 0;
                    started_at = now();
                    deadline = started_at + clock_limit(limits);
                    const char go = 'g';
                    send(f.channel[0], &go, 1, MSG_NOSIGNAL);
                } else if (m.kind == Message::running) {
                    running = true;
                } else if (m.kind == Message::ended) {
                    ended = true;
                    status = m.status;
                    if (!stopped) {
                        cpu = static_cast<double>(m.cpu_nanoseconds) / 1e9;
                        peak_kilobytes = m.peak_kilobytes;
                        peak_address_kilobytes = m.peak_address_kilobytes;
                    }
                    r.clock_seconds = now() - started_at;
                    deadline = std::min(deadline, now() + grace_seconds);
                } else if (m.kind == Message::exec_failed || m.kind == Message::setup_failed) {
                    errno = m.error;
                    r.error =
                        m.kind == Message::exec_failed
                            ? system_error("cannot run " + command.name)
                            : system_error(std::string("cannot contain a run: cannot ") + m.step);
                    deadline = std::min(deadline, now() + grace_seconds);
                }
            }
            channel_open = more;
        }
    }
    if (!ended && stopped) {
        r.clock_seconds = now() - started_at;
    }
    // A run that ended has only its namespaces left to go, which happens
    // without judge: its keeper is reaped later. Any other is ended now.
    if (!ended || f.keeper < 0) {
        kill(keeper, SIGKILL);
        while (waitpid(keeper, nullptr, 0) < 0 && errno == EINTR) {
        }
    } else {
        const std::scoped_lock held(s.ending_lock);
        s.ending.emplace_back(keeper, f.keeper);
        f.keeper = -1;
    }

    r.cpu_seconds = cpu;
    r.peak_bytes = std::max<std::int64_t>(peak_kilobytes, 0) * 1024;
    r.peak_address_bytes = peak_address_kilobytes >= 0 ? peak_address_kilobytes * 1024 : -1;
    if (!r.error.empty()) {
        r.ending = Ending::not_started;
    } else if (stop != Stop::none) {
        r.ending = stop == Stop::over_time     ? Ending::over_time
                   : stop == Stop::over_clock  ? Ending::over_clock
                   : stop == Stop::over_memory ? Ending::over_memory
                                               : Ending::over_output;
    } else if (!ended) {
        r.error = program == 0 ? "cannot start a run: not set up after " +
                                     std::to_string(static_cast<int>(setup_seconds)) + " s"
                               : "cannot contain a run: its keeper ended without a report";
        r.ending = Ending::not_started;
    } else if (WIFSIGNALED(status)) {
        r.ending = Ending::crashed;
        r.status = WTERMSIG(status);
    } else {
        r.ending = Ending::exited;
        r.status = WEXITSTATUS(status);
    }
    return r;
}

bool failed(const RunResult& r) {
    return r.ending == Ending::crashed || (r.ending == Ending::exited && r.status != 0);
}

}  // namespace

RunResult run_once(const Sandbox& sandbox, const Command& command, const Input& input,
                   const Limits& limits) {
    RunResult r =
        attempt(sandbox, command, input, limits, static_cast<rlim_t>(limits.memory_bytes), 0);
    if (failed(r) && r.cpu_seconds <= limits.cpu_seconds) {
        // The failure may be an allocation that the limit refused, which the
        // system does not tell: run it again without the limit, stopped once
        // its address space is seen past it, and read at its end. Only
        // going past it says the limit was met.
        const RunResult again =
            attempt(sandbox, command, input, limits, RLIM_INFINITY, limits.memory_bytes);
        if (again.ending == Ending::over_memory || again.peak_address_bytes > limits.memory_bytes) {
            r.ending = Ending::over_memory;
        } else if (!failed(again)) {
            r.not_repeated = true;
        }
    }
    return r;
}
