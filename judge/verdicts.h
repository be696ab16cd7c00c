// What judge makes of runs: a verdict and its reason for each, and for each
// program whether its verdicts meet what its folder expects, with the
// margins that make a verdict hang on the machine's speed.
#pragma once

#include "answers.h"
#include "run.h"

#include <string>
#include <string_view>
#include <vector>

enum class Verdict { AC, WA, RE, TLE, MLE, CE };

// The words of `text`, split at whitespace, as answers are compared.
std::vector<std::string_view> words(std::string_view text);

const char* name_of(Verdict v);

// The verdict of a run on a test whose answer file holds `answer`, checked
// as `checking` says, and why, in a few words ("answer 4, expected 3",
// "killed by SIGSEGV"); AC has no reason.
struct Judged {
    Verdict verdict;
    std::string reason;
};
Judged judge_run(const RunResult& r, const std::string& answer, const Limits& limits,
                 const Checking& checking = {});

// What a folder of the problem package format expects: the verdicts its
// programs may have, and those of which they need at least one. RE and MLE
// count as a run-time error; CE fails every expectation.
struct Expectation {
    const char* folder;
    std::vector<Verdict> permitted;  // empty for any
    std::vector<Verdict> required;   // empty for none
};

// The expectation of the folder that holds `program`, or null for a folder
// that expects nothing.
const Expectation* expectation_of(const std::string& program);

bool meets(const Expectation& e, const std::vector<Verdict>& verdicts);

// Whether the program's TLE needs to stand at 1.5 times the limit: its runs
// then go on that long before they are stopped.
bool tle_must_stand(const Expectation* e);

// The limits of the runs of a program whose folder expects `e`: those
// given, stopped where its TLE must stand, if it must.
Limits limits_for(const Expectation* e, const Limits& given);

// The flag on a program's verdicts, or an empty string: an accepted program
// whose slowest run takes more than half the limit, or one whose required
// TLE would not stand at 1.5 times the limit.
std::string margin_flag(const Expectation* e, const std::vector<Verdict>& verdicts,
                        const std::vector<RunResult>& runs, const Limits& limits);
