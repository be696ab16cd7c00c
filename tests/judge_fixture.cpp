// A program for judge's tests, which acts as its own file name says: copied
// under each name, it is a solution of each kind that judge must tell
// apart. It answers test 53 (three points on one ray) its own way and
// every other test right, so that a row also shows that each verdict lands
// in its own column.
//
//   right      the right answer
//   spaced     the right answer among spaces, tabs and line ends
//   wrong      one more than the right answer
//   silent     nothing
//   two_words  the right answer twice
//   crash      the right answer, then abort()
//   exit_3     the right answer, then a word on standard error and exit status 3
//   spin       an endless loop
//   sleep      a sleep far past any limit
//   hog        1 MiB after 1 MiB of memory, each written to, without end
//   huge       the right answer after taking 1 GiB of address space, unused
//   big        the right answer after writing to 40 MiB of memory
//   flood      output without end
//   orphan     the right answer, leaving behind a child that holds the
//              output and sleeps; its process id goes into orphan.pid
//   fds        the right answer if only descriptors 0 to 2 are open, else
//              the first other one (not on Windows, which has no such list)

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Where memory taken goes, so that no optimizer leaves the taking out.
char* volatile kept = nullptr;

// The most points on one ray, read from standard input.
long right_answer(long& points) {
    long X = 0, Y = 0;
    if (std::scanf("%ld %ld %ld", &X, &Y, &points) != 3) {
        std::exit(9);
    }
    std::map<std::pair<long, long>, long> rays;
    long best = 0;
    for (long i = 0; i < points; ++i) {
        long x = 0, y = 0;
        if (std::scanf("%ld %ld", &x, &y) != 2) {
            std::exit(9);
        }
        const long g = std::gcd(x - X, y - Y);
        best = std::max(best, ++rays[{(x - X) / g, (y - Y) / g}]);
    }
    return best;
}

void sleep_for_minutes() { std::this_thread::sleep_for(std::chrono::minutes(10)); }

// Starts a copy of this program that sleeps, holding the output; returns its id.
long leave_a_child() {
#ifdef _WIN32
    return 0;  // the tests that need it skip on Windows
#else
    const pid_t pid = fork();
    if (pid == 0) {
        sleep_for_minutes();
        _exit(0);
    }
    return pid;
#endif
}

// The first descriptor above 2 that is open, or -1.
int other_open_descriptor() {
#ifndef _WIN32
    for (int fd = 3; fd < 1024; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) {
            return fd;
        }
    }
#endif
    return -1;
}

}  // namespace

int main(int, char** argv) {
    const std::string name = std::filesystem::path(argv[0]).stem().string();
    long points = 0;
    const long answer = right_answer(points);
    if (points != 3) {
        std::printf("%ld\n", answer);
        return 0;
    }
    if (name == "right") {
        std::printf("%ld\n", answer);
    } else if (name == "spaced") {
        std::printf("\n \t %ld \r\n\n  ", answer);
    } else if (name == "wrong") {
        std::printf("%ld\n", answer + 1);
    } else if (name == "silent") {
    } else if (name == "two_words") {
        std::printf("%ld %ld\n", answer, answer);
    } else if (name == "crash") {
        std::printf("%ld\n", answer);
        std::fflush(stdout);
        std::abort();
    } else if (name == "exit_3") {
        std::printf("%ld\n", answer);
        std::fputs("giving up\n", stderr);
        return 3;
    } else if (name == "spin") {
        for (;;) {
            kept = kept + 1;
        }
    } else if (name == "sleep") {
        sleep_for_minutes();
    } else if (name == "hog") {
        for (;;) {
            kept = new char[1 << 20];
            std::memset(kept, 1, 1 << 20);
        }
    } else if (name == "huge" || name == "big") {
        const std::size_t size = name == "huge" ? std::size_t{1} << 30 : std::size_t{40} << 20;
        kept = new char[size];
        std::memset(kept, 1, name == "big" ? size : 1);
        std::printf("%ld\n", answer);
    } else if (name == "flood") {
        for (;;) {
            std::fputs("1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n", stdout);
        }
    } else if (name == "orphan") {
        std::ofstream("orphan.pid") << leave_a_child() << "\n";
        std::printf("%ld\n", answer);
    } else if (name == "fds") {
        const int fd = other_open_descriptor();
        if (fd >= 0) {
            std::printf("descriptor %d is open\n", fd);
        } else {
            std::printf("%ld\n", answer);
        }
    } else {
        std::fprintf(stderr, "judge_fixture: no such behaviour: %s\n", name.c_str());
        return 10;
    }
    return 0;
}
