// Running one program once on one test, contained and limited: the part of
// judge that differs by platform, in run_posix.cpp and run_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Limits {
    double cpu_seconds = 2;         // CPU time the program may use
    std::int64_t memory_bytes = 0;  // memory it may take, or 0 for no limit
};

// A program that runs this long by the clock is stopped even if it uses no
// CPU time, as one that sleeps or waits does.
inline double clock_limit(const Limits& limits) { return 2 * limits.cpu_seconds + 1; }

// Output beyond this is cut off, and the program stopped: a right answer is
// a dozen bytes, so no right answer comes near it.
constexpr std::size_t max_output = std::size_t{1} << 20;

// How a run ended.
enum class Ending {
    exited,       // by itself, with `status`
    crashed,      // by a signal, or on Windows by an exception; `status` says which
    over_time,    // stopped for its CPU time or for the clock
    over_memory,  // an allocation failed against the memory limit, or it went over
    over_output,  // stopped for writing more than max_output
    not_started,  // `error` says why
};

struct RunResult {
    Ending ending = Ending::not_started;
    int status = 0;
    double cpu_seconds = 0;       // the program's own, and its children's that it waited for
    std::int64_t peak_bytes = 0;  // its largest resident memory
    std::string output;           // its standard output, at most max_output bytes
    std::string error;
};

// Why `program` cannot be run, or an empty string when it can.
std::string cannot_run(const std::string& program);

// Runs `program` with no arguments, the file `input` on its standard input,
// its standard output caught and its standard error discarded, until it
// ends or breaks a limit. It starts with nothing of judge's open but those
// three, and none of its processes outlives the call.
RunResult run_once(const std::string& program, const std::string& input, const Limits& limits);
