// The cores that judge may use, and pinning a thread to one of them.

#include "run.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <vector>

namespace {

const std::vector<int>& allowed_cores() {
    static const std::vector<int> cores = [] {
        std::vector<int> found;
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) {
            for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (CPU_ISSET(cpu, &set)) {
                    found.push_back(static_cast<int>(cpu));
                }
            }
        }
        return found;
    }();
    return cores;
}

}  // namespace

int core_count() { return std::max(1, static_cast<int>(allowed_cores().size())); }

void pin_to_core(int k) {
    const std::vector<int>& cores = allowed_cores();
    if (cores.empty()) {
        return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<std::size_t>(cores[static_cast<std::size_t>(k) % cores.size()]), &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}
