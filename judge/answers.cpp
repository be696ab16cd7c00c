// Comparing an output with its answer file.

#include "answers.h"

#include "escape.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

const char* const space = " \t\n\v\f\r";

// Tokens and the whitespace around them: spaces[i] comes before tokens[i],
// and the last of spaces after the last token.
struct Split {
    std::vector<std::string_view> tokens;
    std::vector<std::string_view> spaces;
};

Split split(std::string_view text) {
    Split s;
    std::size_t at = 0;
    for (;;) {
        const std::size_t start = std::min(text.find_first_not_of(space, at), text.size());
        s.spaces.push_back(text.substr(at, start - at));
        if (start == text.size()) {
            return s;
        }
        const std::size_t end = std::min(text.find_first_of(space, start), text.size());
        s.tokens.push_back(text.substr(start, end - start));
        at = end;
    }
}

// A token that is a finite number, whole: "1e-3", "-2.50".
bool number(std::string_view token, double& value) {
    const std::string text(token);
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && errno != ERANGE && std::isfinite(value);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_token(std::string_view out, std::string_view ans, const Checking& c) {
    double expected = 0;
    if ((c.absolute >= 0 || c.relative >= 0) && number(ans, expected)) {
        double got = 0;
        if (!number(out, got)) {
            return false;
        }
        const double diff = std::fabs(got - expected);
        return diff <= c.absolute || diff <= c.relative * std::fabs(expected);
    }
    if (c.case_sensitive || out.size() != ans.size()) {
        return out == ans;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (lower(out[i]) != lower(ans[i])) {
            return false;
        }
    }
    return true;
}

// A word of the program's, cut short if it is long, its control characters escaped.
std::string quoted(std::string_view word) {
    constexpr std::size_t longest = 40;
    return word.size() <= longest ? escaped(word) : escaped(word.substr(0, longest)) + "...";
}

bool tolerance(std::istringstream& in, double& value) {
    std::string word;
    if (!(in >> word)) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtod(word.c_str(), &end);
    return *end == '\0' && errno == 0 && value >= 0 && std::isfinite(value);
}

}  // namespace

Checking package_checking() {
    Checking c;
    c.case_sensitive = false;
    return c;
}

std::string read_validator_flags(const std::string& flags, Checking& checking) {
    std::istringstream in(flags);
    for (std::string flag; in >> flag;) {
        double value = 0;
        if (flag == "case_sensitive") {
            checking.case_sensitive = true;
        } else if (flag == "space_change_sensitive") {
            checking.space_change_sensitive = true;
        } else if (flag == "float_tolerance" || flag == "float_absolute_tolerance" ||
                   flag == "float_relative_tolerance") {
            if (!tolerance(in, value)) {
                return "validator flag " + flag + " takes a number, 0 or more";
            }
            if (flag != "float_relative_tolerance") {
                checking.absolute = value;
            }
            if (flag != "float_absolute_tolerance") {
                checking.relative = value;
            }
        } else {
            return "unknown validator flag '" + escaped(flag) + "'";
        }
    }
    return "";
}

std::string answer_differs(std::string_view output, std::string_view answer,
                           const Checking& checking) {
    const Split out = split(output);
    const Split ans = split(answer);
    if (out.tokens.empty() && !ans.tokens.empty()) {
        return "no output";
    }
    if (ans.tokens.size() == 1) {
        // The reasons of an answer of one word, as they have always read.
        if (out.tokens.size() != 1) {
            return std::to_string(out.tokens.size()) + " words, expected one";
        }
        if (!same_token(out.tokens[0], ans.tokens[0], checking)) {
            return "answer " + quoted(out.tokens[0]) + ", expected " + escaped(ans.tokens[0]);
        }
    }
    for (std::size_t i = 0; i < std::max(out.tokens.size(), ans.tokens.size()); ++i) {
        const std::string at = "token " + std::to_string(i + 1) + ": ";
        if (i == out.tokens.size()) {
            return at + "no more output, expected " + quoted(ans.tokens[i]);
        }
        if (i == ans.tokens.size()) {
            return at + quoted(out.tokens[i]) + ", expected no more output";
        }
        if (!same_token(out.tokens[i], ans.tokens[i], checking)) {
            return at + quoted(out.tokens[i]) + ", expected " + quoted(ans.tokens[i]);
        }
    }
    if (checking.space_change_sensitive) {
        for (std::size_t i = 0; i < out.spaces.size(); ++i) {
            if (out.spaces[i] != ans.spaces[i]) {
                return i < out.tokens.size()
                           ? "whitespace before token " + std::to_string(i + 1) + " differs"
                           : "whitespace after the last token differs";
            }
        }
    }
    return "";
}
