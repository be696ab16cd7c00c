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
#include <set>
#include <sstream>
#include <string>

namespace {

const std::string gen = GEN_PATH;

std::string in_name(int t) { return std::string(".").append(std::to_string(t)).append(".in"); }
std::string out_name(int t) { return std::string(".").append(std::to_string(t)).append(".out"); }

// The ten files a run seeded with `seed` must write, name to bytes, worked
// out here from the draw rules of the problem's test plan.
std::map<std::string, std::string> expected_set(unsigned seed) {
    std::srand(seed);
    std::map<std::string, std::string> files;
    for (int t = 51; t <= 55; ++t) {
        const int n = 99900 + std::rand() % 101;
        std::string in = "0 0 " + std::to_string(n) + "\n";
        int rays[4] = {};  // x > 0, x < 0, y > 0, y < 0
        for (int i = 0; i < n; ++i) {
            int x = 0;
            int y = 0;
            while (x == 0 && y == 0) {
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
            in += std::to_string(x) + " " + std::to_string(y) + "\n";
            ++rays[x > 0 ? 0 : x < 0 ? 1 : y > 0 ? 2 : 3];
        }
        files[in_name(t)] = in;
        files[out_name(t)] = std::to_string(*std::max_element(rays, rays + 4));
    }
    return files;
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

class GenRun : public TempDirTest {
protected:
    // Runs gen and checks the set against every seed of the seconds it ran in.
    void run_and_check_set(const std::vector<std::string>& args = {}) {
        const auto first = static_cast<unsigned>(std::time(nullptr));
        const Outcome r = run_in_dir(gen, args);
        const auto last = static_cast<unsigned>(std::time(nullptr));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");

        std::map<std::string, std::string> written;
        for (int t = 51; t <= 55; ++t) {
            written[in_name(t)] = read_file(dir_ / in_name(t));
            written[out_name(t)] = read_file(dir_ / out_name(t));
            EXPECT_EQ(written[out_name(t)], answer_of(written[in_name(t)])) << "test " << t;
        }
        bool matched = false;
        for (unsigned seed = first; seed <= last && !matched; ++seed) {
            matched = written == expected_set(seed);
        }
        EXPECT_TRUE(matched) << "no seed from " << first << " to " << last << " gives these files";
    }
};

TEST_F(GenRun, WritesTheTenFilesSilently) {
    run_and_check_set({"--ignored", "arguments"});
    std::set<std::string> want;
    for (int t = 51; t <= 55; ++t) {
        want.insert(in_name(t));
        want.insert(out_name(t));
    }
    EXPECT_EQ(names_in(dir_), want);
}

TEST_F(GenRun, ReplacesFilesThatExist) {
    for (int t = 51; t <= 55; ++t) {
        write_file(dir_ / in_name(t), std::string(2'000'000, 'x'));
        write_file(dir_ / out_name(t), "99999999\n");
    }
    run_and_check_set();
}

struct FailureCase {
    const char* name;
    std::function<void(const fs::path&)> arrange;
    int failing_test;
    std::string message;
};

class GenFailure : public TempDirTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(GenFailure, ReportsTheFileAndStops) {
    const FailureCase& c = GetParam();
    c.arrange(dir_);
    const Outcome r = run_in_dir(gen);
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
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenFailure,
    testing::Values(
        FailureCase{"directory_in_the_way",
                    [](const fs::path& d) { fs::create_directory(d / ".53.in"); }, 53,
                    "gen: cannot open .53.in: Is a directory\n"},
        FailureCase{"input_file_on_a_full_disk",
                    [](const fs::path& d) { fs::create_symlink("/dev/full", d / ".52.in"); }, 52,
                    "gen: cannot write .52.in: No space left on device\n"},
        FailureCase{"answer_file_on_a_full_disk",
                    [](const fs::path& d) { fs::create_symlink("/dev/full", d / ".53.out"); }, 53,
                    "gen: cannot write .53.out: No space left on device\n"},
        FailureCase{"last_answer_file_on_a_full_disk",
                    [](const fs::path& d) { fs::create_symlink("/dev/full", d / ".55.out"); }, 55,
                    "gen: cannot write .55.out: No space left on device\n"}),
    CaseName());

}  // namespace
