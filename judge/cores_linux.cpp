// The cores judge may use, and their claims: an abstract unix socket per
// core, so that judges started side by side spread their jobs over the
// machine instead of all pinning theirs to its first cores.

#include "cores.h"
#include "run.h"
#include "syscalls_linux.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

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

std::string core_token(const std::string& prefix, int core) {
    return prefix + std::to_string(core);
}

int claim_one_of(const std::vector<int>& cores, const std::string& prefix, int& core) {
    for (const int c : cores) {
        const int token = claim_name(core_token(prefix, c));
        if (token >= 0) {
            core = c;
            return token;
        }
    }
    core = -1;
    return -1;
}

int core_count() { return std::max(1, static_cast<int>(allowed_cores().size())); }

int claim_core() {
    int core = -1;
    const int token = claim_one_of(allowed_cores(), "judge-core-", core);
    if (token >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(static_cast<std::size_t>(core), &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    }
    return token;
}

void release_core(int claim) {
    if (claim >= 0) {
        close(claim);
    }
}
