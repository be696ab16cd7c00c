// Strict readers of the two file formats of a test: the input file and its
// answer file, as gen writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct RayPoint {
    std::int32_t x;
    std::int32_t y;
};

struct TestInput {
    std::int32_t X = 0;  // reference point
    std::int32_t Y = 0;
    std::vector<RayPoint> points;
};

// The first place where a file breaks its format: a 1-based line and what is wrong.
struct Fault {
    long line = 1;
    std::string message;
};

// The bounds every test of the set keeps.
constexpr std::int32_t min_points = 99900;
constexpr std::int32_t max_points = 100000;
constexpr std::int32_t coordinate_bound = 1000;

// How lines end: as gen writes them on the system verify is built for,
// where standard output's text mode turns LF into CR LF on Windows.
enum class LineEnd { lf, crlf };
#ifdef _WIN32
constexpr LineEnd native_line_end = LineEnd::crlf;
#else
constexpr LineEnd native_line_end = LineEnd::lf;
#endif

// The longest input file that can be valid: the header "0 0 100000" and
// every point as long as "-1000 0", each line with its end. Reading more
// than this never helps.
constexpr std::size_t max_input_size(LineEnd end) {
    const std::size_t lines = max_points + 1;
    return 10 + 7 * static_cast<std::size_t>(max_points) + lines * (end == LineEnd::crlf ? 2 : 1);
}
// Likewise for an answer file: "-2147483648".
constexpr std::size_t max_answer_size = 11;

// Reads an input file: "X Y N" with X = Y = 0, then N lines "x y", each
// point on an axis within the coordinate bound, every line ending in `end`.
// Fills `input` as it goes. Lines as gen writes them are read by a fast
// reader unless `fast` is false, which the tests use to hold it to the
// careful one.
std::optional<Fault> read_input(std::string_view bytes, TestInput& input,
                                LineEnd end = native_line_end, bool fast = true);

// Reads an answer file: one plain decimal integer and nothing else.
std::optional<Fault> read_answer(std::string_view bytes, std::int32_t& answer);
