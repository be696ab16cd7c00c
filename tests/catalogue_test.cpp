// The catalogue of solutions, each run on small inputs: every one gives the
// right answer where its mistake cannot show, and a wrong one where it must.

#include "process.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct Input {
    const char* name;
    const char* text;
    const char* answer;
};

const Input inputs[] = {
    {"axis_rays", "0 0 6\n1 0\n2 0\n-1 0\n-2 0\n-3 0\n0 5\n", "3"},
    {"reduced_directions", "0 0 4\n2 4\n3 6\n-1 -2\n5 1\n", "2"},
    {"coinciding_points", "0 0 3\n1 1\n1 1\n2 2\n", "3"},
    {"reference_elsewhere", "1 0 3\n0 1\n0 2\n3 0\n", "1"},
    // Apart by less than a double can tell near 45 degrees.
    {"close_directions", "0 0 2\n1000000000 999999999\n999999999 999999998\n", "1"},
    {"last_point_decides", "0 0 3\n1 0\n0 1\n0 2\n", "2"},
    // Offsets beyond 32 bits, and a point on the origin.
    {"far_offsets", "-1000000000 -1000000000 2\n1000000000 1000000000\n0 0\n", "2"},
};

struct Solution {
    const char* path;  // in the catalogue
    std::set<std::string> wrong_on;
};

const Solution solutions[] = {
    {"accepted/map_of_directions", {}},
    {"accepted/sort_by_angle", {}},
    {"wrong_answer/opposite_rays_as_one_line", {"axis_rays", "reduced_directions"}},
    {"wrong_answer/not_reduced",
     {"axis_rays", "reduced_directions", "coinciding_points", "last_point_decides", "far_offsets"}},
    {"wrong_answer/signed_modulo_gcd", {"axis_rays", "reduced_directions"}},
    {"wrong_answer/coinciding_counted_once", {"coinciding_points"}},
    {"time_limit_exceeded/all_pairs", {}},
    {"not_targeted/reference_not_subtracted", {"reference_elsewhere", "far_offsets"}},
    {"not_targeted/float_angle", {"close_directions"}},
    {"not_targeted/last_point_never_read",
     {"coinciding_points", "last_point_decides", "far_offsets"}},
};

class Catalogue : public TempDirTest {};

TEST_F(Catalogue, MistakesShowWhereTheyMust) {
    for (const Input& in : inputs) {
        write_file(dir_ / in.name, in.text);
    }
    for (const Solution& s : solutions) {
        const std::string program = std::string(SOLUTIONS_DIR "/") + s.path + SOLUTION_SUFFIX;
        for (const Input& in : inputs) {
            Launch launch;
            launch.input = (dir_ / in.name).string();
            const Outcome r = run_in_dir(program, launch);
            EXPECT_EQ(r.status, 0) << s.path << " on " << in.name;
            const bool right = r.out == std::string(in.answer) + "\n";
            EXPECT_EQ(right, !s.wrong_on.contains(in.name))
                << s.path << " on " << in.name << " answers " << r.out;
        }
    }
}

}  // namespace
