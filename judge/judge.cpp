// judge: runs solutions on tests 51 to 55 of a set, one run at a time, and
// prints a row of verdicts for each, with whether it meets what the name of
// its folder expects of it.

#include "run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int first_test = 51;
constexpr int last_test = 55;

constexpr int exit_met = 0;
constexpr int exit_not_met = 1;
constexpr int exit_trouble =
    2;  // a usage error, tests that cannot be read, a program that cannot run

// Bounds on what the options may ask for.
constexpr double max_time_limit = 3600;
constexpr long max_memory_limit = 1L << 20;  // megabytes: a terabyte
constexpr std::int64_t megabyte = std::int64_t{1} << 20;

const char usage[] =
    "usage: judge [--time-limit SECONDS] [--memory-limit MEGABYTES] DIR PROGRAM...\n"
    "Runs each PROGRAM, with no arguments, on tests 51 to 55 of DIR, the input on its\n"
    "standard input, and prints a verdict for each test: AC, WA (wrong or no answer),\n"
    "RE (killed by a signal or a nonzero exit), TLE (over the CPU time limit, 2 s by\n"
    "default, or far past it by the clock) or MLE (over the memory limit, none by\n"
    "default), then the longest time, the largest memory, and whether the verdicts\n"
    "meet what the program's folder expects: accepted, every test AC; wrong_answer,\n"
    "time_limit_exceeded, run_time_error, at least one WA, TLE or RE.\n"
    "Exit status: 0 every expectation met, 1 one not met, 2 usage error, tests that\n"
    "cannot be read, or a PROGRAM that cannot be run.\n";

// The words of `text`, split at whitespace.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> found;
    const char* const space = " \t\n\v\f\r";
    for (std::size_t at = text.find_first_not_of(space); at != std::string_view::npos;) {
        const std::size_t end = std::min(text.find_first_of(space, at), text.size());
        found.push_back(text.substr(at, end - at));
        at = text.find_first_not_of(space, end);
    }
    return found;
}

// One test of the set: its input file and the answer that its answer file holds.
struct Test {
    std::string input;
    std::string answer;
};

std::string file_in(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Opens a regular file, and reads up to max_output bytes and one more of it
// into `bytes` unless that is null; returns an error message, or an empty one.
std::string open_small_file(const std::string& path, std::string* bytes) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return path + ": " + std::strerror(errno);
    }
    if ((st.st_mode & S_IFMT) != S_IFREG) {
        return path + ": not a regular file";
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return path + ": " + std::strerror(errno);
    }
    bool failed = false;
    if (bytes != nullptr) {
        bytes->clear();
        char chunk[4096];
        while (bytes->size() <= max_output) {
            const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
            bytes->append(chunk, got);
            if (got < sizeof chunk) {
                break;
            }
        }
        failed = std::ferror(file) != 0;
    }
    std::fclose(file);
    return failed ? path + ": cannot be read" : "";
}

// Reads the five tests of `dir`: each input must be a regular file that can
// be opened, each answer file must hold one word. The inputs are left to
// the runs to read. Returns an error message,
// or an empty one.
std::string read_tests(const std::string& dir, std::vector<Test>& tests) {
    for (int t = first_test; t <= last_test; ++t) {
        const std::string number = "." + std::to_string(t);
        Test test{file_in(dir, number + ".in"), ""};
        const std::string answer_file = file_in(dir, number + ".out");
        std::string bytes;
        std::string error = open_small_file(test.input, nullptr);
        if (error.empty()) {
            error = open_small_file(answer_file, &bytes);
        }
        if (!error.empty()) {
            return error;
        }
        const auto answer = words(bytes);
        if (answer.size() != 1) {
            return answer_file + ": holds " + std::to_string(answer.size()) +
                   " words; an answer file holds one";
        }
        test.answer = answer[0];
        tests.push_back(std::move(test));
    }
    return "";
}

enum class Verdict { AC, WA, RE, TLE, MLE };

const char* name_of(Verdict v) {
    static const char* const names[] = {"AC", "WA", "RE", "TLE", "MLE"};
    return names[static_cast<int>(v)];
}

Verdict verdict_of(const RunResult& r, const Test& test, const Limits& limits) {
    if (r.ending == Ending::over_time || r.cpu_seconds > limits.cpu_seconds) {
        return Verdict::TLE;
    }
    if (r.ending == Ending::over_memory) {
        return Verdict::MLE;
    }
    if (r.ending == Ending::crashed || (r.ending == Ending::exited && r.status != 0)) {
        return Verdict::RE;
    }
    const auto said = words(r.output);
    const bool right = r.ending == Ending::exited && said.size() == 1 && said[0] == test.answer;
    return right ? Verdict::AC : Verdict::WA;
}

// What the name of a program's folder expects of its verdicts: every one
// of them, or at least one, to be `verdict`.
struct Expectation {
    const char* folder;
    Verdict verdict;
    bool every;
};

constexpr Expectation expectations[] = {
    {"accepted", Verdict::AC, true},
    {"wrong_answer", Verdict::WA, false},
    {"time_limit_exceeded", Verdict::TLE, false},
    {"run_time_error", Verdict::RE, false},
};

// "met", "NOT MET", or "-" for a folder that expects nothing.
const char* expectation_column(const std::string& program, const std::vector<Verdict>& verdicts,
                               bool& all_met) {
    // The folder as the program was named: "a/b/prog" is in "b".
    const std::string folder = std::filesystem::path(program).parent_path().filename().string();
    for (const Expectation& e : expectations) {
        if (folder == e.folder) {
            const auto is = [&e](Verdict v) { return v == e.verdict; };
            const bool met = e.every ? std::all_of(verdicts.begin(), verdicts.end(), is)
                                     : std::any_of(verdicts.begin(), verdicts.end(), is);
            all_met = all_met && met;
            return met ? "met" : "NOT MET";
        }
    }
    return "-";
}

// The table: the program as named, a column a test, the longest time, the
// largest memory, and the expectation.
void print_header(int width) {
    std::printf("%-*s", width, "program");
    for (int t = first_test; t <= last_test; ++t) {
        std::printf("  %-3d", t);
    }
    std::printf("  %7s  %9s  %s\n", "time", "memory", "expected");
}

// Prints a row as soon as its program has run, so that a long run shows
// its progress; false when it cannot be written.
bool print_row(int width, const std::string& program, const std::vector<Verdict>& verdicts,
               double time, std::int64_t memory, const char* expected) {
    std::printf("%-*s", width, program.c_str());
    for (const Verdict v : verdicts) {
        std::printf("  %-3s", name_of(v));
    }
    const double mb = static_cast<double>(memory) / static_cast<double>(megabyte);
    std::printf("  %5.2f s  %6.1f MB  %s\n", time, mb, expected);
    return std::fflush(stdout) == 0;
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "judge: %s\n%s", message.c_str(), usage);
    return exit_trouble;
}

int trouble(const std::string& message) {
    std::fprintf(stderr, "judge: %s\n", message.c_str());
    return exit_trouble;
}

// Closes standard output, where the table went; a failure there is judge's own.
int finish(const char* what, int status) {
    if (std::fclose(stdout) != 0) {
        std::fprintf(stderr, "judge: cannot write the %s: %s\n", what, std::strerror(errno));
        return exit_trouble;
    }
    return status;
}

// Reads a number that must be positive and at most `most`; false otherwise.
bool positive_number(const char* text, double most, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return *text != '\0' && *end == '\0' && errno == 0 && value > 0 && value <= most;
}

}  // namespace

int main(int argc, char** argv) {
    Limits limits;
    std::vector<std::string> operands;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg == "--help") {
            std::fputs(usage, stdout);
            return finish("usage", exit_met);
        }
        const std::size_t equals = arg.find('=');
        const std::string option = arg.substr(0, equals);
        if (option != "--time-limit" && option != "--memory-limit") {
            return usage_error("unknown option '" + arg + "'");
        }
        if (equals == std::string::npos && i + 1 == argc) {
            return usage_error(option + " needs a value");
        }
        const char* value = equals != std::string::npos ? argv[i] + equals + 1 : argv[++i];
        double number = 0;
        if (option == "--time-limit") {
            if (!positive_number(value, max_time_limit, number)) {
                return usage_error(
                    "--time-limit takes seconds, more than 0 and at most 3600, not '" +
                    std::string(value) + "'");
            }
            limits.cpu_seconds = number;
        } else {
            if (!positive_number(value, max_memory_limit, number) || number != std::floor(number)) {
                return usage_error(
                    "--memory-limit takes whole megabytes, from 1 to 1048576, not '" +
                    std::string(value) + "'");
            }
            limits.memory_bytes = static_cast<std::int64_t>(number) * megabyte;
        }
    }
    if (operands.size() < 2) {
        return usage_error(operands.empty() ? "no DIR and no PROGRAM given" : "no PROGRAM given");
    }
    const std::string dir = operands[0];
    const std::vector<std::string> programs(operands.begin() + 1, operands.end());

    std::vector<Test> tests;
    if (const std::string error = read_tests(dir, tests); !error.empty()) {
        return trouble("cannot read the tests: " + error);
    }
    std::size_t width = std::string_view("program").size();
    for (const std::string& program : programs) {
        if (const std::string why = cannot_run(program); !why.empty()) {
            return trouble("cannot run " + program + ": " + why);
        }
        width = std::max(width, program.size());
    }

    bool all_met = true;
    for (const std::string& program : programs) {
        std::vector<Verdict> verdicts;
        double longest = 0;
        std::int64_t largest = 0;
        for (const Test& test : tests) {
            const RunResult r = run_once(program, test.input, limits);
            if (r.ending == Ending::not_started) {
                std::fflush(stdout);
                return trouble(r.error);
            }
            verdicts.push_back(verdict_of(r, test, limits));
            longest = std::max(longest, r.cpu_seconds);
            largest = std::max(largest, r.peak_bytes);
        }
        const char* expected = expectation_column(program, verdicts, all_met);
        if (&program == &programs.front()) {
            print_header(static_cast<int>(width));  // once the first program has run at all
        }
        if (!print_row(static_cast<int>(width), program, verdicts, longest, largest, expected)) {
            return trouble(std::string("cannot write the table: ") + std::strerror(errno));
        }
    }
    return finish("table", all_met ? exit_met : exit_not_met);
}
