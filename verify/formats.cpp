// verify's strict readers of the input and answer formats, with a fast path
// for the point lines as gen writes them.

#include "formats.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// Says which byte was found, readably whatever it is.
std::string describe(char c) {
    switch (c) {
    case ' ': return "a space";
    case '\n': return "a newline";
    case '\r': return "a carriage return";
    case '\t': return "a tab";
    default: break;
    }
    char text[16];
    if (c > ' ' && c < 127) {
        std::snprintf(text, sizeof text, "'%c'", c);
    } else {
        std::snprintf(text, sizeof text, "byte 0x%02x", static_cast<unsigned char>(c));
    }
    return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A position in the bytes of a file, with the line it is on.
struct Cursor {
    std::string_view bytes;
    LineEnd end = native_line_end;
    std::size_t pos = 0;
    long line = 1;

    bool at_end() const { return pos == bytes.size(); }
    Fault fault(std::string message) const { return {line, std::move(message)}; }
};

// Reads one plain decimal number: an optional "-" then digits, without a
// "+", leading zeros or "-0", fitting in 32 bits. `what` names it in faults.
std::optional<Fault> read_number(Cursor& c, const char* what, std::int32_t& value) {
    const std::string_view s = c.bytes;
    if (c.at_end()) {
        return c.fault(std::string("file ends where ") + what + " was expected");
    }
    const std::size_t start = c.pos;
    std::size_t digits = s[start] == '-' ? start + 1 : start;
    std::size_t end = digits;
    while (end < s.size() && is_digit(s[end])) {
        ++end;
    }
    if (end == digits) {
        if (digits == s.size()) {
            return c.fault(std::string("file ends inside ") + what);
        }
        return c.fault(std::string("expected ") + what + ", found " + describe(s[digits]));
    }
    if (s[digits] == '0' && end - digits > 1) {
        return c.fault(std::string(what) + " has a leading zero");
    }
    if (digits != start && end - digits == 1 && s[digits] == '0') {
        return c.fault(std::string(what) + " is written as -0");
    }
    const auto [ptr, ec] = std::from_chars(s.data() + start, s.data() + end, value);
    if (ec != std::errc() || ptr != s.data() + end) {
        return c.fault(std::string(what) + " does not fit in 32 bits");
    }
    c.pos = end;
    return std::nullopt;
}

// Reads the space that must follow the number named `after`.
std::optional<Fault> read_space(Cursor& c, const char* after) {
    if (c.at_end()) {
        return c.fault(std::string("file ends without a space after ") + after);
    }
    if (c.bytes[c.pos] != ' ') {
        return c.fault(std::string("expected a space after ") + after + ", found " +
                       describe(c.bytes[c.pos]));
    }
    ++c.pos;
    return std::nullopt;
}

// Reads the line end that must follow the number named `after`, naming the
// other line end when it finds that one.
std::optional<Fault> read_line_end(Cursor& c, const char* after) {
    if (c.at_end()) {
        return c.fault(std::string("file ends without a newline after ") + after);
    }
    const std::string_view rest = c.bytes.substr(c.pos);
    const bool crlf = rest.starts_with("\r\n");
    if (c.end == LineEnd::crlf ? crlf : rest[0] == '\n') {
        c.pos += crlf ? 2 : 1;
        ++c.line;
        return std::nullopt;
    }
    if (c.end == LineEnd::lf && crlf) {
        return c.fault("line ends in CR LF; lines must end in LF alone");
    }
    if (c.end == LineEnd::crlf && rest[0] == '\n') {
        return c.fault("line ends in LF alone; lines must end in CR LF");
    }
    if (c.end == LineEnd::crlf && rest[0] == '\r') {
        return c.fault(rest.size() == 1 ? std::string("file ends after a carriage return")
                                        : "a carriage return is followed by " + describe(rest[1]) +
                                              ", not a newline");
    }
    return c.fault(std::string("expected a newline after ") + after + ", found " +
                   describe(rest[0]));
}

// Reads one line of `count` numbers separated by single spaces.
std::optional<Fault> read_line(Cursor& c, std::int32_t* numbers, int count) {
    static const char* const ordinals[] = {"the first number", "the second number",
                                           "the third number"};
    for (int i = 0; i < count; ++i) {
        if (auto f = read_number(c, ordinals[i], numbers[i])) {
            return f;
        }
        if (auto f = i + 1 < count ? read_space(c, ordinals[i]) : read_line_end(c, ordinals[i])) {
            return f;
        }
    }
    return std::nullopt;
}

// The fast reader of the lines gen writes. It reads 8 bytes at a time with
// no branch that depends on the data, and takes only lines that the careful
// readers above would take with the same numbers; on anything else it reads
// nothing and leaves the line to them.

// Where the first byte `c` of w is (w holds bytes in memory order), 0 to 7,
// or 8 when there is none. A borrow can mark bytes after the first match
// only, so the lowest mark is exact.
unsigned find_byte(std::uint64_t w, unsigned char c) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t t = w ^ (ones * c);
    const std::uint64_t found = (t - ones) & ~t & (ones << 7);
    return static_cast<unsigned>(std::countr_zero(found)) / 8;
}

struct ShortNumber {
    std::int32_t value;
    bool ok;
};

// Whether the `len` bytes at the bottom of f are a number as gen writes it,
// "0" or an optional "-" and one to four digits without a leading zero, and
// its value when they are.
ShortNumber read_short_number(std::uint64_t f, unsigned len) {
    const bool negative = (f & 0xFF) == '-';
    f >>= negative ? 8 : 0;
    len -= negative ? 1 : 0;
    const bool length_ok = len >= 1 && len <= 4;
    const std::uint64_t mask = (std::uint64_t{1} << (8 * (length_ok ? len : 4))) - 1;
    // The digits, padded with '0' to four bytes.
    const auto text = static_cast<std::uint32_t>((f & mask) | (0x30303030 & ~mask));
    const bool all_digits =
        ((text & 0xF0F0F0F0) | (((text + 0x06060606) & 0xF0F0F0F0) >> 4)) == 0x33333333;
    const std::uint32_t digits = text - 0x30303030;
    const bool no_leading_zero = (digits & 0xFF) != 0 || (len == 1 && !negative);
    // Moved up so that the first digit is the thousands, then paired up.
    auto v = static_cast<std::uint32_t>(std::uint64_t{digits} << (length_ok ? 8 * (4 - len) : 0));
    v = (v * 10 + (v >> 8)) & 0x00FF00FF;
    v = (v * 100 + (v >> 16)) & 0xFFFF;
    const auto magnitude = static_cast<std::int32_t>(v);
    return {negative ? -magnitude : magnitude, length_ok && all_digits && no_leading_zero};
}

// Reads a point line "x y" and its line end in at most 8 bytes; returns
// false, having read nothing, for a line that needs a closer look.
bool read_plain_point(Cursor& c, RayPoint& p) {
    if (std::endian::native != std::endian::little || c.bytes.size() - c.pos < 8) {
        return false;
    }
    std::uint64_t w = 0;
    std::memcpy(&w, c.bytes.data() + c.pos, sizeof w);
    const unsigned space = find_byte(w, ' ');
    const unsigned newline = find_byte(w, '\n');
    if (newline >= 8 || space >= newline) {
        return false;
    }
    // With CR LF, the byte before the newline must be a carriage return.
    const unsigned cr = c.end == LineEnd::crlf ? 1 : 0;
    const bool end_ok = cr == 0 || ((w >> (8 * (newline - 1))) & 0xFF) == '\r';
    const ShortNumber x = read_short_number(w, space);
    const ShortNumber y = read_short_number(w >> (8 * (space + 1)), newline - space - 1 - cr);
    if (!(x.ok & y.ok & end_ok)) {
        return false;
    }
    p = {x.value, y.value};
    c.pos += newline + 1;
    ++c.line;
    return true;
}

std::string point_text(std::int32_t x, std::int32_t y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

}  // namespace

std::optional<Fault> read_input(std::string_view bytes, TestInput& input, LineEnd end, bool fast) {
    Cursor c{bytes, end};
    input.points.clear();
    if (bytes.empty()) {
        return c.fault("file is empty");
    }
    std::int32_t header[3];
    if (auto f = read_line(c, header, 3)) {
        return f;
    }
    input.X = header[0];
    input.Y = header[1];
    const std::int32_t n = header[2];
    if (input.X != 0 || input.Y != 0) {
        return Fault{1, "reference point is " + point_text(input.X, input.Y) + ", not (0, 0)"};
    }
    if (n < min_points || n > max_points) {
        return Fault{1, "point count " + std::to_string(n) + " is outside " +
                            std::to_string(min_points) + " to " + std::to_string(max_points)};
    }
    input.points.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        if (c.at_end()) {
            return c.fault("file ends after " + std::to_string(i) + " of " + std::to_string(n) +
                           " points");
        }
        const long line = c.line;
        RayPoint p{};
        if (!(fast && read_plain_point(c, p))) {
            std::int32_t xy[2];
            if (auto f = read_line(c, xy, 2)) {
                return f;
            }
            p = {xy[0], xy[1]};
        }
        const std::int32_t x = p.x;
        const std::int32_t y = p.y;
        if (x == 0 && y == 0) {
            return Fault{line, "point (0, 0) is the reference point itself"};
        }
        if (x != 0 && y != 0) {
            return Fault{line, "point " + point_text(x, y) + " is on neither axis"};
        }
        if (x < -coordinate_bound || x > coordinate_bound || y < -coordinate_bound ||
            y > coordinate_bound) {
            return Fault{line, "point " + point_text(x, y) + " is outside -1000 to 1000"};
        }
        input.points.push_back(p);
    }
    if (!c.at_end()) {
        return c.fault("more lines than the " + std::to_string(n) + " points the first line gives");
    }
    return std::nullopt;
}

std::optional<Fault> read_answer(std::string_view bytes, std::int32_t& answer) {
    Cursor c{bytes};
    if (bytes.empty()) {
        return c.fault("file is empty");
    }
    if (auto f = read_number(c, "the answer", answer)) {
        return f;
    }
    if (c.at_end()) {
        return std::nullopt;
    }
    if (bytes[c.pos] == '\n' || bytes[c.pos] == '\r') {
        return c.fault("a line end follows the answer; the file must end after its last digit");
    }
    return c.fault(describe(bytes[c.pos]) +
                   " follows the answer; the file must end after its last digit");
}
