// The built generator as a process: the files it writes, its silence, its
// exit status, and each failure it must report.

#include "process.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#ifndef INTERPOSE_PATH
#define INTERPOSE_PATH ""  // Windows has no LD_PRELOAD; the tests that need it skip there
#endif

namespace {

const std::string gen = GEN_PATH;

std::string in_name(int t) { return std::string(".").append(std::to_string(t)).append(".in"); }
std::string out_name(int t) { return std::string(".").append(std::to_string(t)).append(".out"); }

// The ten files a run seeded with `seed` must write, name to bytes, worked
// out here from the draw rules of the problem's test plan, with the facts
// about them that the rows at chosen seconds need. A search plays many
// seconds and needs only the facts: it asks for no files.
struct GenSet {
    std::map<std::string, std::string> files;
    int counts[5] = {};  // N of tests 51 to 55
    int redraws = 0;     // (0, 0) pairs thrown away
};

GenSet expected_set(unsigned seed, bool with_files = true) {
    std::srand(seed);
    GenSet set;
    for (int t = 51; t <= 55; ++t) {
        const int n = 99900 + std::rand() % 101;
        set.counts[t - 51] = n;
        std::string in = "0 0 " + std::to_string(n) + eol;
        int rays[4] = {};  // x > 0, x < 0, y > 0, y < 0
        for (int i = 0; i < n; ++i) {
            int x = 1000 - std::rand() % 2001;
            int y = 1000 - std::rand() % 2001;
            while (x == 0 && y == 0) {
                ++set.redraws;
                x = 1000 - std::rand() % 2001;
                y = 1000 - std::rand() % 2001;
            }
            const int bit = std::rand() & 1;
            if (x == 0) {
                // stays (0, y)
            } else if (bit == 1) {
                y = 0;
            } else if (y != 0) {
                x = 0;
            } else {
                x = 1;
            }
            if (with_files) {
                in += std::to_string(x) + " " + std::to_string(y) + eol;
                ++rays[x > 0 ? 0 : x < 0 ? 1 : y > 0 ? 2 : 3];
            }
        }
        if (with_files) {
            set.files[in_name(t)] = in;
            set.files[out_name(t)] = std::to_string(*std::max_element(rays, rays + 4));
        }
    }
    return set;
}

// What a row needs of the set at its second, which is searched for.
struct Wanted {
    const char* what;  // as the failure message says it
    std::function<bool(const GenSet&)> has;
};

// Seconds are searched from a fixed start with the platform's own rand, so
// that the rows hold whichever generator stands behind it; the bound keeps
// a search that cannot succeed well inside the test's time limit.
constexpr unsigned search_start = 1800000000;
constexpr unsigned search_seconds = 500;

// The first second of the search whose set has what is wanted, or 0.
unsigned second_with(const Wanted& wanted) {
    for (unsigned second = search_start; second < search_start + search_seconds; ++second) {
        if (wanted.has(expected_set(second, false))) {
            return second;
        }
    }
    return 0;
}

// The answer to an input file, from its lines alone: the most points on one
// ray from the reference point. Fails the test on a malformed file.
std::string answer_of(const std::string& input) {
    std::istringstream lines(input);
    std::string line;
    std::getline(lines, line);
    long X = 0, Y = 0, n = 0;
    std::istringstream(line) >> X >> Y >> n;
    EXPECT_EQ(X, 0);
    EXPECT_EQ(Y, 0);
    EXPECT_GE(n, 99900);
    EXPECT_LE(n, 100000);
    std::map<std::pair<long, long>, int> rays;
    int best = 0;
    long count = 0;
    while (std::getline(lines, line)) {
        long x = 0, y = 0;
        std::istringstream(line) >> x >> y;
        EXPECT_TRUE((x == 0) != (y == 0) && std::abs(x + y) <= 1000) << line;
        const long g = std::abs(x + y);  // one coordinate is 0
        best = std::max(best, ++rays[{(x - X) / g, (y - Y) / g}]);
        ++count;
    }
    EXPECT_EQ(count, n);
    return std::to_string(best);
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// NAME=VALUE for the child, with `value` after what the test itself was
// given of NAME, joined by `separator`: it adds to that, never replaces it.
std::string added_to(const char* name, const std::string& value, char separator) {
    const char* given = std::getenv(name);
    std::string setting = std::string(name) + "=";
    if (given != nullptr && *given != '\0') {
        setting.append(given) += separator;
    }
    return setting + value;
}

// Runs gen in a fresh folder, and loads tests/interpose.cpp into it.
class GenTest : public TempDirTest {
protected:
    // A launch in which the library takes over the calls that `settings`
    // name. The loader splits LD_PRELOAD at spaces and colons, and cannot
    // quote them, so the library is copied into the test's folder and named
    // from the child's working folder, whatever the paths hold. The
    // sanitizers' runtime must then let it come first.
    Launch interposed(std::vector<std::string> settings) {
        fs::copy_file(INTERPOSE_PATH, root_ / "interpose.so");
        settings.push_back(added_to("LD_PRELOAD", "../interpose.so", ':'));
        settings.push_back(added_to("ASAN_OPTIONS", "verify_asan_link_order=0", ':'));
        return {{}, std::move(settings)};
    }
};

struct RunCase {
    const char* name;
    std::optional<Wanted> wanted;     // what the set must have, at a second searched for;
                                      // none for the real clock's second
    std::vector<std::string> faults;  // for tests/interpose.cpp
    std::function<void(const fs::path&)> arrange = nullptr;  // what the folder holds first
    bool counts_writes = false;  // each line must be written by one write(2) of its own
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class GenRun : public GenTest, public testing::WithParamInterface<RunCase> {};

// Files of the ten names, longer than gen writes, for it to replace.
void old_files(const fs::path& dir) {
    for (int t = 51; t <= 55; ++t) {
        write_file(dir / in_name(t), std::string(2'000'000, 'x'));
        write_file(dir / out_name(t), "99999999\n");
    }
}

TEST_P(GenRun, WritesTheTenFilesOfItsSecondSilently) {
    const RunCase& c = GetParam();
    Launch launch;
    const fs::path writes = root_ / "writes";
    if (c.wanted || !c.faults.empty() || c.counts_writes) {
        SKIP_ON_WINDOWS("LD_PRELOAD, by which a test sets gen's clock and fails its calls");
        launch = interposed(c.faults);
        if (c.counts_writes) {
            launch.env.push_back("COUNT_WRITES=" + writes.string());
        }
    }
    unsigned second = 0;  // the second gen's clock gives, or 0 for the real clock
    if (c.wanted) {
        second = second_with(*c.wanted);
        ASSERT_NE(second, 0U) << "no second from " << search_start << " to "
                              << search_start + search_seconds - 1 << " has " << c.wanted->what
                              << " with this platform's rand";
        launch.env.push_back("FAKE_TIME=" + std::to_string(second));
    }
    launch.args = {"--ignored", "arguments"};
    if (c.arrange) {
        c.arrange(dir_);
    }
    const auto first = second != 0 ? second : static_cast<unsigned>(std::time(nullptr));
    const Outcome r = run_in_dir(gen, launch);
    const auto last = second != 0 ? second : static_cast<unsigned>(std::time(nullptr));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    std::map<std::string, std::string> written;
    std::set<std::string> names;
    long lines = 0;  // of the ten files, an answer being one line
    for (int t = 51; t <= 55; ++t) {
        written[in_name(t)] = read_file(dir_ / in_name(t));
        written[out_name(t)] = read_file(dir_ / out_name(t));
        EXPECT_EQ(written[out_name(t)], answer_of(written[in_name(t)])) << "test " << t;
        names.insert({in_name(t), out_name(t)});
        const std::string& in = written[in_name(t)];
        lines += static_cast<long>(std::count(in.begin(), in.end(), '\n')) + 1;
    }
    if (c.counts_writes) {
        EXPECT_EQ(read_file(writes), std::to_string(lines))
            << "write(2) calls, for " << lines << " lines";
    }
    EXPECT_EQ(names_in(dir_), names);
    bool matched = false;
    for (unsigned seed = first; seed <= last && !matched; ++seed) {
        matched = written == expected_set(seed).files;
    }
    EXPECT_TRUE(matched) << "no seed from " << first << " to " << last << " gives these files";
}

// Whether some test of a set has n points.
Wanted a_test_of(int n) {
    return {n == 99900 ? "a test of 99900 points" : "a test of 100000 points",
            [n](const GenSet& s) { return std::find(s.counts, s.counts + 5, n) != s.counts + 5; }};
}

const Wanted origin_redrawn{"a (0, 0) pair drawn again",
                            [](const GenSet& s) { return s.redraws > 0; }};

INSTANTIATE_TEST_SUITE_P(
    Cases, GenRun,
    testing::Values(RunCase{"clock_second", std::nullopt, {}},
                    RunCase{"files_that_exist_replaced", std::nullopt, {}, old_files},
                    RunCase{"fewest_points", a_test_of(99900), {}},
                    RunCase{"most_points", a_test_of(100000), {}},
                    RunCase{"origin_pair_drawn_again", origin_redrawn, {}},
                    // A write that takes part of a line, or is interrupted, goes on with the rest.
                    RunCase{"short_writes", std::nullopt, {"FAIL_WRITE=short"}},
                    RunCase{"interrupted_writes", std::nullopt, {"FAIL_WRITE=eintr"}},
                    // Each line is in its file as soon as it is written, in one piece.
                    RunCase{.name = "one_write_a_line",
                            .wanted = std::nullopt,
                            .faults = {},
                            .counts_writes = true}),
    CaseName());

struct FailureCase {
    const char* name;
    std::function<void(const fs::path&)> arrange;
    std::vector<std::string> faults;  // for tests/interpose.cpp
    long file_size_limit;             // as in Launch
    int failing_test;
    std::string message;
    const char* needs = nullptr;   // what the failure is made with, where Windows lacks it
    const char* closed = nullptr;  // the file whose close fails, written whole before it
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class GenFailure : public GenTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(GenFailure, ReportsTheFileAndStops) {
    const FailureCase& c = GetParam();
    if (c.needs != nullptr) {
        SKIP_ON_WINDOWS(c.needs);
    }
    c.arrange(dir_);
    Launch launch = c.faults.empty() ? Launch{} : interposed(c.faults);
    launch.file_size_limit = c.file_size_limit;
    const Outcome r = run_in_dir(gen, launch);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message);
    // Tests finished before the failure stay whole; none after it is begun.
    for (int t = 51; t < c.failing_test; ++t) {
        EXPECT_EQ(read_file(dir_ / out_name(t)), answer_of(read_file(dir_ / in_name(t))));
    }
    for (int t = c.failing_test + 1; t <= 55; ++t) {
        EXPECT_FALSE(fs::exists(dir_ / in_name(t))) << in_name(t);
    }
    // The file named is the one closed, all of it written first.
    if (c.closed != nullptr) {
        const std::string answer = answer_of(read_file(dir_ / in_name(c.failing_test)));
        if (std::string(c.closed).ends_with(".out")) {
            EXPECT_EQ(read_file(dir_ / c.closed), answer);
        }
    }
}

void nothing(const fs::path&) {}

// A link to /dev/full in place of a file: every write to it fails.
std::function<void(const fs::path&)> full_disk_at(const char* name) {
    return [name](const fs::path& d) { fs::create_symlink("/dev/full", d / name); };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenFailure,
    testing::Values(FailureCase{"directory_in_the_way",
                                [](const fs::path& d) { fs::create_directory(d / ".53.in"); },
                                {},
                                -1,
                                53,
                                on_windows ? "gen: cannot open .53.in: Permission denied\n"
                                           : "gen: cannot open .53.in: Is a directory\n"},
                    FailureCase{"input_file_on_a_full_disk",
                                full_disk_at(".52.in"),
                                {},
                                -1,
                                52,
                                "gen: cannot write .52.in: No space left on device\n",
                                "/dev/full"},
                    FailureCase{"answer_file_on_a_full_disk",
                                full_disk_at(".53.out"),
                                {},
                                -1,
                                53,
                                "gen: cannot write .53.out: No space left on device\n",
                                "/dev/full"},
                    FailureCase{"last_answer_file_on_a_full_disk",
                                full_disk_at(".55.out"),
                                {},
                                -1,
                                55,
                                "gen: cannot write .55.out: No space left on device\n",
                                "/dev/full"},
                    FailureCase{"write_refused_in_mid_file",
                                nothing,
                                {},
                                100'000,
                                51,
                                "gen: cannot write .51.in: File too large\n",
                                "file size limit"},
                    // The third close is the one before .52.out is opened, of .52.in.
                    FailureCase{"close_before_a_reopen",
                                nothing,
                                {"FAIL_CLOSE=3"},
                                -1,
                                52,
                                "gen: cannot close .52.in: Input/output error\n",
                                "LD_PRELOAD",
                                ".52.in"},
                    FailureCase{"close_of_the_last_file",
                                nothing,
                                {"FAIL_FCLOSE=1"},
                                -1,
                                55,
                                "gen: cannot close .55.out: Input/output error\n",
                                "LD_PRELOAD",
                                ".55.out"}),
    CaseName());

}  // namespace
