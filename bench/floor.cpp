// The floor that gen is measured against: writes the lines of a finished set
// into the current directory, one write(2) a line and nothing else, so its
// time is what the per-line flush costs by itself.
//
//   bench_floor SET_DIR

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_floor SET_DIR\n", stderr);
        return 2;
    }
    for (int t = 51; t <= 55; ++t) {
        for (const char* kind : {".in", ".out"}) {
            const std::string name = "." + std::to_string(t) + kind;
            std::ifstream in(std::string(argv[1]) + "/" + name, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (!in || fd < 0) {
                std::perror(name.c_str());
                return 1;
            }
            for (std::size_t at = 0; at < bytes.size();) {
                std::size_t end = bytes.find('\n', at);
                end = end == std::string::npos ? bytes.size() : end + 1;
                if (write(fd, bytes.data() + at, end - at) != static_cast<ssize_t>(end - at)) {
                    std::perror(name.c_str());
                    return 1;
                }
                at = end;
            }
            close(fd);
        }
    }
    return 0;
}
