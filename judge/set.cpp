// Reading the tests of a set.

#include "set.h"

#include "verdicts.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string file_in(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Checks that `path` is a regular file of at most `most` bytes, and reads
// it whole into `bytes` unless that is null; an error message, or an empty one.
std::string read_whole(const std::string& path, std::uintmax_t most, std::string* bytes) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) {
        return path + ": " + error.default_error_condition().message();
    }
    if (status.type() != std::filesystem::file_type::regular) {
        return path + ": not a regular file";
    }
    if (std::filesystem::file_size(path, error) > most) {
        return path + ": larger than " + std::to_string(most >> 20) + " MiB";
    }
    if (bytes == nullptr) {
        return "";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return path + ": " + std::strerror(errno);
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() || bytes->size() > most ? path + ": cannot be read whole" : "";
}

}  // namespace

std::string read_answer(const std::string& path, std::string& answer) {
    std::string bytes;
    if (std::string error = read_whole(path, max_answer_bytes, &bytes); !error.empty()) {
        return error;
    }
    const auto said = words(bytes);
    if (said.size() != 1) {
        return path + ": holds " + std::to_string(said.size()) + " words; an answer file holds one";
    }
    answer = std::string(said[0]);
    return "";
}

std::string read_tests(const std::string& dir, const Sandbox& sandbox, std::vector<Test>& tests) {
    for (int t = first_test; t <= last_test; ++t) {
        const std::string number = "." + std::to_string(t);
        const std::string input = file_in(dir, number + ".in");
        std::string answer;
        std::string error = read_whole(input, max_input_bytes, nullptr);
        if (error.empty()) {
            error = read_answer(file_in(dir, number + ".out"), answer);
        }
        if (!error.empty()) {
            return error;
        }
        Test test{t, make_input(sandbox, input, error), answer};
        if (!test.input) {
            return error;
        }
        tests.push_back(std::move(test));
    }
    return "";
}
