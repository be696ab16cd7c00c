// verify: checks the ten files of a test set that gen wrote, the format and
// bounds of every input and every answer against a second solution.

#include "formats.h"
#include "rays.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int first_test = 51;
constexpr int last_test = 55;

constexpr int exit_valid = 0;
constexpr int exit_invalid = 1;
constexpr int exit_trouble = 2;  // a usage error, or verify itself could not work

const char usage[] =
    "usage: verify [DIR]\n"
    "Checks the test set .51.in to .55.out in DIR (the current directory by default):\n"
    "each input file's format and bounds, and each answer against a second solution.\n"
    "Exit status: 0 all ten files valid, 1 a problem found, 2 usage error or DIR unreadable.\n";

// A file's bytes, in storage made once for the largest file it may hold
// and never cleared, since every read overwrites what it uses.
struct FileBytes {
    explicit FileBytes(std::size_t limit)
        : data(std::make_unique_for_overwrite<char[]>(limit + 1)), capacity(limit + 1) {}
    std::string_view view() const { return {data.get(), size}; }

    std::unique_ptr<char[]> data;
    std::size_t capacity;
    std::size_t size = 0;
};

// The file calls that differ by platform, each returning 0 or an errno (-1
// for a file that is not a regular one). open_regular opens a regular file
// for reading without blocking on it; on Windows in binary mode, so that no
// CR LF is translated and no Ctrl-Z ends the file early. folder_error says
// why the files in `dir` cannot be opened by name.
#ifdef _WIN32
int open_regular(const std::string& path, int& fd) {
    struct _stat64 st {};
    if (_stat64(path.c_str(), &st) != 0) {
        return errno;
    }
    if ((st.st_mode & _S_IFMT) == _S_IFDIR) {
        return EISDIR;
    }
    if ((st.st_mode & _S_IFMT) != _S_IFREG) {
        return -1;
    }
    fd = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    return fd < 0 ? errno : 0;
}
long read_some(int fd, char* into, std::size_t count) {
    return _read(fd, into, static_cast<unsigned>(std::min<std::size_t>(count, 1U << 30)));
}
void close_file(int fd) { _close(fd); }
int folder_error(std::string dir) {
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) {
        dir.pop_back();  // the C runtime's stat takes no trailing separator
    }
    struct _stat64 st {};
    if (_stat64(dir.c_str(), &st) != 0) {
        return errno;
    }
    return (st.st_mode & _S_IFMT) == _S_IFDIR ? 0 : ENOTDIR;
}
#else
int open_regular(const std::string& path, int& fd) {
    // Non-blocking, so that a FIFO put in a file's place cannot stall us.
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat st {};
    const int error = fstat(fd, &st) != 0    ? errno
                      : S_ISDIR(st.st_mode)  ? EISDIR
                      : !S_ISREG(st.st_mode) ? -1
                                             : 0;
    if (error != 0) {
        close(fd);
    }
    return error;
}
long read_some(int fd, char* into, std::size_t count) { return read(fd, into, count); }
void close_file(int fd) { close(fd); }
int folder_error(const std::string& dir) {
    struct stat st {};
    // Through "DIR/.", so that a folder we may not search fails here, once.
    return stat((dir + "/.").c_str(), &st) == 0 ? 0 : errno;
}
#endif

// Reads at most the capacity of `bytes` from a regular file: enough for any
// valid file plus one byte to show that it is too long, however large it is.
// Returns 0, or the errno that explains why the file cannot be read.
int read_capped(const std::string& path, FileBytes& bytes) {
    bytes.size = 0;
    int fd = -1;
    int error = open_regular(path, fd);
    const bool opened = error == 0;
    while (error == 0 && bytes.size < bytes.capacity) {
        const long got = read_some(fd, bytes.data.get() + bytes.size, bytes.capacity - bytes.size);
        if (got > 0) {
            bytes.size += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    if (opened) {
        close_file(fd);
    }
    return error;
}

std::string problem(const std::string& file, const Fault& f) {
    return file + ":" + std::to_string(f.line) + ": " + f.message;
}

std::string unreadable(const std::string& file, int error) {
    return file + ": " + (error < 0 ? "not a regular file" : std::strerror(error));
}

std::string in_name(int t) { return "." + std::to_string(t) + ".in"; }
std::string out_name(int t) { return "." + std::to_string(t) + ".out"; }

// The smallest and the largest value that one bounded number of the inputs
// takes over the whole set, against its limits.
struct Range {
    const char* name;
    std::int32_t low_limit;
    std::int32_t high_limit;
    std::int32_t low = std::numeric_limits<std::int32_t>::max();
    std::int32_t high = std::numeric_limits<std::int32_t>::min();

    void add(std::int32_t v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }

    void print() const {
        const bool low_reached = low == low_limit;
        const bool high_reached = high == high_limit;
        const std::string reached = low_reached && high_reached ? "both"
                                    : low_reached               ? std::to_string(low_limit)
                                    : high_reached              ? std::to_string(high_limit)
                                                                : "neither";
        std::printf("%s: %d to %d (limits %d and %d: %s reached)\n", name, low, high, low_limit,
                    high_limit, reached.c_str());
    }
};

// One test: its two files as read, and the first problem of each. All its
// storage is made before the tests are checked, since memory mapped on one
// thread stalls the page faults of the others.
struct TestCheck {
    TestCheck(const std::string& prefix, int test)
        : t(test), in_path(prefix + in_name(t)), out_path(prefix + out_name(t)) {
        input.points.reserve(max_points);
    }

    int t;
    std::string in_path;  // as the user named the folder
    std::string out_path;
    FileBytes input_bytes{max_input_size(native_line_end)};
    FileBytes answer_bytes{max_answer_size};
    TestInput input;
    bool input_read = false;  // the input file keeps its format and bounds
    std::string input_problem;
    std::optional<std::int32_t> answer;  // once the answer file reads clean
    std::string answer_problem;
    std::int64_t expected = 0;  // the second solution's answer to a clean input
    Range x{"x", -coordinate_bound, coordinate_bound};  // over a clean input's points
    Range y{"y", -coordinate_bound, coordinate_bound};
};

// Reads and checks one test's files. Tests share nothing here, so that
// each can be checked on a thread of its own.
void check_test(TestCheck& c) {
    if (const int error = read_capped(c.in_path, c.input_bytes)) {
        c.input_problem = unreadable(c.in_path, error);
    } else if (const auto fault = read_input(c.input_bytes.view(), c.input)) {
        c.input_problem = problem(c.in_path, *fault);
    } else {
        c.input_read = true;
        c.expected = most_on_one_ray(c.input);
        for (const RayPoint& p : c.input.points) {
            c.x.add(p.x);
            c.y.add(p.y);
        }
    }

    std::int32_t answer = 0;
    if (const int error = read_capped(c.out_path, c.answer_bytes)) {
        c.answer_problem = unreadable(c.out_path, error);
    } else if (const auto fault = read_answer(c.answer_bytes.view(), answer)) {
        c.answer_problem = problem(c.out_path, *fault);
    } else {
        c.answer = answer;
    }
}

// Checks every test at once, one thread each, or in turn where threads
// cannot be had.
void check_all(std::vector<TestCheck>& checks) {
    std::vector<std::thread> threads;
    for (TestCheck& c : checks) {
        try {
            threads.emplace_back(check_test, std::ref(c));
        } catch (const std::system_error&) {
            check_test(c);
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// Judges test t from what was read, on stderr its problems and on stdout its
// verdict; `checks` holds the tests before it, so that a copy of an earlier
// input is caught. Returns whether the test is valid.
bool judge(std::vector<TestCheck>& checks, std::size_t i) {
    TestCheck& c = checks[i];
    bool input_ok = c.input_read;
    for (std::size_t earlier = 0; earlier < i && input_ok; ++earlier) {
        if (checks[earlier].input_read &&
            checks[earlier].input_bytes.view() == c.input_bytes.view()) {
            c.input_problem = c.in_path + ": same as " + in_name(checks[earlier].t);
            input_ok = false;
        }
    }
    bool answer_ok = false;
    if (c.answer && c.input_read) {
        answer_ok = *c.answer == c.expected;
        if (!answer_ok) {
            c.answer_problem =
                problem(c.out_path,
                        {1, "answer " + std::to_string(*c.answer) + " is wrong: " + in_name(c.t) +
                                " has " + std::to_string(c.expected) + " points on one ray"});
        }
    }
    for (const std::string* message : {&c.input_problem, &c.answer_problem}) {
        if (!message->empty()) {
            std::fprintf(stderr, "%s\n", message->c_str());
        }
    }
    if (input_ok && answer_ok) {
        std::printf("%d: ok, %zu points, answer %d\n", c.t, c.input.points.size(), *c.answer);
        return true;
    }
    std::printf("%d: FAIL\n", c.t);
    return false;
}

// Prints the ranges of the point count and the coordinates over the set.
void print_ranges(const std::vector<TestCheck>& checks) {
    Range n{"N", min_points, max_points};
    Range x{"x", -coordinate_bound, coordinate_bound};
    Range y{"y", -coordinate_bound, coordinate_bound};
    for (const TestCheck& c : checks) {
        n.add(static_cast<std::int32_t>(c.input.points.size()));
        x.add(c.x.low);
        x.add(c.x.high);
        y.add(c.y.low);
        y.add(c.y.high);
    }
    n.print();
    x.print();
    y.print();
}

// Closes standard output, where `what` went; a failure there is verify's own.
int finish(const char* what, int status) {
    if (std::fclose(stdout) != 0) {
        std::fprintf(stderr, "verify: cannot write the %s: %s\n", what, std::strerror(errno));
        return exit_trouble;
    }
    return status;
}

int usage_error(const char* message, const char* arg) {
    std::fprintf(stderr, "verify: %s '%s'\n%s", message, arg, usage);
    return exit_trouble;
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir_name = nullptr;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_done && arg == "--help") {
            std::fputs(usage, stdout);
            return finish("usage", exit_valid);
        }
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option", argv[i]);
        } else if (dir_name != nullptr) {
            return usage_error("one DIR at most; extra operand", argv[i]);
        } else {
            dir_name = argv[i];
        }
    }

    const std::string dir = dir_name != nullptr ? dir_name : ".";
    if (const int error = folder_error(dir)) {
        std::fprintf(stderr, "verify: cannot read %s: %s\n", dir.c_str(), std::strerror(error));
        return exit_trouble;
    }
    // Files are named as the user named the folder: none given, none shown.
    std::string prefix = dir_name != nullptr ? dir_name : "";
    if (!prefix.empty() && prefix.back() != '/') {
        prefix += '/';
    }

    std::vector<TestCheck> checks;
    checks.reserve(last_test - first_test + 1);
    for (int t = first_test; t <= last_test; ++t) {
        checks.emplace_back(prefix, t);
    }
    check_all(checks);
    bool all_valid = true;
    bool all_read = true;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        all_valid = judge(checks, i) && all_valid;
        all_read = all_read && checks[i].input_read;
    }
    if (all_read) {
        print_ranges(checks);
    }

    return finish("report", all_valid ? exit_valid : exit_invalid);
}
