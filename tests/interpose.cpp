// Loaded into a child with LD_PRELOAD, this library puts the child's clock
// and some of its failures in a test's hands, through the environment:
//
//   FAKE_TIME=S     time() returns S, so gen draws the set of second S
//   FAIL_CLOSE=K    the K-th call of close() closes, then fails with EIO
//   FAIL_FCLOSE=1   fclose(stdout) closes, then fails with EIO
//   FAIL_WRITE=short  every write(2) to stdout writes at most half its bytes
//   FAIL_WRITE=eintr  every other write(2) to stdout fails with EINTR first
//   COUNT_WRITES=PATH the number of write(2) calls to stdout goes to PATH at exit
//
// Unset, each call passes straight through.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

long setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtol(value, nullptr, 10) : 0;
}

long stdout_writes = 0;

// Run as the library is unloaded at exit, after the program's last write.
// Through stdio, whose own calls bypass the wrappers here and in any other
// copy of this library loaded, so that the report is not counted itself.
__attribute__((destructor)) void report_writes() {
    const char* path = std::getenv("COUNT_WRITES");
    if (path == nullptr) {
        return;
    }
    if (FILE* report = std::fopen(path, "w")) {
        std::fprintf(report, "%ld", stdout_writes);
        std::fclose(report);
    }
}

bool write_mode_is(const char* mode) {
    const char* value = std::getenv("FAIL_WRITE");
    return value != nullptr && std::strcmp(value, mode) == 0;
}

}  // namespace

extern "C" {

time_t time(time_t* out) {
    time_t now = 0;
    if (std::getenv("FAKE_TIME") != nullptr) {
        now = static_cast<time_t>(setting("FAKE_TIME"));
    } else {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        now = ts.tv_sec;
    }
    if (out != nullptr) {
        *out = now;
    }
    return now;
}

int close(int fd) {
    static long calls = 0;
    const int result = next<int (*)(int)>("close")(fd);
    if (++calls == setting("FAIL_CLOSE")) {
        errno = EIO;
        return -1;
    }
    return result;
}

int fclose(FILE* stream) {
    const bool fail = stream == stdout && setting("FAIL_FCLOSE") != 0;
    const int result = next<int (*)(FILE*)>("fclose")(stream);
    if (fail) {
        errno = EIO;
        return EOF;
    }
    return result;
}

ssize_t write(int fd, const void* bytes, size_t count) {
    const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (fd == STDOUT_FILENO) {
        ++stdout_writes;
        if (write_mode_is("eintr") && stdout_writes % 2 == 1) {
            errno = EINTR;
            return -1;
        }
        if (write_mode_is("short") && count > 1) {
            count /= 2;
        }
    }
    return real(fd, bytes, count);
}
}
