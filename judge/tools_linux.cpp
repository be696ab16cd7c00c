// Running the user's own tools (compilers) outside any sandbox, and
// finding programs on PATH.

#include "run.h"
#include "sandbox_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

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
    close(out[0]);
    const int status = end_child(pid, true);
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
