// Telling a set, a folder of tests and a package apart, and reading a
// package's problem.yaml.

#include "problem.h"

#include "yaml.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace {

constexpr double max_time_limit = 3600;
constexpr double max_memory_megabytes = 1 << 20;
constexpr double max_multiplier = 100;
constexpr std::uintmax_t max_yaml_bytes = std::uintmax_t{1} << 20;

// A number more than 0 and at most `most`, whole if asked; false otherwise.
bool number_in(const std::string& text, double most, bool whole, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && errno == 0 && value > 0 && value <= most &&
           (!whole || value == std::floor(value));
}

std::string read_text(const fs::path& path, std::string& text) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return path.string() + ": " +
               (error ? error.default_error_condition().message() : "not a regular file");
    }
    if (fs::file_size(path, error) > max_yaml_bytes) {
        return path.string() + ": larger than 1 MiB";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return path.string() + ": " + std::strerror(errno);
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() ? path.string() + ": cannot be read whole" : "";
}

std::string read_problem_yaml(const fs::path& path, Problem& problem) {
    std::string text;
    if (std::string error = read_text(path, text); !error.empty()) {
        return error;
    }
    std::map<std::string, YamlValue> values = {
        {"limits.time_limit", {}},
        {"limits.memory", {}},
        {"validator_flags", {}},
        {"limits.time_multipliers.ac_to_time_limit", {}},
        {"limits.time_multipliers.time_limit_to_tle", {}},
        // The same two under the names of the format's older version.
        {"limits.time_multiplier", {}},
        {"limits.time_safety_margin", {}},
    };
    if (std::string error = read_yaml(text, values); !error.empty()) {
        return path.string() + ":" + error;
    }
    const auto at = [&](const char* key) {
        return path.string() + ":" + std::to_string(values[key].line) + ": " + key + " ";
    };
    double number = 0;
    if (const YamlValue& v = values["limits.time_limit"]; v.line != 0) {
        if (!number_in(v.text, max_time_limit, false, number)) {
            return at("limits.time_limit") + "takes seconds, more than 0 and at most 3600, not '" +
                   v.text + "'";
        }
        problem.time_limit = number;
    }
    if (const YamlValue& v = values["limits.memory"]; v.line != 0) {
        if (!number_in(v.text, max_memory_megabytes, true, number)) {
            return at("limits.memory") + "takes whole megabytes, from 1 to 1048576, not '" +
                   v.text + "'";
        }
        problem.memory_megabytes = static_cast<std::int64_t>(number);
    }
    const struct {
        const char* key;
        double* value;
    } multipliers[] = {
        {"limits.time_multiplier", &problem.ac_to_time_limit},
        {"limits.time_multipliers.ac_to_time_limit", &problem.ac_to_time_limit},
        {"limits.time_safety_margin", &problem.time_limit_to_tle},
        {"limits.time_multipliers.time_limit_to_tle", &problem.time_limit_to_tle},
    };
    for (const auto& m : multipliers) {
        if (const YamlValue& v = values[m.key]; v.line != 0) {
            if (!number_in(v.text, max_multiplier, false, number) || number < 1) {
                return at(m.key) + "takes a number from 1 to 100, not '" + v.text + "'";
            }
            *m.value = number;
        }
    }
    problem.validator_flags = values["validator_flags"].text;
    problem.checking = package_checking();
    if (std::string why = read_validator_flags(problem.validator_flags, problem.checking);
        !why.empty()) {
        return path.string() + ":" + std::to_string(values["validator_flags"].line) + ": " + why;
    }
    return "";
}

}  // namespace

std::string open_problem(const std::string& dir, Problem& problem) {
    const fs::path root(dir);
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        return dir + ": " + (error ? error.default_error_condition().message() : "not a folder");
    }
    const fs::path yaml = root / "problem.yaml";
    if (fs::exists(fs::symlink_status(yaml, error))) {
        problem.package = true;
        if (std::string why = read_problem_yaml(yaml, problem); !why.empty()) {
            return why;
        }
        const fs::path data = root / "data";
        problem.hidden = data.string();
        // The samples first, then the secret tests, as a contest runs them.
        for (const char* part : {"sample", "secret"}) {
            const fs::path folder = data / part;
            if (!fs::is_directory(folder, error)) {
                continue;
            }
            if (std::string why =
                    folder_files(folder.string(), std::string(part) + "/", problem.tests);
                !why.empty()) {
                return why;
            }
        }
        if (fs::is_directory(root / "submissions", error)) {
            problem.submissions = (root / "submissions").string();
        }
        return problem.tests.empty() ? data.string() + ": no tests in sample/ or secret/" : "";
    }
    problem.hidden = dir;
    if (is_set(dir)) {
        problem.tests = set_files(dir);
        return "";
    }
    if (std::string why = folder_files(dir, "", problem.tests); !why.empty()) {
        return why;
    }
    return problem.tests.empty() ? dir + ": no tests (NAME.in with NAME.ans or NAME.out)" : "";
}
