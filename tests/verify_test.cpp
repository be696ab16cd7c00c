// The built verify, run as a process: a good set passes, and every damaged
// copy of it is rejected with the file and line of the first fault.

#include "case_name.h"
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string verify = VERIFY_PATH;
const fs::path good_set = GOOD_SET;

// Offset of the start of 1-based line k.
std::size_t line_start(const std::string& bytes, long k) {
    std::size_t at = 0;
    for (long i = 1; i < k; ++i) {
        at = bytes.find('\n', at) + 1;
    }
    return at;
}

// Replaces the text of line k, its line end kept.
void set_line(std::string& bytes, long k, const std::string& text) {
    const std::size_t at = line_start(bytes, k);
    bytes.replace(at, bytes.find(eol, at) - at, text);
}

long lines_of(const std::string& bytes) {
    return static_cast<long>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// The point count N of an input file's first line.
long count_of(const std::string& bytes) {
    long X = 0, Y = 0, n = 0;
    std::istringstream(bytes) >> X >> Y >> n;
    return n;
}

using Edit = std::function<long(std::string&)>;  // damages the bytes, returns the line at fault

// Rewrites a file through `edit`; returns the line that verify must name.
long edit_file(const fs::path& file, const Edit& edit) {
    std::string bytes = read_file(file);
    const long line = edit(bytes);
    write_file(file, bytes);
    return line;
}

class VerifyTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_TRUE(fs::exists(good_set / ".55.out"))
            << "the good set is made by the make_good_set test";
        fs::copy(good_set, dir_, fs::copy_options::recursive);
    }
};

TEST_F(VerifyTest, GoodSetPasses) {
    const Outcome r = run_in_dir(verify);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string want;
    long fewest = 100000, most = 99900;
    for (int t = 51; t <= 55; ++t) {
        const std::string in = read_file(dir_ / ("." + std::to_string(t) + ".in"));
        const std::string out = read_file(dir_ / ("." + std::to_string(t) + ".out"));
        want += std::to_string(t) + ": ok, " + std::to_string(count_of(in)) + " points, answer " +
                out + "\n";
        fewest = std::min(fewest, count_of(in));
        most = std::max(most, count_of(in));
    }
    // Among 500,000 points each coordinate reaches both its limits: the
    // chance that one of them does not is below 10^-50.
    const auto reached = [](bool low, bool high) {
        return low && high ? "both" : low ? "99900" : high ? "100000" : "neither";
    };
    want += "N: " + std::to_string(fewest) + " to " + std::to_string(most) +
            " (limits 99900 and 100000: " + reached(fewest == 99900, most == 100000) +
            " reached)\n" + "x: -1000 to 1000 (limits -1000 and 1000: both reached)\n" +
            "y: -1000 to 1000 (limits -1000 and 1000: both reached)\n";
    EXPECT_EQ(r.out, want);
}

// Which of the four rays the axis point "x y" is on: x > 0, x < 0, y > 0, y < 0.
int ray_of(long x, long y) { return x > 0 ? 0 : x < 0 ? 1 : y > 0 ? 2 : 3; }

// The most points on one ray among axis points "x y", one a line.
std::string answer_of(const std::string& bytes) {
    std::istringstream lines(bytes.substr(line_start(bytes, 2)));
    long rays[4] = {};
    long x = 0, y = 0;
    while (lines >> x >> y) {
        ++rays[ray_of(x, y)];
    }
    return std::to_string(*std::max_element(rays, rays + 4));
}

// Gives an input file exactly m points, repeating its own from the start
// when it has fewer, so that a row's count does not depend on the set's.
void resize_points(std::string& bytes, long m) {
    const std::string points = bytes.substr(line_start(bytes, 2));
    std::string body;
    for (std::size_t at = 0, lines = 0; static_cast<long>(lines) < m; ++lines) {
        const std::size_t end = points.find('\n', at) + 1;
        body.append(points, at, end - at);
        at = end == points.size() ? 0 : end;
    }
    bytes = "0 0 " + std::to_string(m) + eol + body;
}

struct Damage {
    const char* name;
    const char* file;
    // Changes the file at the given path; returns the line verify must name,
    // or 0 when the fault is the file as a whole.
    std::function<long(const fs::path&)> apply;
    const char* says;                   // part of the message, or nullptr when the set stays valid
    const char* reports = "";           // what a valid set's report must also hold
    const char* needs = nullptr;        // what the damage is made with, where Windows lacks it
    const char* answer_says = nullptr;  // the answer file's problem too, when it also has one
};

Damage in_file(const char* name, const char* file, Edit edit, const char* says) {
    return {name, file, [edit = std::move(edit)](const fs::path& p) { return edit_file(p, edit); },
            says};
}

// A damage that replaces the text of line k with `text`.
Damage line_set_to(const char* name, long k, std::string text, const char* says) {
    return in_file(
        name, ".53.in",
        [k, text = std::move(text)](std::string& b) {
            set_line(b, k, text);
            return k;
        },
        says);
}

// Replaces the first other point on the ray of (x, y) with it, so that the
// answer stays what it was.
Damage point_on_its_ray(const char* name, long x, long y, const char* says) {
    return in_file(
        name, ".53.in",
        [x, y](std::string& b) {
            std::istringstream lines(b.substr(line_start(b, 2)));
            long k = 2;
            for (long px = 0, py = 0;
                 lines >> px >> py && ((px == x && py == y) || ray_of(px, py) != ray_of(x, y));) {
                ++k;
            }
            set_line(b, k, std::to_string(x) + " " + std::to_string(y));
            return k;
        },
        says);
}

// Rewrites test t with m points from its own input, and its answer to match.
void give_points(const fs::path& dir, int t, long m) {
    const fs::path in = dir / ("." + std::to_string(t) + ".in");
    edit_file(in, [&](std::string& b) {
        resize_points(b, m);
        write_file(dir / ("." + std::to_string(t) + ".out"), answer_of(b));
        return 0L;
    });
}

// Gives .54.in m points as above; `edit` then changes the input and returns
// the line at fault.
Damage with_points(const char* name, long m, Edit edit, const char* says,
                   const char* reports = "") {
    return {name, ".54.in",
            [m, edit = std::move(edit)](const fs::path& p) {
                give_points(p.parent_path(), 54, m);
                return edit_file(p, edit);
            },
            says, reports};
}

long unchanged(std::string&) { return 0; }

// Gives .54.in 99950 points, then `text` for a first line; the fault is on `line`.
Damage header_set_to(const char* name, std::string text, long line, const char* says) {
    return with_points(
        name, 99950,
        [text = std::move(text), line](std::string& b) {
            set_line(b, 1, text);
            return line;
        },
        says);
}

// A damage that rewrites .52.out as `change` makes it of the good answer.
Damage answer_becomes(const char* name, std::function<std::string(const std::string&)> change,
                      const char* says) {
    return in_file(
        name, ".52.out",
        [change = std::move(change)](std::string& b) {
            b = change(b);
            return 1L;
        },
        says);
}

Damage answer_moved_by(const char* name, long by) {
    return answer_becomes(
        name, [by](const std::string& a) { return std::to_string(std::stol(a) + by); }, "wrong");
}

Damage answer_set_to(const char* name, const char* text, const char* says) {
    return answer_becomes(
        name, [text](const std::string&) { return std::string(text); }, says);
}

// A damage that puts something else where `file` was: `make` creates it.
Damage replaced_by(const char* name, const char* file, void (*make)(const fs::path&),
                   const char* says, const char* needs = nullptr) {
    return {name,
            file,
            [make](const fs::path& p) {
                fs::remove(p);
                make(p);
                return 0L;
            },
            says,
            "",
            needs};
}

// Puts the two files of test `from` in place of test 53's.
Damage input_copied(const char* name, int from, const char* says) {
    return {name, ".53.in",
            [from](const fs::path& p) {
                const fs::path source = p.parent_path() / ("." + std::to_string(from));
                write_file(p, read_file(source.string() + ".in"));
                write_file(p.parent_path() / ".53.out", read_file(source.string() + ".out"));
                return 0L;
            },
            says};
}

// The longest input that can be valid: 100000 points as long as a point gets.
std::string longest_input() {
    std::string bytes = "0 0 100000" + eol;
    for (int i = 0; i < 100000; ++i) {
        bytes += "-1000 0" + eol;
    }
    return bytes;
}

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class VerifyDamage : public VerifyTest, public testing::WithParamInterface<Damage> {};

TEST_P(VerifyDamage, NamesTheFaultAndFails) {
    const Damage& d = GetParam();
    if (d.needs != nullptr) {
        SKIP_ON_WINDOWS(d.needs);
    }
    const long line = d.apply(dir_ / d.file);
    const Outcome r = run_in_dir(verify);
    const std::string test = std::string(d.file).substr(1, 2);
    if (d.says == nullptr) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(test + ": ok"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(d.reports), std::string::npos) << r.out;
        return;
    }
    EXPECT_EQ(r.status, 1);
    // The ranges of the set's numbers come only when every input reads clean.
    const bool inputs_clean =
        std::string(d.file).ends_with(".out") || std::string(d.says).starts_with("same as");
    EXPECT_EQ(r.out.find("\nN: ") != std::string::npos, inputs_clean) << r.out;

    const std::string where =
        std::string(d.file) + (line > 0 ? ":" + std::to_string(line) + ": " : ": ");
    EXPECT_EQ(r.err.rfind(where, 0), 0U) << r.err;
    EXPECT_NE(r.err.find(d.says), std::string::npos) << r.err;
    // One line for each bad file of the test, the input's first.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), d.answer_says != nullptr ? 2 : 1)
        << r.err;
    if (d.answer_says != nullptr) {
        const std::size_t second_line = r.err.find('\n') + 1;
        EXPECT_EQ(r.err.find(d.answer_says, second_line), second_line) << r.err;
    }

    for (int t = 51; t <= 55; ++t) {
        const std::string verdict =
            std::to_string(t) + (std::to_string(t) == test ? ": FAIL\n" : ": ok");
        EXPECT_NE(r.out.find(verdict), std::string::npos) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyDamage,
    testing::Values(
        // Answer files.
        answer_moved_by("answer_one_above", 1), answer_moved_by("answer_one_below", -1),
        answer_becomes(
            "answer_with_newline", [](const std::string& a) { return a + "\n"; }, "line end"),
        answer_becomes(
            "answer_with_crlf", [](const std::string& a) { return a + "\r\n"; }, "line end"),
        answer_becomes(
            "answer_with_leading_zero", [](const std::string& a) { return "0" + a; },
            "leading zero"),
        answer_becomes(
            "answer_with_plus", [](const std::string& a) { return "+" + a; }, "'+'"),
        answer_becomes(
            "answer_after_a_space", [](const std::string& a) { return " " + a; }, "a space"),
        answer_becomes(
            "answer_before_a_space", [](const std::string& a) { return a + " "; },
            "a space follows the answer"),
        // The longest answers that can be read, quoted whole.
        answer_set_to("answer_at_32_bits", "2147483647", "answer 2147483647 is wrong"),
        answer_set_to("answer_beyond_32_bits", "2147483648", "32 bits"),
        answer_set_to("answer_at_negative_32_bits", "-2147483648", "answer -2147483648 is wrong"),
        answer_set_to("answer_beyond_negative_32_bits", "-2147483649", "32 bits"),
        // Twelve bytes, one more than the longest answer that can be valid.
        answer_set_to("answer_of_12_bytes", "-21474836480", "32 bits"),
        answer_set_to("answer_empty", "", "empty"),
        // Points.
        line_set_to("off_axis_point", 5, "3 4", "point (3, 4) is on neither axis"),
        // Coordinates whose product is 2^32: off the axes all the same.
        line_set_to("off_axis_far_point", 5, "65536 65536",
                    "point (65536, 65536) is on neither axis"),
        line_set_to("reference_point_as_a_point", 7, "0 0", "reference point"),
        point_on_its_ray("x_at_1000", 1000, 0, nullptr),
        point_on_its_ray("x_at_minus_1000", -1000, 0, nullptr),
        point_on_its_ray("y_at_1000", 0, 1000, nullptr),
        point_on_its_ray("y_at_minus_1000", 0, -1000, nullptr),
        line_set_to("x_at_1001", 10, "1001 0", "outside -1000 to 1000"),
        line_set_to("x_at_minus_1001", 10, "-1001 0", "outside -1000 to 1000"),
        line_set_to("y_at_1001", 11, "0 1001", "outside -1000 to 1000"),
        line_set_to("y_at_minus_1001", 11, "0 -1001", "outside -1000 to 1000"),
        line_set_to("number_at_32_bits", 12, "2147483647 0", "outside -1000 to 1000"),
        line_set_to("number_beyond_32_bits", 12, "2147483648 0", "32 bits"),
        line_set_to("number_at_negative_32_bits", 12, "0 -2147483648", "outside -1000 to 1000"),
        line_set_to("number_beyond_negative_32_bits", 12, "0 -2147483649", "32 bits"),
        line_set_to("number_far_beyond_32_bits", 12, std::string(5000, '9') + " 0", "32 bits"),
        line_set_to("leading_zero", 13, "05 0", "leading zero"),
        line_set_to("negative_leading_zero", 13, "0 -05", "leading zero"),
        line_set_to("negative_zero", 14, "5 -0", "-0"), line_set_to("plus_sign", 15, "+5 0", "'+'"),
        line_set_to("minus_alone", 15, "- 5", "found a space"),
        line_set_to("two_spaces", 16, "5  0", "found a space"),
        line_set_to("tab_for_space", 17, "5\t0",
                    "expected a space after the first number, found a tab"),
        // Bytes that are not text are named by their value.
        line_set_to("byte_0x7f", 17, "5\x7f 0", "found byte 0x7f"),
        line_set_to("byte_0x80", 17, "5\x80 0", "found byte 0x80"),
        line_set_to("byte_0xff", 17, "5\xff 0", "found byte 0xff"),
        line_set_to("trailing_space", 18, "5 0 ", "newline"),
        in_file(
            "other_line_end", ".53.in",
            [](std::string& b) {
                const std::string other = eol == "\n" ? "\r\n" : "\n";
                b.replace(line_start(b, 3), line_start(b, 4) - line_start(b, 3), "5 0" + other);
                return 3;
            },
            "lines must end in"),
        line_set_to("carriage_return_alone", 3, "5 0\r5 0", "a carriage return"),
        line_set_to("nul_byte", 20, std::string("5\0 0", 4), "byte 0x00"),
        line_set_to("three_numbers", 21, "5 0 0", "newline"),
        line_set_to("one_number", 22, "5", "space"),
        in_file(
            "blank_line", ".53.in",
            [](std::string& b) {
                b.insert(line_start(b, 50), eol);
                return 50;
            },
            "expected the first number, found a"),
        in_file(
            "cut_in_a_line", ".53.in",
            [](std::string& b) {
                b.resize(line_start(b, 100) + 1);
                return 100;
            },
            "file ends"),
        // A file cut after a number, a space or a minus sign.
        in_file(
            "cut_after_a_number", ".53.in",
            [](std::string& b) {
                set_line(b, 100, "5 0");
                b.resize(line_start(b, 100) + 1);
                return 100;
            },
            "file ends without a space after the first number"),
        in_file(
            "cut_after_a_space", ".53.in",
            [](std::string& b) {
                set_line(b, 100, "5 0");
                b.resize(line_start(b, 100) + 2);
                return 100;
            },
            "file ends where the second number was expected"),
        in_file(
            "cut_after_a_minus", ".53.in",
            [](std::string& b) {
                set_line(b, 100, "-5 0");
                b.resize(line_start(b, 100) + 1);
                return 100;
            },
            "file ends inside the first number"),
        in_file(
            "no_final_newline", ".53.in",
            [](std::string& b) {
                b.resize(b.size() - eol.size());
                return lines_of(b) + 1;
            },
            "without a newline"),
        in_file(
            "missing_line", ".53.in",
            [](std::string& b) {
                b.erase(line_start(b, 2), line_start(b, 3) - line_start(b, 2));
                return lines_of(b) + 1;
            },
            "file ends after"),
        in_file(
            "extra_line", ".53.in",
            [](std::string& b) {
                b += "5 0" + eol;
                return lines_of(b);
            },
            "more lines"),
        // The first line.
        with_points("fewest_points", 99900, unchanged, nullptr, "N: 99900 to "),
        with_points("most_points", 100000, unchanged, nullptr,
                    " to 100000 (limits 99900 and 100000: "),
        Damage{"both_count_limits", ".54.in",
               [](const fs::path& p) {
                   give_points(p.parent_path(), 54, 99900);
                   give_points(p.parent_path(), 55, 100000);
                   return 0L;
               },
               nullptr, "N: 99900 to 100000 (limits 99900 and 100000: both reached)\n"},
        Damage{"one_limit_or_neither", ".51.in",
               [](const fs::path& p) {
                   // Test k: 100000 points at x = k - 1051, so -1000 to -996.
                   for (int k = 51; k <= 55; ++k) {
                       const std::string x = std::to_string(k - 1051);
                       std::string bytes = "0 0 100000" + eol;
                       for (int i = 0; i < 100000; ++i) {
                           bytes += x + " 0" + eol;
                       }
                       write_file(p.parent_path() / ("." + std::to_string(k) + ".in"), bytes);
                       write_file(p.parent_path() / ("." + std::to_string(k) + ".out"), "100000");
                   }
                   return 0L;
               },
               nullptr,
               "N: 100000 to 100000 (limits 99900 and 100000: 100000 reached)\n"
               "x: -1000 to -996 (limits -1000 and 1000: -1000 reached)\n"
               "y: 0 to 0 (limits -1000 and 1000: neither reached)\n"},
        header_set_to("count_below_lines", "0 0 99949", 99951, "more lines"),
        header_set_to("count_above_lines", "0 0 99951", 99952,
                      "file ends after 99950 of 99951 points"),
        line_set_to("count_too_small", 1, "0 0 99899", "outside 99900 to 100000"),
        line_set_to("count_too_large", 1, "0 0 100001", "outside 99900 to 100000"),
        line_set_to("count_at_32_bits", 1, "0 0 2147483647", "outside 99900 to 100000"),
        line_set_to("count_beyond_32_bits", 1, "0 0 2147483648", "32 bits"),
        header_set_to("reference_x_at_1", "1 0 99950", 1, "reference point is (1, 0), not (0, 0)"),
        header_set_to("reference_x_at_minus_1", "-1 0 99950", 1, "reference point is (-1, 0)"),
        header_set_to("reference_y_at_1", "0 1 99950", 1, "reference point is (0, 1)"),
        header_set_to("reference_y_at_minus_1", "0 -1 99950", 1, "reference point is (0, -1)"),
        line_set_to("count_missing", 1, "0 0", "expected a space after the second number"),
        in_file(
            "input_empty", ".54.in",
            [](std::string& b) {
                b.clear();
                return 1;
            },
            "empty"),
        // Whole files.
        input_copied("input_copied_from_51", 51, "same as .51.in"),
        input_copied("input_copied_from_the_test_before", 52, "same as .52.in"),
        // The same size and answer, other bytes: not a copy.
        Damage{"input_reordered_from_51", ".53.in",
               [](const fs::path& p) {
                   std::string b = read_file(p.parent_path() / ".51.in");
                   const std::size_t second = line_start(b, 2);
                   const std::string first_point = b.substr(second, line_start(b, 3) - second);
                   long k = 3;
                   while (b.compare(line_start(b, k), first_point.size(), first_point) == 0) {
                       ++k;
                   }
                   const std::size_t at = line_start(b, k);
                   const std::string other = b.substr(at, line_start(b, k + 1) - at);
                   b.replace(at, other.size(), first_point);
                   b.replace(second, first_point.size(), other);
                   write_file(p, b);
                   write_file(p.parent_path() / ".53.out", read_file(p.parent_path() / ".51.out"));
                   return 0L;
               },
               nullptr},
        Damage{"longest_input", ".54.in",
               [](const fs::path& p) {
                   write_file(p, longest_input());
                   write_file(p.parent_path() / ".54.out", "100000");
                   return 0L;
               },
               nullptr},
        Damage{"longest_input_and_a_byte", ".54.in",
               [](const fs::path& p) {
                   write_file(p, longest_input() + "\n");
                   write_file(p.parent_path() / ".54.out", "100000");
                   return 100002L;
               },
               "more lines"},
        replaced_by(
            "input_missing", ".54.in", [](const fs::path&) {}, "No such file or directory"),
        replaced_by(
            "answer_missing", ".54.out", [](const fs::path&) {}, "No such file or directory"),
        // Both files of a test bad: each file's problem is reported.
        Damage{.name = "input_and_answer_bad",
               .file = ".54.in",
               .apply =
                   [](const fs::path& p) {
                       fs::remove(p);
                       write_file(p.parent_path() / ".54.out", "+1");
                       return 0L;
                   },
               .says = "No such file or directory",
               .answer_says = ".54.out:1: expected the answer, found '+'"},
        replaced_by(
            "directory_for_an_answer", ".55.out",
            [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"),
        replaced_by("fifo_for_an_input", ".51.in", make_fifo, "not a regular file", "FIFOs"),
        replaced_by(
            "link_to_dev_zero", ".51.in",
            [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file",
            "/dev/zero"),
        Damage{"two_gigabytes_of_zeros", ".52.in",
               [](const fs::path& p) {
                   write_file(p, "");
                   fs::resize_file(p, 2ULL << 30);
                   return 1L;
               },
               "byte 0x00"},
        Damage{"good_lines_then_two_gigabytes", ".52.in",
               [](const fs::path& p) {
                   const long lines = lines_of(read_file(p));
                   fs::resize_file(p, 2ULL << 30);
                   return lines + 1;
               },
               "more lines"}),
    CaseName());

// Files are named as DIR was given; the input a wrong answer is measured
// against is named as in the set, beside its answer file.
TEST_F(VerifyTest, NamesFilesAsTheFolderWasGiven) {
    const std::string answer = read_file(dir_ / ".52.out");
    const std::string wrong = std::to_string(std::stol(answer) + 7);
    write_file(dir_ / ".52.out", wrong);
    fs::remove(dir_ / ".54.in");
    for (const std::string given : {"work", "work/", "./work"}) {
        const Outcome r = run_program(verify, {{given}}, root_, capture_);
        EXPECT_EQ(r.status, 1);
        const std::string folder = given.back() == '/' ? given : given + "/";
        EXPECT_EQ(r.err, folder + ".52.out:1: answer " + wrong + " is wrong: .52.in has " + answer +
                             " points on one ray\n" + folder +
                             ".54.in: No such file or directory\n");
    }
}

TEST_F(VerifyTest, UsageFoldersAndUnwritableReport) {
    write_file(dir_ / "plain-file", "");
    constexpr auto unchanged = fs::perms::unknown;
    struct Case {
        std::vector<std::string> args;
        const char* says;
        int status = 2;
        bool report_to_full_disk = false;
        fs::perms folder = unchanged;  // what the folder's mode becomes
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x", "work"}, "unknown option '-x'"},
        {{"work", "work"}, "extra operand 'work'"},
        {{"no-such-folder"}, "cannot read no-such-folder: No such file or directory"},
        {{"work/plain-file"}, "cannot read work/plain-file: Not a directory"},
        {{"work"}, "verify: cannot write the report: No space left on device", 2, true},
        {{"--help"}, "verify: cannot write the usage: No space left on device", 2, true},
        // Files are opened by name: a folder that may be searched needs no listing.
        {{"work"}, "", 0, false, fs::perms(0311)},
        {{"work"}, "verify: cannot read work: Permission denied", 2, false, fs::perms(0600)},
        // A lone "-" is a folder's name, and so is anything after "--".
        {{"-"}, "", 0},
        {{"--", "-set"}, "", 0},
        {{"--", "--"}, "", 0},
        {{"-set"}, "unknown option '-set'"},
    };
    fs::copy(dir_, root_ / "-", fs::copy_options::recursive);
    fs::copy(dir_, root_ / "-set", fs::copy_options::recursive);
    fs::copy(dir_, root_ / "--", fs::copy_options::recursive);
    // Modes bind root only through another user, who may reach the files,
    // and a copy of verify: the build's own may be where that user cannot go.
    const fs::path program = root_ / fs::path(verify).filename();
    fs::copy_file(verify, program);
    if (!on_windows) {
        fs::permissions(root_, fs::perms(0755));
        for (const auto& entry : fs::directory_iterator(dir_)) {
            fs::permissions(entry, fs::perms(0644));
        }
    }
    for (const Case& c : cases) {
        if (on_windows && (c.report_to_full_disk || c.folder != unchanged)) {
            continue;  // Windows has no /dev/full, nor these folder modes
        }
        if (c.report_to_full_disk) {
            fs::create_symlink("/dev/full", capture_ / "stdout");
        }
        Launch launch{c.args};
        if (c.folder != unchanged) {
            fs::permissions(dir_, c.folder);
            launch.user = running_as_root() ? 65534 : -1;
        }
        const Outcome r = run_program(program.string(), launch, root_, capture_);
        fs::remove(capture_ / "stdout");
        if (c.folder != unchanged) {
            fs::permissions(dir_, fs::perms(0700));
        }
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.status == 0) {
            EXPECT_NE(r.out.find("55: ok"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out, "") << c.args[0];
        }
    }
    const Outcome help = run_in_dir(verify, {{"--help"}});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: verify [DIR]\n", 0), 0U) << help.out;
    // The statuses as the cases above have them.
    EXPECT_NE(help.out.find("Exit status: 0 all ten files valid, 1 a problem found, 2 usage error "
                            "or DIR unreadable.\n"),
              std::string::npos)
        << help.out;
    // "--" ends the options: what follows is a folder name.
    EXPECT_EQ(run_in_dir(verify, {{"--", "."}}).status, 0);
}

TEST_F(VerifyTest, RandomDamageNeverCrashes) {
    std::mt19937 rng(1220);
    const char* const files[] = {".51.in", ".51.out"};
    for (int round = 0; round < 10; ++round) {
        for (const char* file : files) {
            edit_file(dir_ / file, [&rng](std::string& b) {
                const std::size_t at =
                    std::uniform_int_distribution<std::size_t>(0, b.size() - 1)(rng);
                b[at] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
                return 0L;
            });
        }
        const Outcome r = run_in_dir(verify);
        ASSERT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << "\n" << r.err;
        EXPECT_EQ(r.status == 0, r.err.empty()) << r.err;
    }
}

}  // namespace
