// verify's second solution on general points, and its readers on randomly
// damaged copies of a good file.

#include "formats.h"
#include "process.h"
#include "rays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(MostOnOneRay, GeneralPoints) {
    struct Case {
        const char* name;
        TestInput input;
        std::int64_t want;
    };
    // A thousand directions with one x, an early one met again last: its
    // count must survive the table's growth and its neighbours.
    TestInput many{0, 0, {}};
    for (std::int32_t k = 0; k < 1000; ++k) {
        many.points.push_back({1, k});
    }
    many.points.push_back({2, 10});
    // Points on the reference before and after enough directions for the
    // table to grow: the reference's count must move with it.
    TestInput grown{0, 0, {{0, 0}, {0, 0}}};
    for (std::int32_t k = 0; k < 100; ++k) {
        grown.points.push_back({1, k});
    }
    grown.points.insert(grown.points.end(), {{0, 0}, {0, 0}});
    const Case cases[] = {
        {"no_points", {0, 0, {}}, 0},
        {"many_directions", many, 2},
        {"reference_count_kept_as_the_table_grows", grown, 4},
        {"reduced_by_gcd", {0, 0, {{2, 4}, {3, 6}, {-1, -2}, {1, 2}, {2, 3}}}, 3},
        {"opposite_rays_apart", {0, 0, {{1, 0}, {-1, 0}, {-2, 0}}}, 2},
        {"coprime_not_parallel", {0, 0, {{2, 3}, {4, 6}, {3, 2}}}, 2},
        {"coinciding_points", {0, 0, {{3, -3}, {3, -3}, {3, -3}, {1, 0}}}, 3},
        {"offsets_from_the_reference", {5, 5, {{6, 6}, {7, 7}, {4, 4}, {5, 9}, {5, 1}}}, 2},
        {"points_on_the_reference", {1, 2, {{1, 2}, {1, 2}, {2, 2}}}, 2},
        // Offsets up to 2^32 - 1 in each coordinate.
        {"extreme_offsets",
         {INT_MIN,
          INT_MIN,
          {{INT_MAX, INT_MAX}, {0, 0}, {INT_MIN + 2, INT_MIN + 2}, {INT_MAX, INT_MIN}}},
         3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(most_on_one_ray(c.input), c.want) << c.name;
    }
}

// The fast reader of point lines must take only what the careful one takes,
// with the same numbers, and leave every other line to it: so for every
// line of up to six bytes from digits, their neighbours and the separators,
// and for the longest lines, a file with that line reads the same both ways,
// with either line end. The line after it always fails, so each file is
// read in microseconds.
TEST(Readers, FastReaderAgreesWithTheCarefulOne) {
    std::vector<std::string> lines = {
        "1000 0\n",
        "-1000 0\n",
        "0 -1000\n",
        "0 1000\n",
        "10000 0\n",
        "-10000 0\n",
        "0 -9999\n",
        "9999 0\n",
        "-999 -9\n",
        "-99 0\r\n",
        "0 0\n",
        "-0 0\n",
        "00 1\n",
        "1 -01\n",
        "1 0\r\n",
        "1\t0\n",
        "1 0 \n",
        "1  0\n",
        " 1 0\n",
        "-1000 0\r\n",
        "1 0",
        "1 ",
        "",
        "- 1\n",
        // No line end in the first 8 bytes, though what they hold looks like a line.
        "1000 -1000\n",
        "-1000 1000\n",
        "100 -1000\n",
    };
    const char alphabet[] = {'0', '1', '9', '-', ' ', '\n', '\r', '/', ':'};
    std::vector<std::string> shorter = {""};
    for (int length = 1; length <= 6; ++length) {
        std::vector<std::string> longer;
        for (const std::string& s : shorter) {
            for (const char c : alphabet) {
                longer.push_back(s + c);
            }
        }
        lines.insert(lines.end(), longer.begin(), longer.end());
        shorter = std::move(longer);
    }
    TestInput fast;
    TestInput careful;
    for (const LineEnd end : {LineEnd::lf, LineEnd::crlf}) {
        const std::string eol = end == LineEnd::crlf ? "\r\n" : "\n";
        const std::string head = "0 0 99900" + eol;
        const std::string tail = "!!!!!!!!" + eol;
        for (const std::string& line : lines) {
            const std::string bytes = head + line + tail;
            const auto fast_fault = read_input(bytes, fast, end, true);
            const auto careful_fault = read_input(bytes, careful, end, false);
            ASSERT_TRUE(fast_fault && careful_fault);
            ASSERT_EQ(fast_fault->line, careful_fault->line) << line;
            ASSERT_EQ(fast_fault->message, careful_fault->message) << line;
            ASSERT_EQ(fast.points.size(), careful.points.size()) << line;
            for (std::size_t i = 0; i < fast.points.size(); ++i) {
                ASSERT_EQ(fast.points[i].x, careful.points[i].x) << line;
                ASSERT_EQ(fast.points[i].y, careful.points[i].y) << line;
            }
        }
    }
}

// Each line end is read where it is the one gen writes, and named where it
// is not, on a good file rewritten with the other.
TEST(Readers, LineEnds) {
    std::string lf = read_file(fs::path(GOOD_SET) / ".51.in");
    ASSERT_FALSE(lf.empty()) << "the good set is made by the make_good_set test";
    if (lf.find('\r') != std::string::npos) {
        lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    }
    std::string crlf;
    for (const char c : lf) {
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    }
    TestInput input;
    EXPECT_FALSE(read_input(lf, input, LineEnd::lf));
    EXPECT_FALSE(read_input(crlf, input, LineEnd::crlf));
    const auto crlf_in_lf = read_input(crlf, input, LineEnd::lf);
    ASSERT_TRUE(crlf_in_lf);
    EXPECT_EQ(crlf_in_lf->line, 1);
    EXPECT_EQ(crlf_in_lf->message, "line ends in CR LF; lines must end in LF alone");
    const auto lf_in_crlf = read_input(lf, input, LineEnd::crlf);
    ASSERT_TRUE(lf_in_crlf);
    EXPECT_EQ(lf_in_crlf->line, 1);
    EXPECT_EQ(lf_in_crlf->message, "line ends in LF alone; lines must end in CR LF");
    // One LF alone among CR LF lines is found where it is.
    std::string mixed = crlf;
    const auto at = static_cast<long>(mixed.find("\r\n", mixed.size() / 2));
    mixed.erase(static_cast<std::size_t>(at), 1);
    const auto one_lf = read_input(mixed, input, LineEnd::crlf);
    ASSERT_TRUE(one_lf);
    EXPECT_EQ(one_lf->message, "line ends in LF alone; lines must end in CR LF");
    EXPECT_EQ(one_lf->line, std::count(mixed.begin(), mixed.begin() + at, '\n') + 1);
    // The longest file for CR LF is longer by its line count.
    EXPECT_EQ(max_input_size(LineEnd::crlf) - max_input_size(LineEnd::lf), 100001U);
}

// The fast reader reads 8 bytes at a time: it must read none past the end of
// a file, wherever the end falls against the allocation's 8-byte blocks.
// Each file is copied into storage of exactly its size, which the sanitizer
// build guards byte by byte.
TEST(Readers, ReadNothingPastTheEnd) {
    for (const std::string last : {"1000 0\n", "-100 0\n", "5 0\n", "5 0"}) {
        for (int lines = 0; lines < 8; ++lines) {
            std::string bytes = "0 0 99900\n";
            for (int i = 0; i < lines; ++i) {
                bytes += "50 0\n";  // 5 bytes: the file's end falls at each offset
            }
            bytes += last;
            const auto exact = std::make_unique<char[]>(bytes.size());
            std::copy(bytes.begin(), bytes.end(), exact.get());
            TestInput input;
            const auto fault = read_input({exact.get(), bytes.size()}, input, LineEnd::lf);
            ASSERT_TRUE(fault);
            EXPECT_EQ(fault->line, lines + (last.back() == '\n' ? 3 : 2)) << fault->message;
        }
    }
}

// How each line end that is not the one required is named, with either line
// end required, on the first line and on a point line.
TEST(Readers, WrongLineEndsNamed) {
    struct Case {
        const char* bytes;
        LineEnd end;
        long line;
        const char* message;
    };
    const Case cases[] = {
        {.bytes = "0 0 99900\r\n",
         .end = LineEnd::lf,
         .line = 1,
         .message = "line ends in CR LF; lines must end in LF alone"},
        {.bytes = "0 0 99900\r",
         .end = LineEnd::lf,
         .line = 1,
         .message = "expected a newline after the third number, found a carriage return"},
        {.bytes = "0 0 99900\n5 0\r\n",
         .end = LineEnd::lf,
         .line = 2,
         .message = "line ends in CR LF; lines must end in LF alone"},
        {.bytes = "0 0 99900\n",
         .end = LineEnd::crlf,
         .line = 1,
         .message = "line ends in LF alone; lines must end in CR LF"},
        {.bytes = "0 0 99900\r",
         .end = LineEnd::crlf,
         .line = 1,
         .message = "file ends after a carriage return"},
        {.bytes = "0 0 99900\rx",
         .end = LineEnd::crlf,
         .line = 1,
         .message = "a carriage return is followed by 'x', not a newline"},
        {.bytes = "0 0 99900\r\n5 0\r5 0\r\n",
         .end = LineEnd::crlf,
         .line = 2,
         .message = "a carriage return is followed by '5', not a newline"},
        {.bytes = "0 0 99900\r\n5 0\r\r\n",
         .end = LineEnd::crlf,
         .line = 2,
         .message = "a carriage return is followed by a carriage return, not a newline"},
        {.bytes = "0 0 99900\r\n5 0",
         .end = LineEnd::crlf,
         .line = 2,
         .message = "file ends without a newline after the second number"},
    };
    for (const Case& c : cases) {
        for (const bool fast : {true, false}) {
            TestInput input;
            const auto fault = read_input(c.bytes, input, c.end, fast);
            ASSERT_TRUE(fault) << c.message;
            EXPECT_EQ(fault->line, c.line) << c.message;
            EXPECT_EQ(fault->message, c.message);
        }
    }
}

// Random damage: replaced, removed, repeated and inserted runs of bytes, and
// a cut end. Whatever comes of it, the readers must answer without a fault of
// their own (the sanitizer build watches for that), and what they accept
// must keep the format's promises.
std::string damaged(std::string bytes, std::mt19937& rng) {
    auto pick = [&rng](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n)(rng);
    };
    for (std::size_t k = 1 + pick(2); k > 0; --k) {
        const std::size_t at = pick(bytes.size());
        const std::size_t len = std::min(1 + pick(8), bytes.size() - at);
        switch (pick(4)) {
        case 0:
            for (std::size_t i = at; i < at + len; ++i) {
                bytes[i] = static_cast<char>(pick(255));
            }
            break;
        case 1: bytes.erase(at, len); break;
        case 2: bytes.insert(at, bytes.substr(at, len)); break;
        case 3: bytes.insert(at, std::string(len, static_cast<char>(pick(255)))); break;
        default: bytes.resize(at); break;
        }
    }
    return bytes;
}

TEST(Readers, SurviveRandomDamage) {
    const std::string input_bytes = read_file(fs::path(GOOD_SET) / ".51.in");
    const std::string answer_bytes = read_file(fs::path(GOOD_SET) / ".51.out");
    ASSERT_FALSE(input_bytes.empty()) << "the good set is made by the make_good_set test";
    TestInput input;
    std::int32_t answer = 0;
    ASSERT_FALSE(read_input(input_bytes, input));
    ASSERT_FALSE(read_answer(answer_bytes, answer));

    std::mt19937 rng(20261220);
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = damaged(input_bytes, rng);
        if (const auto fault = read_input(bytes, input)) {
            EXPECT_GE(fault->line, 1);
            EXPECT_LE(fault->line,
                      2 + static_cast<long>(std::count(bytes.begin(), bytes.end(), '\n')));
            EXPECT_FALSE(fault->message.empty());
        } else {
            ASSERT_GE(input.points.size(), 99900U);
            ASSERT_LE(input.points.size(), 100000U);
            for (const RayPoint& p : input.points) {
                ASSERT_TRUE((p.x == 0) != (p.y == 0));
                ASSERT_LE(std::abs(p.x + p.y), 1000);
            }
        }
        const std::string answer_damage = damaged(answer_bytes, rng);
        if (const auto fault = read_answer(answer_damage, answer)) {
            EXPECT_EQ(fault->line, 1);
        } else {
            EXPECT_EQ(std::to_string(answer), answer_damage);
        }
    }
}

}  // namespace
