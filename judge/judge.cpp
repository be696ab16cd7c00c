// judge: runs solutions on tests 51 to 55 of a set, several runs at once,
// and prints a row of verdicts for each, with whether it meets what the
// name of its folder expects of it; then why each failed run failed.

#include "programs.h"
#include "run.h"
#include "verdicts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int first_test = 51;
constexpr int last_test = 55;
constexpr int test_count = last_test - first_test + 1;

constexpr int exit_met = 0;
constexpr int exit_not_met = 1;
constexpr int exit_trouble =
    2;  // a usage error, tests that cannot be read, a program that cannot run

// Bounds on what the options may ask for, and on the files of a set.
constexpr double max_time_limit = 3600;
constexpr double max_memory_limit = 1 << 20;  // megabytes: a terabyte
constexpr int max_jobs = 1024;
constexpr std::uintmax_t max_input_bytes = std::uintmax_t{1} << 28;
constexpr std::uintmax_t max_answer_bytes = max_output;

// Lines of a program's standard error shown after the table.
constexpr std::size_t error_lines_shown = 3;

const char usage[] =
    "usage: judge [-j N] [-v] [--time-limit SECONDS] [--memory-limit MEGABYTES]\n"
    "             [--no-namespaces] [--no-control-groups] DIR PROGRAM...\n"
    "Runs each PROGRAM on tests 51 to 55 of DIR, the input on its standard input, and\n"
    "prints a verdict for each test: AC, WA (wrong or no answer), RE (killed by a\n"
    "signal or a nonzero exit), TLE (over the CPU time limit, 2 s by default, or far\n"
    "past it by the clock), MLE (over the memory limit, 2048 MB by default) or CE (did\n"
    "not compile); then the longest time, the largest memory, and whether the verdicts\n"
    "meet what the program's folder expects (accepted, wrong_answer,\n"
    "time_limit_exceeded, run_time_error, rejected, brute_force), and why each\n"
    "program's first failed run failed.\n"
    "A PROGRAM is an executable, a source (.c, .cpp, .cc, .cxx, built with $CC or\n"
    "$CXX; .py, run with python3), or a folder of them.\n"
    "  -j, --jobs N       up to N runs at once (default: half the cores)\n"
    "  -v, --verbose      list every run\n"
    "  --no-namespaces    contain runs without namespaces\n"
    "  --no-control-groups  limit runs per process, without control groups\n"
    "Exit status: 0 every expectation met, 1 one not met or a build failed, 2 usage\n"
    "error, tests that cannot be read, or a PROGRAM that cannot be run.\n";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "judge: %s\n%s", message.c_str(), usage);
    return exit_trouble;
}

int trouble(const std::string& message) {
    std::fflush(stdout);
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

struct Options {
    Limits limits;
    int jobs = 0;  // 0 for the default
    bool verbose = false;
    bool isolate = true;
    bool control_groups = true;
    std::string dir;
    std::vector<std::string> programs;
};

// Parses the command line into `o`; returns -1 to go on, or the exit status.
int parse(int argc, char** argv, Options& o) {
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
        if (arg == "-v" || arg == "--verbose") {
            o.verbose = true;
            continue;
        }
        if (arg == "--no-namespaces") {
            o.isolate = false;
            continue;
        }
        if (arg == "--no-control-groups") {
            o.control_groups = false;
            continue;
        }
        const std::size_t equals = arg.find('=');
        std::string option = arg.substr(0, equals);
        option = option == "-j" ? "--jobs" : option;
        if (option != "--time-limit" && option != "--memory-limit" && option != "--jobs") {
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
            o.limits.cpu_seconds = number;
        } else if (option == "--memory-limit") {
            if (!positive_number(value, max_memory_limit, number) || number != std::floor(number)) {
                return usage_error(
                    "--memory-limit takes whole megabytes, from 1 to 1048576, not '" +
                    std::string(value) + "'");
            }
            o.limits.memory_bytes = static_cast<std::int64_t>(number) * megabyte;
        } else {
            if (!positive_number(value, max_jobs, number) || number != std::floor(number)) {
                return usage_error("--jobs takes a whole number of runs, from 1 to 1024, not '" +
                                   std::string(value) + "'");
            }
            o.jobs = static_cast<int>(number);
        }
    }
    if (operands.size() < 2) {
        return usage_error(operands.empty() ? "no DIR and no PROGRAM given" : "no PROGRAM given");
    }
    o.dir = operands[0];
    o.programs.assign(operands.begin() + 1, operands.end());
    return -1;
}

std::string file_in(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Checks that `path` is a regular file of at most `most` bytes, and reads
// it whole into `bytes` unless that is null; an error message, or an empty one.
std::string read_whole(const std::string& path, std::uintmax_t most, std::string* bytes) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) {
        return path + ": " + error.default_error_condition().message();
    }
    if (status.type() != std::filesystem::file_type::regular) {
        return path + ": not a regular file";
    }
    if (std::filesystem::file_size(path, error) > most) {
        return path + ": larger than " + std::to_string(most >> 20) + " MiB";
    }
    if (bytes == nullptr) {
        return "";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return path + ": " + std::strerror(errno);
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() || bytes->size() > most ? path + ": cannot be read whole" : "";
}

// One test of the set: its input, copied for the runs, and its answer.
struct Test {
    int number;
    InputPtr input;
    std::string answer;
};

// Reads the five tests of `dir` once, whole: the runs never see the files.
std::string read_tests(const std::string& dir, const Sandbox& sandbox, std::vector<Test>& tests) {
    for (int t = first_test; t <= last_test; ++t) {
        const std::string number = "." + std::to_string(t);
        const std::string answer_file = file_in(dir, number + ".out");
        const std::string input = file_in(dir, number + ".in");
        std::string answer;
        std::string error = read_whole(input, max_input_bytes, nullptr);
        if (error.empty()) {
            error = read_whole(answer_file, max_answer_bytes, &answer);
        }
        if (!error.empty()) {
            return error;
        }
        const auto said = words(answer);
        if (said.size() != 1) {
            return answer_file + ": holds " + std::to_string(said.size()) +
                   " words; an answer file holds one";
        }
        Test test{t, make_input(sandbox, input, error), std::string(said[0])};
        if (!test.input) {
            return error;
        }
        tests.push_back(std::move(test));
    }
    return "";
}

// A program with its runs and what judge made of them.
struct Row {
    Program program;
    const Expectation* expectation = nullptr;
    Limits limits;
    std::vector<RunResult> runs = std::vector<RunResult>(test_count);
    std::vector<Judged> judged = std::vector<Judged>(test_count, Judged{Verdict::CE, ""});
    int runs_done = 0;

    std::vector<Verdict> verdicts() const {
        std::vector<Verdict> v;
        for (const Judged& j : judged) {
            v.push_back(j.verdict);
        }
        return v;
    }
    bool met() const {
        return program.built && (expectation == nullptr || meets(*expectation, verdicts()));
    }
    // The last column but its flag: "-" for a folder that expects nothing,
    // unless the program did not build, which fails every expectation.
    const char* expected() const {
        return program.built && expectation == nullptr ? "-" : met() ? "met" : "NOT MET";
    }
    std::string flag() const {
        return program.built ? margin_flag(expectation, verdicts(), runs, limits) : "";
    }
};

// The table: the program as named, a column a test, the longest CPU time
// (or "clock" when the clock stopped a run), the largest memory, and the
// expectation with its flag.
class Table {
public:
    explicit Table(int width) : width_(width) {}

    bool header() {
        std::printf("%-*s", width_, "program");
        for (int t = first_test; t <= last_test; ++t) {
            std::printf("  %-3d", t);
        }
        std::printf("  %7s  %9s  %s\n", "time", "memory", "expected");
        return std::fflush(stdout) == 0;
    }

    bool row(const Row& row) {
        std::printf("%-*s", width_, row.program.name.c_str());
        for (const Judged& j : row.judged) {
            std::printf("  %-3s", name_of(j.verdict));
        }
        if (!row.program.built) {
            std::printf("  %7s  %9s", "-", "-");
        } else {
            double time = 0;
            std::int64_t memory = 0;
            bool clock = false;
            for (const RunResult& r : row.runs) {
                time = std::max(time, r.cpu_seconds);
                memory = std::max(memory, r.peak_bytes);
                clock = clock || r.ending == Ending::over_clock;
            }
            const double mb = static_cast<double>(memory) / static_cast<double>(megabyte);
            if (clock) {
                std::printf("  %7s  %6.1f MB", "clock", mb);
            } else {
                std::printf("  %5.2f s  %6.1f MB", time, mb);
            }
        }
        const std::string flag = row.flag();
        std::printf("  %s%s\n", row.expected(), flag.empty() ? "" : (" (" + flag + ")").c_str());
        return std::fflush(stdout) == 0;
    }

private:
    int width_;
};

// Up to `count` lines of `text`, each indented, and marked as the program's own.
void print_lines(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) {
        std::size_t end = std::min(text.find('\n', at), text.size());
        const std::size_t next = end + 1;
        if (end > at && text[end - 1] == '\r') {
            --end;  // a line end in CR LF, as Windows writes text
        }
        std::printf("    | %s\n", text.substr(at, end - at).c_str());
        at = next;
    }
}

// After the table: for each program with a run that is not AC, its first
// such run and the reason, with the first lines of its standard error.
void print_reasons(const std::vector<Row>& rows) {
    bool first = true;
    for (const Row& row : rows) {
        const auto bad = std::find_if(row.judged.begin(), row.judged.end(),
                                      [](const Judged& j) { return j.verdict != Verdict::AC; });
        if (bad == row.judged.end()) {
            continue;
        }
        if (first) {
            std::printf("\n");
            first = false;
        }
        if (!row.program.built) {
            std::printf("%s: CE, the build failed:\n", row.program.name.c_str());
            print_lines(row.program.build_output, 10);
            continue;
        }
        const auto i = static_cast<std::size_t>(bad - row.judged.begin());
        std::printf("%s: %d %s, %s\n", row.program.name.c_str(), first_test + static_cast<int>(i),
                    name_of(bad->verdict), bad->reason.c_str());
        print_lines(row.runs[i].error_text, error_lines_shown);
    }
}

// With -v: every run, its verdict, times, memory and reason.
void print_runs(const std::vector<Row>& rows) {
    std::printf("\n");
    for (const Row& row : rows) {
        if (!row.program.built) {
            continue;
        }
        for (std::size_t i = 0; i < row.runs.size(); ++i) {
            const RunResult& r = row.runs[i];
            std::printf("%s  %d  %-3s  CPU %5.2f s  clock %5.2f s  %6.1f MB%s%s\n",
                        row.program.name.c_str(), first_test + static_cast<int>(i),
                        name_of(row.judged[i].verdict), r.cpu_seconds, r.clock_seconds,
                        static_cast<double>(r.peak_bytes) / static_cast<double>(megabyte),
                        row.judged[i].reason.empty() ? "" : "  ", row.judged[i].reason.c_str());
        }
    }
}

void print_summary(const std::vector<Row>& rows) {
    int met = 0, not_met = 0, none = 0, flagged = 0;
    for (const Row& row : rows) {
        const std::string_view expected = row.expected();
        none += expected == "-" ? 1 : 0;
        met += expected == "met" ? 1 : 0;
        not_met += expected == "NOT MET" ? 1 : 0;
        flagged += row.flag().empty() ? 0 : 1;
    }
    std::printf("\n%zu program%s: %d met, %d NOT MET, %d without an expectation, %d flagged\n",
                rows.size(), rows.size() == 1 ? "" : "s", met, not_met, none, flagged);
}

// Runs `work(i)` for i from 0 to `count` - 1 on `jobs` threads, each pinned
// to a core of its own where the system allows, so that runs at once do not
// disturb each other; a single thread is left to the system, which moves a
// run away from a core that something else keeps busy. The threads take
// the indexes in order.
template <class Work>
void on_threads(std::size_t count, int jobs, const Work& work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    const int used = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(jobs), count));
    for (int k = 0; k < used; ++k) {
        threads.emplace_back([&, k] {
            if (used > 1) {
                pin_to_core(k);
            }
            for (std::size_t i = next++; i < count; i = next++) {
                work(i);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (const int status = parse(argc, argv, o); status >= 0) {
        return status;
    }
    std::vector<Program> programs;
    if (const std::string error = find_programs(o.programs, programs); !error.empty()) {
        return trouble(error);
    }
    if (programs.empty()) {
        return trouble("no programs found in " + o.programs[0]);
    }
    Tools tools;
    if (const std::string error = find_tools(programs, tools); !error.empty()) {
        return trouble(error);
    }
    std::string error;
    SandboxPtr sandbox = open_sandbox({o.dir, o.isolate, o.control_groups}, error);
    if (!sandbox) {
        return trouble("cannot read the tests: " + error);
    }
    // Once, before any row: what the runs lack, so that no one mistakes
    // them for runs contained in full.
    if (const std::string weaker = weaker_containment(*sandbox); !weaker.empty()) {
        std::fprintf(stderr, "judge: contained less than fully: %s\n", weaker.c_str());
    }
    std::vector<Test> tests;
    if (error = read_tests(o.dir, *sandbox, tests); !error.empty()) {
        return trouble("cannot read the tests: " + error);
    }
    const int jobs = o.jobs > 0 ? o.jobs : std::max(1, core_count() / 2);

    std::vector<Row> rows;
    std::size_t width = std::string_view("program").size();
    for (Program& p : programs) {
        Row row;
        row.program = std::move(p);
        row.expectation = expectation_of(row.program.name);
        row.limits = o.limits;
        if (tle_must_stand(row.expectation)) {
            row.limits.stop_seconds = 1.5 * o.limits.cpu_seconds;
        } else {
            row.limits.stop_seconds = o.limits.cpu_seconds;
        }
        width = std::max(width, row.program.name.size());
        rows.push_back(std::move(row));
    }
    on_threads(rows.size(), jobs,
               [&](std::size_t i) { build(rows[i].program, tools, programs_dir(*sandbox), i); });

    // Runs, a program's five in a row; each row is printed once it and every
    // row before it are done, so the table comes in order as it grows.
    Table table(static_cast<int>(width));
    std::mutex lock;
    std::size_t next_row = 0;
    bool written = true;
    int write_error = 0;
    std::string failure;
    std::atomic<bool> stopping{false};
    const auto print_ready = [&] {
        for (; next_row < rows.size() &&
               (rows[next_row].runs_done == test_count || !rows[next_row].program.built);
             ++next_row) {
            if ((next_row == 0 && !table.header()) || !table.row(rows[next_row])) {
                written = false;
                write_error = write_error != 0 ? write_error : errno;
            }
        }
    };
    on_threads(rows.size() * tests.size(), jobs, [&](std::size_t i) {
        Row& row = rows[i / tests.size()];
        const std::size_t t = i % tests.size();
        if (stopping || !row.program.built) {
            return;
        }
        const RunResult r = run_once(*sandbox, row.program.command, *tests[t].input, row.limits);
        const std::scoped_lock held(lock);
        if (r.ending == Ending::not_started) {
            if (!stopping.exchange(true)) {
                failure = r.error;
            }
            return;
        }
        row.runs[t] = r;
        row.judged[t] = judge_run(r, tests[t].answer, o.limits);
        ++row.runs_done;
        if (!stopping) {
            print_ready();
        }
    });
    if (stopping) {
        return trouble(failure);
    }
    print_ready();  // rows of programs that did not build, at the end
    print_reasons(rows);
    if (o.verbose) {
        std::printf("\nruns contained by %s\n", containment(*sandbox).c_str());
        print_runs(rows);
    }
    print_summary(rows);
    if (!written || std::fflush(stdout) != 0) {
        return trouble(std::string("cannot write the table: ") +
                       std::strerror(write_error != 0 ? write_error : errno));
    }
    const bool all_met =
        std::all_of(rows.begin(), rows.end(), [](const Row& r) { return r.met(); });
    return finish("table", all_met ? exit_met : exit_not_met);
}
