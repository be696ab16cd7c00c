// The built judge, run as a process on a small hand-made set with copies of
// tests/judge_fixture.cpp as its solutions: each verdict, each expectation
// and the exit status it gives, the limits, the containment of a run, and
// each error it must report.

#include "case_name.h"
#include "process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string judge = JUDGE_PATH;
const fs::path fixture = FIXTURE_PATH;

// The words of a line.
std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Whether a process is gone, reaped and all.
bool gone([[maybe_unused]] long pid) {
#ifdef _WIN32
    return true;
#else
    return !fs::exists("/proc/" + std::to_string(pid));
#endif
}

// A set in the folder "set" of the test's folder: test t has t - 50 points,
// all on the positive x axis, so its answer is t - 50.
class JudgeTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fs::create_directory(dir_ / "set");
        for (int t = 51; t <= 55; ++t) {
            std::string in = "0 0 " + std::to_string(t - 50) + "\n";
            for (int x = 1; x <= t - 50; ++x) {
                in += std::to_string(x) + " 0\n";
            }
            write_file(dir_ / "set" / ("." + std::to_string(t) + ".in"), in);
            write_file(dir_ / "set" / ("." + std::to_string(t) + ".out"), std::to_string(t - 50));
        }
    }

    // Puts a copy of the fixture at folder/behaviour in the test's folder;
    // returns its name there, as judge is given it.
    std::string place(const std::string& program) {
        const fs::path path = dir_ / (program + fixture.extension().string());
        fs::create_directories(path.parent_path());
        if (!fs::exists(path)) {
            fs::copy_file(fixture, path);
        }
        return program + fixture.extension().string();
    }

    Outcome run_judge(std::vector<std::string> args, Launch launch = {}) {
        launch.args = std::move(args);
        return run_in_dir(judge, launch);
    }
};

struct VerdictCase {
    const char* name;
    const char* program;  // folder/behaviour
    std::vector<std::string> options = {};
    const char* verdict;   // on test 53; the other tests are AC
    const char* expected;  // the last column
    int status;
    const char* needs = nullptr;       // what the case needs that Windows lacks
    const char* wine_lacks = nullptr;  // what it needs that Wine does not do
    double least_time = 0;             // bounds on the time column, in seconds
    double most_time = 1e9;
    double least_memory = 0;  // in megabytes
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class JudgeVerdict : public JudgeTest, public testing::WithParamInterface<VerdictCase> {};

TEST_P(JudgeVerdict, RowAndExitStatus) {
    const VerdictCase& c = GetParam();
    if (c.needs != nullptr) {
        SKIP_ON_WINDOWS(c.needs);
    }
    if (c.wine_lacks != nullptr && under_wine()) {
        GTEST_SKIP() << "Wine does not do " << c.wine_lacks << "\n";
    }
    const std::string program = place(c.program);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"set", program});
    Launch launch;
    launch.stray_descriptor = !on_windows;
    const Outcome r = run_judge(args, launch);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2U) << r.out;
    const auto row = words_of(lines[1]);
    ASSERT_GE(row.size(), 11U) << lines[1];
    EXPECT_EQ(row[0], program);
    const std::vector<std::string> verdicts(row.begin() + 1, row.begin() + 6);
    EXPECT_EQ(verdicts, (std::vector<std::string>{"AC", "AC", c.verdict, "AC", "AC"})) << lines[1];
    EXPECT_EQ(row[7], "s");
    EXPECT_EQ(row[9], "MB");
    EXPECT_GE(std::stod(row[6]), c.least_time) << lines[1];
    EXPECT_LE(std::stod(row[6]), c.most_time) << lines[1];
    EXPECT_GE(std::stod(row[8]), c.least_memory) << lines[1];
    std::string expected = row[10];
    for (std::size_t i = 11; i < row.size(); ++i) {
        expected += " " + row[i];
    }
    EXPECT_EQ(expected, c.expected);
    // Each run's processes are gone with it, the child holding the output
    // too, and reaped by judge rather than left to the first process.
    if (fs::exists(dir_ / "orphan.pid")) {
        long pid = 0;
        std::ifstream(dir_ / "orphan.pid") >> pid;
        EXPECT_TRUE(pid > 0 && gone(pid)) << "process " << pid;
    }
}

const char* const memory_limit = "a job's memory limit";
const char* const cpu_time = "another process's CPU time";

INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeVerdict,
    testing::Values(
        // Answers, and the expectation that each folder holds.
        VerdictCase{"accepted_met", "accepted/right", {}, "AC", "met", 0},
        VerdictCase{"accepted_not_met", "accepted/wrong", {}, "WA", "NOT MET", 1},
        VerdictCase{"wrong_answer_met", "wrong_answer/wrong", {}, "WA", "met", 0},
        VerdictCase{"wrong_answer_not_met", "wrong_answer/right", {}, "AC", "NOT MET", 1},
        VerdictCase{"no_expectation", "elsewhere/wrong", {}, "WA", "-", 0},
        VerdictCase{"answer_among_spaces", "accepted/spaced", {}, "AC", "met", 0},
        VerdictCase{"no_output", "wrong_answer/silent", {}, "WA", "met", 0},
        VerdictCase{"answer_twice", "wrong_answer/two_words", {}, "WA", "met", 0},
        VerdictCase{"output_without_end", "wrong_answer/flood", {}, "WA", "met", 0},
        // Ends.
        VerdictCase{"killed_by_a_signal", "run_time_error/crash", {}, "RE", "met", 0},
        VerdictCase{"nonzero_exit", "run_time_error/exit_3", {}, "RE", "met", 0},
        VerdictCase{"run_time_error_not_met", "run_time_error/right", {}, "AC", "NOT MET", 1},
        // Time: the CPU time used, stopped soon after the limit, and the
        // clock for a program that uses none.
        VerdictCase{.name = "spins",
                    .program = "time_limit_exceeded/spin",
                    .options = {"--time-limit", "0.3"},
                    .verdict = "TLE",
                    .expected = "met",
                    .status = 0,
                    .wine_lacks = cpu_time,
                    .least_time = 0.3,
                    .most_time = 0.9},
        VerdictCase{.name = "sleeps",
                    .program = "time_limit_exceeded/sleep",
                    .options = {"--time-limit=0.3"},
                    .verdict = "TLE",
                    .expected = "met",
                    .status = 0,
                    .most_time = 0.2},
        VerdictCase{
            "time_limit_exceeded_not_met", "time_limit_exceeded/right", {}, "AC", "NOT MET", 1},
        // Memory: its peak, an allocation refused by the limit, and going over it.
        VerdictCase{.name = "peak_memory",
                    .program = "accepted/big",
                    .verdict = "AC",
                    .expected = "met",
                    .status = 0,
                    .wine_lacks = "another process's memory use",
                    .least_memory = 40},
        VerdictCase{.name = "over_the_limit_bit_by_bit",
                    .program = "elsewhere/hog",
                    .options = {"--memory-limit", "64"},
                    .verdict = "MLE",
                    .expected = "-",
                    .status = 0,
                    .wine_lacks = memory_limit},
        VerdictCase{.name = "allocation_refused_by_the_limit",
                    .program = "elsewhere/huge",
                    .options = {"--memory-limit", "64"},
                    .verdict = "MLE",
                    .expected = "-",
                    .status = 0,
                    .wine_lacks = memory_limit},
        VerdictCase{"allocation_within_the_limit",
                    "accepted/huge",
                    {"--memory-limit", "2048"},
                    "AC",
                    "met",
                    0},
        VerdictCase{"big_address_space_without_a_limit", "accepted/huge", {}, "AC", "met", 0},
        VerdictCase{"crash_under_a_memory_limit",
                    "run_time_error/crash",
                    {"--memory-limit", "64"},
                    "RE",
                    "met",
                    0},
        // Containment.
        VerdictCase{"child_left_holding_the_output",
                    "accepted/orphan",
                    {},
                    "AC",
                    "met",
                    0,
                    "fork, to leave a child behind"},
        VerdictCase{"only_the_standard_streams_open",
                    "accepted/fds",
                    {},
                    "AC",
                    "met",
                    0,
                    "list of open descriptors"}),
    CaseName());

// Rows come in the order the programs were given, under a header whose
// columns they keep; one expectation not met is enough for status 1.
TEST_F(JudgeTest, TableOfSeveralPrograms) {
    const std::vector<std::string> programs = {place("accepted/right"), place("wrong_answer/right"),
                                               place("a_folder_with_a_long_name/wrong")};
    std::vector<std::string> args = {"set"};
    args.insert(args.end(), programs.begin(), programs.end());
    const Outcome r = run_judge(args);
    EXPECT_EQ(r.status, 1);
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 4U) << r.out;
    EXPECT_EQ(words_of(lines[0]), (std::vector<std::string>{"program", "51", "52", "53", "54", "55",
                                                            "time", "memory", "expected"}));
    const std::size_t first_verdict = lines[0].find("51");
    EXPECT_EQ(first_verdict, programs[2].size() + 2) << r.out;
    const char* const expected[] = {"met", "NOT MET", "-"};
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const std::string& line = lines[i + 1];
        EXPECT_EQ(line.rfind(programs[i] + " ", 0), 0U) << line;
        for (std::size_t k = 0; k < 5; ++k) {
            const bool wrong = i == 2 && k == 2;
            EXPECT_EQ(line.substr(first_verdict + 5 * k, 5), wrong ? "WA   " : "AC   ") << line;
        }
        EXPECT_TRUE(line.ends_with(std::string("  ") + expected[i])) << line;
    }
}

struct TroubleCase {
    const char* name;
    std::vector<std::string> args;
    const char* says;  // part of the message on stderr
    int status = 2;
    const char* needs = nullptr;
};

void PrintTo(const TroubleCase& c, std::ostream* os) { *os << c.name; }

class JudgeTrouble : public JudgeTest, public testing::WithParamInterface<TroubleCase> {};

TEST_P(JudgeTrouble, SaysWhatAndStops) {
    const TroubleCase& c = GetParam();
    if (c.needs != nullptr) {
        SKIP_ON_WINDOWS(c.needs);
    }
    place("accepted/right");
    fs::create_directory(dir_ / "a_folder");
    write_file(dir_ / "accepted" / "not_executable", "");
    write_file(dir_ / "accepted" / "no_program", "this is text\n");
    fs::permissions(dir_ / "accepted" / "no_program", fs::perms(0755));
    fs::copy(dir_ / "set", dir_ / "no_answer");
    fs::remove(dir_ / "no_answer" / ".53.out");
    fs::copy(dir_ / "set", dir_ / "two_answers");
    write_file(dir_ / "two_answers" / ".54.out", "4 4\n");
    fs::copy(dir_ / "set", dir_ / "input_a_folder");
    fs::remove(dir_ / "input_a_folder" / ".52.in");
    fs::create_directory(dir_ / "input_a_folder" / ".52.in");

    const Outcome r = run_judge(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("judge: ", 0), 0U) << r.err;
    EXPECT_EQ(r.out, "");
}

const std::string right = "accepted/right" + fixture.extension().string();

INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeTrouble,
    testing::Values(
        TroubleCase{"nothing_given", {}, "no DIR and no PROGRAM given"},
        TroubleCase{"no_program", {"set"}, "no PROGRAM given"},
        TroubleCase{"unknown_option", {"--bogus", "set", right}, "unknown option '--bogus'"},
        TroubleCase{
            "option_without_value", {"set", right, "--time-limit"}, "--time-limit needs a value"},
        TroubleCase{
            "time_limit_zero", {"--time-limit", "0", "set", right}, "--time-limit takes seconds"},
        TroubleCase{"time_limit_not_a_number", {"--time-limit", "2s", "set", right}, "not '2s'"},
        TroubleCase{"time_limit_too_long", {"--time-limit=3601", "set", right}, "at most 3600"},
        TroubleCase{"memory_limit_in_parts",
                    {"--memory-limit", "1.5", "set", right},
                    "--memory-limit takes whole megabytes"},
        TroubleCase{"memory_limit_negative", {"--memory-limit", "-64", "set", right}, "not '-64'"},
        TroubleCase{"no_such_folder",
                    {"nowhere", right},
                    "cannot read the tests: nowhere/.51.in: No such file or directory"},
        TroubleCase{
            "answer_missing", {"no_answer", right}, "no_answer/.53.out: No such file or directory"},
        TroubleCase{"answer_of_two_words",
                    {"two_answers", right},
                    "two_answers/.54.out: holds 2 words; an answer file holds one"},
        TroubleCase{"input_a_folder",
                    {"input_a_folder", right},
                    "input_a_folder/.52.in: not a regular file"},
        TroubleCase{"no_such_program",
                    {"set", right, "accepted/nothing"},
                    "cannot run accepted/nothing: No such file or directory"},
        TroubleCase{"program_a_folder", {"set", "a_folder"}, "cannot run a_folder: Is a directory"},
        TroubleCase{"program_not_executable",
                    {"set", "accepted/not_executable"},
                    "cannot run accepted/not_executable: Permission denied",
                    2,
                    "file modes"},
        TroubleCase{"program_not_a_program",
                    {"set", "accepted/no_program"},
                    "cannot run accepted/no_program: Exec format error",
                    2,
                    "file modes"}),
    CaseName());

TEST_F(JudgeTest, HelpAndUnwritableTable) {
    const Outcome help = run_judge({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: judge [--time-limit SECONDS] [--memory-limit MEGABYTES] "
                             "DIR PROGRAM...\n",
                             0),
              0U)
        << help.out;
    // "--" ends the options: a folder may begin with "-".
    fs::rename(dir_ / "set", dir_ / "-set");
    EXPECT_EQ(run_judge({"--", "-set", place("accepted/right")}).status, 0);
    if (!on_windows) {
        fs::remove(capture_ / "stdout");
        fs::create_symlink("/dev/full", capture_ / "stdout");
        const Outcome r = run_judge({"--", "-set", place("accepted/right")});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "judge: cannot write the table: No space left on device\n");
    }
}

}  // namespace
