// gen: writes tests 51 to 55 of the "most points on one ray" problem into the
// current directory, each as .N.in and its answer .N.out, computing every
// answer with a reference solution while the points are written.

#include "gen.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

constexpr int first_test = 51;
constexpr int last_test = 55;
constexpr int min_points = 99900;
constexpr int point_count_span = 101;  // 99900 to 100000 points
constexpr int coordinate_bound = 1000;
constexpr int coordinate_span = 2 * coordinate_bound + 1;  // -1000 to 1000

char infile[256];
std::map<std::pair<int, int>, int> A;

// Greatest common divisor of |a| and |b|; gcd(0, b) = |b|, gcd(0, 0) = 0.
// Works on unsigned magnitudes so that no input overflows; the one result
// too large for int, 2^31, wraps to INT_MIN.
int gcd(int a, int b) {
    unsigned m = a < 0 ? 0U - static_cast<unsigned>(a) : static_cast<unsigned>(a);
    unsigned n = b < 0 ? 0U - static_cast<unsigned>(b) : static_cast<unsigned>(b);
    while (m != 0 && n != 0) {
        const unsigned r = m % n;
        m = n;
        n = r;
    }
    return static_cast<int>(m + n);
}

// Starts a new test: no directions counted, best count 0.
void reset_counter(int& best) {
    A.clear();
    best = 0;
}

// Counts p under its direction from (X, Y), reduced by the gcd with signs
// kept, so opposite rays stay apart; best follows the largest count.
void count_point(Point p, int X, int Y, int& best) {
    int dx = p.x - X;
    int dy = p.y - Y;
    int g = gcd(dx, dy);
    if (g == 0) {
        g = 1;  // the reference point itself has no direction: key (0, 0)
    }
    dx /= g;
    dy /= g;
    const int count = ++A[{dx, dy}];
    if (count > best) {
        best = count;
    }
}

// One point on an axis, never (0, 0), from draws of `draw`. Takes three
// draws, and two more for every (0, 0) pair thrown away.
Point draw_point(int (*draw)()) {
    int x = 0;
    int y = 0;
    do {
        x = coordinate_bound - draw() % coordinate_span;
        y = coordinate_bound - draw() % coordinate_span;
    } while (x == 0 && y == 0);
    // The axis bit is drawn whatever x and y are, keeping later draws in step.
    const bool keep_x = (draw() & 1) == 1;
    if (keep_x && x != 0) {
        y = 0;
    } else {
        x = 0;
    }
    if (x == 0 && y == 0) {
        x = 1;
    }
    return {x, y};
}

// The driver. The unit tests build it too, under another name, beside a
// main of their own.

// The program's one sequence of draws, seeded once in main.
static int runtime_draw() { return std::rand(); }

// The two calls on standard output's descriptor that differ by platform.
// write_out writes bytes through, returning how many it took or -1; on
// Windows the C runtime's _write turns each LF into CR LF, since the stream
// is in text mode. close_copy closes a duplicate of the descriptor, so that
// errors held back until a close are seen while the file is still open.
#ifdef _WIN32
static long write_out(const char* bytes, std::size_t count) {
    return _write(_fileno(stdout), bytes, static_cast<unsigned>(count));
}
static bool close_copy() {
    const int copy = _dup(_fileno(stdout));
    return copy >= 0 && _close(copy) == 0;
}
#else
static long write_out(const char* bytes, std::size_t count) {
    return write(fileno(stdout), bytes, count);
}
static bool close_copy() {
    const int copy = dup(fileno(stdout));
    return copy >= 0 && close(copy) == 0;
}
#endif

// Reports what failed on the current file, with the system's reason.
static bool fail(const char* what) {
    std::fprintf(stderr, "gen: cannot %s %s: %s\n", what, infile, std::strerror(errno));
    return false;
}

// Points standard output at the file named by `format` and test number t,
// after closing the file before it, if any. freopen drops the result of that
// close, so a copy of the descriptor is closed first: on file systems that
// report write errors late (network ones), that close reports them.
static bool reopen(const char* format, int t) {
    if (infile[0] != '\0' && !close_copy()) {
        return fail("close");
    }
    std::snprintf(infile, sizeof infile, format, t);
    return std::freopen(infile, "w", stdout) != nullptr || fail("open");
}

// Writes the numbers separated by single spaces, then a newline if asked.
// The line goes straight to the descriptor under standard output in one
// write call: the stream holds nothing back, so each line is in the file as
// soon as it is written, and a failure names the file it hit.
static bool put(std::initializer_list<int> numbers, bool newline) {
    char line[64];
    char* end = line;
    for (const int n : numbers) {
        if (end != line) {
            *end++ = ' ';
        }
        end = std::to_chars(end, line + sizeof line, n).ptr;
    }
    if (newline) {
        *end++ = '\n';
    }
    for (const char* from = line; from < end;) {
        const long written = write_out(from, static_cast<std::size_t>(end - from));
        if (written > 0) {
            from += written;
        } else if (written == 0 || errno != EINTR) {
            return fail("write");
        }
    }
    return true;
}

int main() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int t = first_test; t <= last_test; ++t) {
        int best = 0;
        reset_counter(best);
        const int X = 0;
        const int Y = 0;
        if (!reopen(".%d.in", t)) {
            return 1;
        }
        const int N = min_points + runtime_draw() % point_count_span;
        if (!put({X, Y, N}, true)) {
            return 1;
        }
        for (int i = 0; i < N; ++i) {
            const Point p = draw_point(runtime_draw);
            if (!put({p.x, p.y}, true)) {
                return 1;
            }
            count_point(p, X, Y, best);
        }
        if (!reopen(".%d.out", t) || !put({best}, false)) {
            return 1;
        }
    }
    // Left to the process end, a failed close of the last file would go unseen.
    if (std::fclose(stdout) != 0) {
        fail("close");
        return 1;
    }
    return 0;
}
