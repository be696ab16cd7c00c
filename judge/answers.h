// Checking a run's output against the answer file as the problem package
// format's default output validator does: token by token, whitespace
// between tokens free unless asked, case-sensitive unless asked, and
// numbers within a tolerance when one is given.
#pragma once

#include <string>
#include <string_view>

struct Checking {
    bool case_sensitive = true;
    bool space_change_sensitive = false;  // whitespace must be the answer's, byte for byte
    double absolute = -1;                 // a float tolerance, or -1 for none
    double relative = -1;
};

// Reads the format's validator flags ("float_tolerance 1e-6 case_sensitive")
// into `checking`, from its defaults for a package: case-insensitive. An
// error message naming the flag, or an empty one.
std::string read_validator_flags(const std::string& flags, Checking& checking);

// Why `output` is not the answer `answer`, or an empty string when it is.
// A one-word answer file gives "answer 4, expected 3", "no output" and
// "2 words, expected one"; any other gives where the first difference is:
// "token 3: 25063, expected 25062".
std::string answer_differs(std::string_view output, std::string_view answer,
                           const Checking& checking);

// The format's defaults for a package's answers: case-insensitive.
Checking package_checking();
