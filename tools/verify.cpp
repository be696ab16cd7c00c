// verify: checks the ten files of a test set that gen wrote, the format and
// bounds of every input and every answer against a second solution.

#include "formats.h"
#include "rays.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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

// Reads at most `limit` + 1 bytes of a regular file: enough for any valid
// file plus one byte to show that it is too long, however large it is.
// Returns 0, or the errno that explains why the file cannot be read.
int read_capped(int dir, const char* name, std::size_t limit, std::string& bytes) {
    // Non-blocking, so that a FIFO put in a file's place cannot stall us.
    const int fd = openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        error = -1;
    }
    std::size_t size = 0;
    bytes.resize(error == 0 ? limit + 1 : 0);
    while (error == 0 && size < bytes.size()) {
        const ssize_t got = read(fd, bytes.data() + size, bytes.size() - size);
        if (got > 0) {
            size += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    close(fd);
    bytes.resize(size);
    return error;
}

void report(const std::string& file, const Fault& f) {
    std::fprintf(stderr, "%s:%ld: %s\n", file.c_str(), f.line, f.message.c_str());
}

void report_unreadable(const std::string& file, int error) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(),
                 error < 0 ? "not a regular file" : std::strerror(error));
}

// Checks test t, reporting the first problem of each of its two files.
bool verify_test(int dir, const std::string& prefix, int t, TestInput& input) {
    const std::string in_name = "." + std::to_string(t) + ".in";
    const std::string out_name = "." + std::to_string(t) + ".out";
    std::string bytes;

    bool input_ok = false;
    if (const int error = read_capped(dir, in_name.c_str(), max_input_size, bytes)) {
        report_unreadable(prefix + in_name, error);
    } else if (const auto fault = read_input(bytes, input)) {
        report(prefix + in_name, *fault);
    } else {
        input_ok = true;
    }

    bool answer_ok = false;
    std::int32_t answer = 0;
    if (const int error = read_capped(dir, out_name.c_str(), max_answer_size, bytes)) {
        report_unreadable(prefix + out_name, error);
    } else if (const auto fault = read_answer(bytes, answer)) {
        report(prefix + out_name, *fault);
    } else if (input_ok) {
        const std::int64_t expected = most_on_one_ray(input);
        answer_ok = answer == expected;
        if (!answer_ok) {
            report(prefix + out_name,
                   {1, "answer " + std::to_string(answer) + " is wrong: " + in_name + " has " +
                           std::to_string(expected) + " points on one ray"});
        }
    }

    if (input_ok && answer_ok) {
        std::printf("%d: ok, %zu points, answer %d\n", t, input.points.size(), answer);
    } else {
        std::printf("%d: FAIL\n", t);
    }
    return input_ok && answer_ok;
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

    const int dir = open(dir_name != nullptr ? dir_name : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        std::fprintf(stderr, "verify: cannot read %s: %s\n", dir_name != nullptr ? dir_name : ".",
                     std::strerror(errno));
        return exit_trouble;
    }
    // Files are named as the user named the folder: none given, none shown.
    std::string prefix = dir_name != nullptr ? dir_name : "";
    if (!prefix.empty() && prefix.back() != '/') {
        prefix += '/';
    }

    TestInput input;  // reused, so that its storage is allocated once
    bool all_valid = true;
    for (int t = first_test; t <= last_test; ++t) {
        all_valid = verify_test(dir, prefix, t, input) && all_valid;
    }
    close(dir);

    return finish("report", all_valid ? exit_valid : exit_invalid);
}
