// judge's runs on POSIX systems, put together: a folder of judge's for the
// runs, each test's input as a sealed copy, and for each run the processes
// of keeper_posix.cpp, watched for their CPU time, the clock, their output
// and, when judge asks, their address space, until the keeper reports the
// program's end.

#include "run.h"
#include "sandbox_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>

class Sandbox {
public:
    std::string root;      // judge's folder, removed at the end
    std::string runs_dir;  // a folder for each run
    std::string bin_dir;   // built programs
    std::string set_dir;   // the set, as the system names it
    bool isolate = false;
    bool user_namespace = false;
    bool drop_user = false;
    mutable std::atomic<unsigned> next_run{0};

    // The keepers of runs that are over, still taking their namespaces
    // down, to be reaped later rather than waited for.
    mutable std::mutex ending_lock;
    mutable std::vector<std::pair<pid_t, int>> ending;  // id and pidfd
};

class Input {
public:
    int fd = -1;  // a sealed copy, reopened for each run so that no two share an offset
};

namespace {

// How often a run is looked at where nothing wakes judge: while its address
// space is watched, and so that a program on many threads does not pass its
// CPU limit by far between two looks.
constexpr double watch_interval = 0.005;
constexpr double look_interval = 0.1;

// How long judge waits for a run's processes to end once the run is over or
// stopped, before it kills them itself.
constexpr double grace_seconds = 2;

// How long setting a run up may take, until the program is about to exec:
// judge's own work, which the program's clock limit does not bound, and
// which a busy machine slows.
constexpr double setup_seconds = 30;

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double clock_seconds(clockid_t clock) {
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0) {
        return 0;
    }
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// A pipe that interrupt_runs writes to: readable from then on, it ends every
// run and compiler under way, and every later one, wherever each is waiting.
int interrupt_end(bool write_end) {
    static int ends[2] = {-1, -1};
    static std::once_flag made;
    std::call_once(made, [] { pipe2(ends, O_CLOEXEC | O_NONBLOCK); });
    return ends[write_end ? 1 : 0];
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

// Removes a folder that a run may have left unreadable or unwritable.
void remove_tree(const std::string& path) {
    std::error_code error;
    if (std::filesystem::remove_all(path, error) != static_cast<std::uintmax_t>(-1) && !error) {
        return;
    }
    chmod(path.c_str(), 0700);
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                const std::string child = path + "/" + name;
                struct stat st {};
                if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                    remove_tree(child);
                }
            }
        }
        closedir(dir);
    }
    std::filesystem::remove_all(path, error);
}

// Whether `path` is `dir` or lies under it; both as the system names them.
bool inside(const std::string& path, const std::string& dir) {
    return path == dir || dir == "/" || path.rfind(dir + "/", 0) == 0;
}

std::string real_path(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return "";
    }
    std::string result = real;
    std::free(real);
    return result;
}

// Whether every folder on the way to `dir`, and `dir` itself, lets others through.
bool others_can_enter(std::string dir) {
    for (;;) {
        struct stat st {};
        if (stat(dir.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) {
            return false;
        }
        if (dir == "/") {
            return true;
        }
        const std::size_t slash = dir.rfind('/');
        dir = slash == 0 ? "/" : dir.substr(0, slash);
    }
}

// Makes judge's folder in the first place for temporary files that is not
// inside the set, which the runs see covered, and that a run's user can
// reach when that is not judge's own.
std::string make_root(const std::string& set_dir, bool other_user, std::string& error) {
    std::vector<std::string> bases;
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && tmpdir[0] == '/') {
        bases.emplace_back(tmpdir);
    }
    bases.insert(bases.end(), {"/tmp", "/var/tmp", "/dev/shm"});
    for (const std::string& base : bases) {
        const std::string real = real_path(base);
        if (real.empty() || inside(real, set_dir) || (other_user && !others_can_enter(real))) {
            continue;
        }
        std::string name = real + "/judge-XXXXXX";
        if (mkdtemp(name.data()) != nullptr) {
            return name;
        }
        error = system_error("cannot make a folder in " + real);
    }
    if (error.empty()) {
        error = "no folder for temporary files lies outside " + set_dir;
    }
    return "";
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

int pidfd_of(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Reads what a pipe holds, keeping up to `bound` bytes in `kept`; sets
// `over` when there was more. False once the pipe is at its end.
bool take(int fd, std::string& kept, std::size_t bound, bool& over) {
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got > 0) {
            const std::size_t room = bound - std::min(bound, kept.size());
            kept.append(chunk, std::min(room, static_cast<std::size_t>(got)));
            over = over || static_cast<std::size_t>(got) > room;
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return got < 0 && errno == EAGAIN;
        }
    }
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

// The fixed environment of a run, and its arguments, as exec takes them.
struct Strings {
    std::vector<std::string> text;
    std::vector<char*> pointers;

    explicit Strings(std::vector<std::string> all) : text(std::move(all)) {
        for (std::string& s : text) {
            pointers.push_back(s.data());
        }
        pointers.push_back(nullptr);
    }
};

Plan plan_for(const Sandbox& s, const std::string& run_dir, bool probe) {
    Plan plan{};
    plan.run_dir = run_dir.c_str();
    plan.runs_dir = s.runs_dir.c_str();
    plan.set_dir = s.set_dir.c_str();
    plan.isolate = s.isolate;
    plan.user_namespace = s.user_namespace;
    plan.drop_user = s.drop_user;
    plan.uid = getuid();
    plan.gid = getgid();
    plan.probe = probe;
    plan.input = plan.output = plan.error = plan.channel = -1;
    return plan;
}

std::string make_run_dir(const Sandbox& s, std::string& error) {
    const std::string dir = s.runs_dir + "/" + std::to_string(s.next_run++);
    if (mkdir(dir.c_str(), 0700) != 0 || (s.drop_user && chown(dir.c_str(), nobody, nobody) != 0)) {
        error = system_error("cannot make a folder for a run in " + s.runs_dir);
    }
    return dir;
}

// Whether the namespaces can be made here: a run that only sets them up
// and says so, and whose namespaces are then taken down without judge.
bool namespaces_work(const Sandbox& s) {
    std::string error;
    const std::string run_dir = make_run_dir(s, error);
    int channel[2] = {-1, -1};
    if (!error.empty() || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
        return false;
    }
    Plan plan = plan_for(s, run_dir, true);
    plan.exe = "/";
    plan.channel = channel[1];
    const pid_t keeper = start_run(plan);
    close(channel[1]);
    Message m{};
    pollfd answer{channel[0], POLLIN, 0};
    const bool ready = keeper > 0 && poll(&answer, 1, static_cast<int>(setup_seconds * 1000)) > 0 &&
                       recv(channel[0], &m, sizeof m, MSG_DONTWAIT) == sizeof m &&
                       m.kind == Message::ended;
    close(channel[0]);
    if (keeper > 0) {
        const std::scoped_lock held(s.ending_lock);
        s.ending.emplace_back(keeper, pidfd_of(keeper));
    }
    remove_tree(run_dir);
    return ready;
}

// Reaps the keepers of runs that are over; with `all`, waits for each,
// killing one that takes longer than the grace, so that none outlives judge.
void reap_ended(const Sandbox& s, bool all) {
    const std::scoped_lock held(s.ending_lock);
    std::erase_if(s.ending, [all](const std::pair<pid_t, int>& keeper) {
        pollfd end{keeper.second, POLLIN, 0};
        const bool gone = keeper.second >= 0 &&
                          poll(&end, 1, all ? static_cast<int>(grace_seconds * 1000) : 0) > 0;
        if (!gone && !all) {
            return false;
        }
        if (!gone) {
            kill(keeper.first, SIGKILL);
        }
        while (waitpid(keeper.first, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (keeper.second >= 0) {
            close(keeper.second);
        }
        return true;
    });
}

enum class Stop { none, over_time, over_clock, over_memory, over_output, interrupted };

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

    const Strings argv(command.argv);
    const Strings envp(
        {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + run_dir, "TMPDIR=" + run_dir, "LC_ALL=C"});
    Plan plan = plan_for(s, run_dir, false);
    plan.exe = command.argv[0].c_str();
    plan.argv = argv.pointers.data();
    plan.envp = envp.pointers.data();
    plan.input = f.input;
    plan.output = f.output[1];
    plan.error = f.error[1];
    plan.channel = f.channel[1];
    plan.cpu_seconds = static_cast<rlim_t>(cpu_backstop_seconds(limits.stop_seconds));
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
                syscall(SYS_pidfd_send_signal, f.program, SIGKILL, nullptr, 0U);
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
        pollfd fds[4] = {{channel_open ? f.channel[0] : -1, POLLIN, 0},
                         {output_open ? f.output[0] : -1, POLLIN, 0},
                         {error_open ? f.error[0] : -1, POLLIN, 0},
                         {!ended && !stopped ? interrupt_end(false) : -1, POLLIN, 0}};
        poll(fds, 4, static_cast<int>(std::ceil(std::max(wait, 0.0) * 1000)));
        if (fds[3].revents != 0) {
            stop_it(Stop::interrupted);
            break;  // its keeper is killed below, and with it the rest of the run
        }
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
                   : stop == Stop::interrupted ? Ending::interrupted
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

void SandboxDeleter::operator()(Sandbox* s) const {
    reap_ended(*s, true);
    remove_tree(s->root);
    sweep_adopted();  // what a run left to judge when its keeper was killed
    delete s;
}

void InputDeleter::operator()(Input* i) const {
    close(i->fd);
    delete i;
}

SandboxPtr open_sandbox(const SandboxOptions& options, std::string& error) {
    // Descriptors 0 to 2 open, so that none of a run's own lands there.
    int fd = open("/dev/null", O_RDWR);
    while (fd >= 0 && fd <= 2) {
        fd = open("/dev/null", O_RDWR);
    }
    if (fd >= 0) {
        close(fd);
    }
    not_dumpable();
    become_subreaper();
    SandboxPtr s(new Sandbox);
    s->set_dir = real_path(options.set_dir);
    if (s->set_dir.empty()) {
        error = system_error(options.set_dir);
        return nullptr;
    }
    s->drop_user = geteuid() == 0;
    s->root = make_root(s->set_dir, s->drop_user, error);
    if (s->root.empty()) {
        return nullptr;
    }
    // As root, the runs' user must find its way to its own folder and to
    // the built programs, and to nothing else of judge's.
    const mode_t shared = s->drop_user ? 0711 : 0700;
    s->runs_dir = s->root + "/runs";
    s->bin_dir = s->root + "/bin";
    if (chmod(s->root.c_str(), shared) != 0 || mkdir(s->runs_dir.c_str(), shared) != 0 ||
        mkdir(s->bin_dir.c_str(), s->drop_user ? 0755 : 0700) != 0) {
        error = system_error("cannot make a folder in " + s->root);
        return nullptr;
    }
    if (options.isolate) {
        s->isolate = true;
        s->user_namespace = !s->drop_user;
        s->isolate = namespaces_work(*s);
        s->user_namespace = s->isolate && s->user_namespace;
    }
    return s;
}

std::string programs_dir(const Sandbox& sandbox) { return sandbox.bin_dir; }

std::string weaker_containment(const Sandbox&) { return ""; }

void interrupt_runs(const Sandbox&) {
    const char stop = 's';
    if (write(interrupt_end(true), &stop, 1) < 0) {
        // Already written, and the pipe full: it is readable all the same.
    }
}

std::string containment(const Sandbox& s) {
    const std::string user = s.drop_user ? ", as user 65534" : "";
    if (!s.isolate) {
        return "a process group and its adopted processes, without namespaces" + user;
    }
    return std::string("PID, mount and IPC namespaces") +
           (s.user_namespace ? " in a user namespace" : "") + user;
}

InputPtr make_input(const Sandbox& s, const std::string& path, std::string& error) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        error = system_error(path);
        return nullptr;
    }
    InputPtr input(new Input);
    input->fd = sealed_copy(file, s.root);
    close(file);
    if (input->fd < 0) {
        error = system_error("cannot copy " + path);
        return nullptr;
    }
    return input;
}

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

namespace {

bool is_script(const std::string& path) {
    char start[2] = {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool script = fd >= 0 && read(fd, start, 2) == 2 && start[0] == '#' && start[1] == '!';
    if (fd >= 0) {
        close(fd);
    }
    return script;
}

}  // namespace

std::string find_on_path(const std::string& name, bool binary_only) {
    if (name.find('/') != std::string::npos) {
        return cannot_run(name).empty() ? name : "";
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        const std::string candidate = dir + "/" + name;
        if (cannot_run(candidate).empty() && !(binary_only && is_script(candidate))) {
            return candidate;
        }
        at = end + 1;
    }
    return "";
}

int run_tool(const std::vector<std::string>& argv, std::string& said, double seconds) {
    constexpr std::size_t bound = 65536;
    int out[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) {
        said = system_error("cannot make a pipe");
        return -1;
    }
    const std::string exe = find_on_path(argv[0]);
    const Strings args(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);  // a group of its own, to be stopped as a whole
        sigset_t none;  // judge's threads hold the stop signals blocked; a compiler must not
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, 0) < 0 || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0) {
            _exit(127);
        }
        execv(exe.c_str(), args.pointers.data());
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        said = system_error("cannot start " + argv[0]);
        return -1;
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    const double deadline = now() + seconds;
    bool over = false, open_end = true, late = false, interrupted = false;
    while (open_end) {
        const double left = deadline - now();
        if (left <= 0) {
            late = true;
            break;
        }
        pollfd fds[2] = {{out[0], POLLIN, 0}, {interrupt_end(false), POLLIN, 0}};
        poll(fds, 2, static_cast<int>(std::ceil(left * 1000)));
        if (fds[1].revents != 0) {
            interrupted = true;
            break;
        }
        open_end = take(out[0], said, bound, over);
    }
    kill(-pid, SIGKILL);
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (interrupted) {
        said += argv[0] + " was stopped: judge was interrupted\n";
        return -1;
    }
    if (late) {
        said += argv[0] + " ran past " + std::to_string(static_cast<int>(seconds)) +
                " s and was stopped\n";
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
