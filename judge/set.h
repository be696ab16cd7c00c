// The set that judge runs programs on: tests 51 to 55 of a folder, each
// input copied once for the runs and each answer read once, whole.
#pragma once

#include "run.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int first_test = 51;
constexpr int last_test = 55;
constexpr int test_count = last_test - first_test + 1;

// Bounds on the files of a set.
constexpr std::uintmax_t max_input_bytes = std::uintmax_t{1} << 28;
constexpr std::uintmax_t max_answer_bytes = max_output;

// One test of the set: its input, copied for the runs, and its answer.
struct Test {
    int number;
    InputPtr input;
    std::string answer;
};

// Reads the answer file `path` whole: its one word into `answer`; an error
// message naming the file, or an empty one.
std::string read_answer(const std::string& path, std::string& answer);

// Reads the five tests of `dir` once: the runs never see the files.
std::string read_tests(const std::string& dir, const Sandbox& sandbox, std::vector<Test>& tests);
