// What DIR holds: a set as gen writes it, any folder of tests, or a problem
// package (problem.yaml, data/sample and data/secret, submissions/), with
// what the package's problem.yaml says of its limits.
#pragma once

#include "set.h"

#include <cstdint>
#include <string>
#include <vector>

struct Problem {
    bool package = false;
    std::string hidden;  // the folder that runs must not see: the tests'
    std::vector<TestFiles> tests;
    double time_limit = 0;              // seconds, or 0 when problem.yaml gives none
    std::int64_t memory_megabytes = 0;  // or 0 when it gives none
    std::string validator_flags;        // as problem.yaml gives them
    Checking checking;                  // how answers are checked
    double ac_to_time_limit = 2;        // the format's time multipliers
    double time_limit_to_tle = 1.5;
    std::string submissions;  // the package's submissions/, or "" when it has none
};

// Finds the tests of `dir`, and for a package reads its problem.yaml: an
// error message naming the file and what is wrong, or an empty one.
std::string open_problem(const std::string& dir, Problem& problem);
