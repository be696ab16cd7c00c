// Control groups on Linux: a group of each run's own, made inside the group
// that judge itself runs in, so that whatever accounts for judge on the host
// still holds its runs. A run's memory is limited and counted over all of its
// processes, its processes and threads are capped, and its CPU time is that
// of all of them, waited for or not.
//
// Two versions of the same steps: the v1 hierarchies `memory`, `pids` and
// `cpuacct`, each mounted on its own (or with others), and the v2 hierarchy,
// where a subtree has been delegated to judge's user (or judge is root).
// Each file either version writes or reads is named in one table.

#include "cgroups_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What each version names each thing: a controller's hierarchy (v1), and the
// files of a group. A key names the line of a flat-keyed file whose number
// is wanted; none means the file holds the number alone.
struct Files {
    const char* memory_max;
    const char* swap_max;  // memory and swap together (v1), or swap alone (v2)
    const char* memory_peak;
    const char* memory_events;
    const char* oom_key;
    const char* pids_max;
    const char* cpu_usage;
    const char* cpu_key;
    double cpu_unit;  // seconds per count
    const char* procs;
    const char* kill;  // kills every process of the group at once, where there is one
};

constexpr Files v1_files = {
    .memory_max = "memory.limit_in_bytes",
    .swap_max = "memory.memsw.limit_in_bytes",
    .memory_peak = "memory.max_usage_in_bytes",
    .memory_events = "memory.oom_control",
    .oom_key = "oom_kill",
    .pids_max = "pids.max",
    .cpu_usage = "cpuacct.usage",
    .cpu_key = nullptr,
    .cpu_unit = 1e-9,
    .procs = "cgroup.procs",
    .kill = nullptr,
};

constexpr Files v2_files = {
    .memory_max = "memory.max",
    .swap_max = "memory.swap.max",
    .memory_peak = "memory.peak",
    .memory_events = "memory.events",
    .oom_key = "oom_kill",
    .pids_max = "pids.max",
    .cpu_usage = "cpu.stat",
    .cpu_key = "usage_usec",
    .cpu_unit = 1e-6,
    .procs = "cgroup.procs",
    .kill = "cgroup.kill",
};

const Files& files_of(int version) { return version == 2 ? v2_files : v1_files; }

// The folders of a group, each once: v2 has one for all three.
std::vector<std::string> folders_of(const std::string (&dirs)[3]) {
    std::vector<std::string> found;
    for (const std::string& dir : dirs) {
        if (!dir.empty() && (found.empty() || found.back() != dir)) {
            found.push_back(dir);
        }
    }
    return found;
}

// The v1 controllers a run needs, in the order of ControlGroups::dirs.
const char* const v1_controllers[] = {"memory", "pids", "cpuacct"};

bool write_file(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error = errno;
    close(fd);
    errno = error;
    return written;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number in a group's file: alone, or on the line that starts with `key`.
// -1 when the file cannot be read.
std::int64_t number_in(const std::string& path, const char* key) {
    const std::string text = read_file(path);
    if (text.empty()) {
        return -1;
    }
    if (key == nullptr) {
        return std::strtoll(text.c_str(), nullptr, 10);
    }
    std::istringstream lines(text);
    for (std::string name, value; lines >> name >> value;) {
        if (name == key) {
            return std::strtoll(value.c_str(), nullptr, 10);
        }
    }
    return -1;
}

// The mounts of control group hierarchies, as /proc/self/mountinfo lists
// them: for v1 the controllers each holds, from its super options.
struct Mount {
    std::string root;   // the part of the hierarchy the mount shows
    std::string point;  // where it is mounted
    std::string type;   // cgroup or cgroup2
    std::string options;
};

std::vector<Mount> cgroup_mounts() {
    std::vector<Mount> found;
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        // ID PARENT MAJ:MIN ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options, word;
        fields >> id >> parent >> device >> root >> point >> options;
        while (fields >> word && word != "-") {
        }
        Mount m{root, point, "", ""};
        std::string source;
        fields >> m.type >> source >> m.options;
        if (m.type == "cgroup" || m.type == "cgroup2") {
            found.push_back(m);
        }
    }
    return found;
}

bool has_word(const std::string& list, const std::string& word) {
    std::istringstream words(list);
    for (std::string w; std::getline(words, w, ',');) {
        if (w == word) {
            return true;
        }
    }
    return false;
}

// The folder of judge's own group in the hierarchy of `m`, from its path in
// /proc/self/cgroup, or an empty string when the mount does not show it.
std::string own_folder(const Mount& m, const std::string& path) {
    if (m.root != "/" && path != m.root && path.rfind(m.root + "/", 0) != 0) {
        return "";
    }
    const std::string below = m.root == "/" ? path : path.substr(m.root.size());
    return m.point + (below == "/" ? "" : below);
}

// judge's own group in each hierarchy: "0" for v2, a controller for v1.
std::string own_path(const std::string& hierarchy) {
    std::ifstream in("/proc/self/cgroup");
    for (std::string line; std::getline(in, line);) {
        // ID:CONTROLLERS:PATH
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            continue;
        }
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        if ((hierarchy == "0" && id == "0" && controllers.empty()) ||
            (hierarchy != "0" && has_word(controllers, hierarchy))) {
            return line.substr(second + 1);
        }
    }
    return "";
}

// Removes the groups that judges no longer running left in `dir`, each named
// judge-PID: empty by now, since their processes are gone.
void remove_stale(const std::string& dir) {
    std::error_code error;
    const std::string self = "judge-" + std::to_string(getpid());
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("judge-", 0) != 0 || name == self || !entry.is_directory(error)) {
            continue;
        }
        const long pid = std::strtol(name.c_str() + 6, nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            for (const auto& group : std::filesystem::directory_iterator(entry.path(), error)) {
                if (group.is_directory(error)) {
                    rmdir(group.path().c_str());
                }
            }
            rmdir(entry.path().c_str());
        }
    }
}

bool make_folder(const std::string& dir) {
    return mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

// v1: judge's folder in each of the three hierarchies.
bool open_v1(const std::vector<Mount>& mounts, ControlGroups& g, std::string& why) {
    for (std::size_t i = 0; i < std::size(v1_controllers); ++i) {
        const char* controller = v1_controllers[i];
        std::string own;
        for (const Mount& m : mounts) {
            if (m.type == "cgroup" && has_word(m.options, controller)) {
                own = own_folder(m, own_path(controller));
            }
        }
        if (own.empty()) {
            why = std::string("no ") + controller + " hierarchy";
            return false;
        }
        remove_stale(own);
        g.dirs[i] = own + "/judge-" + std::to_string(getpid());
        if (!make_folder(g.dirs[i])) {
            why = "cannot make a group in " + own + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// v2: judge's folder in its own group, with the controllers enabled for the
// runs' groups under it. A group with processes cannot give its controllers
// to groups below it, so judge first moves itself into a group of its own
// below its folder; a later judge removes what this one leaves.
bool open_v2(const std::vector<Mount>& mounts, ControlGroups& g, std::string& why) {
    std::string own;
    for (const Mount& m : mounts) {
        if (m.type == "cgroup2") {
            own = own_folder(m, own_path("0"));
        }
    }
    if (own.empty()) {
        why = "no v2 hierarchy";
        return false;
    }
    const std::string available = read_file(own + "/cgroup.controllers");
    for (const char* controller : {"memory", "pids"}) {
        if (available.find(controller) == std::string::npos) {
            why = std::string("the v2 group ") + own + " has no " + controller + " controller";
            return false;
        }
    }
    remove_stale(own);
    const std::string mine = own + "/judge-" + std::to_string(getpid());
    if (!make_folder(mine) || !make_folder(mine + "/judge") ||
        !write_file(mine + "/judge/cgroup.procs", "0")) {
        why = "cannot make a group in " + own + ": " + std::strerror(errno);
        return false;
    }
    const std::string wanted = "+memory +pids";
    if ((read_file(own + "/cgroup.subtree_control").find("memory") == std::string::npos &&
         !write_file(own + "/cgroup.subtree_control", wanted)) ||
        !write_file(mine + "/cgroup.subtree_control", wanted)) {
        why = "cannot give the memory and pids controllers to groups in " + own + ": " +
              std::strerror(errno);
        return false;
    }
    for (std::string& dir : g.dirs) {
        dir = mine;
    }
    return true;
}

}  // namespace

bool open_control_groups(ControlGroups& g, std::string& why) {
    const std::vector<Mount> mounts = cgroup_mounts();
    bool v1 = false;
    for (const Mount& m : mounts) {
        v1 = v1 || (m.type == "cgroup" && has_word(m.options, "memory"));
    }
    // Where both are mounted, the controllers are in v1's hierarchies.
    g.version = v1 ? 1 : 2;
    if (!(v1 ? open_v1(mounts, g, why) : open_v2(mounts, g, why))) {
        close_control_groups(g);
        g.version = 0;
        return false;
    }
    return true;
}

void close_control_groups(ControlGroups& g) {
    for (std::string& dir : g.dirs) {
        if (!dir.empty()) {
            rmdir(dir.c_str());  // v2 keeps judge's own group below it, for a later judge
        }
        dir.clear();
    }
}

bool make_run_group(const ControlGroups& g, unsigned id, std::int64_t memory_bytes,
                    int max_processes, RunGroup& run, std::string& error) {
    const Files& f = files_of(g.version);
    run.version = g.version;
    for (std::size_t i = 0; i < std::size(g.dirs); ++i) {
        run.dirs[i] = g.dirs[i] + "/run-" + std::to_string(id);
    }
    for (const std::string& dir : folders_of(run.dirs)) {
        if (mkdir(dir.c_str(), 0755) != 0) {
            error = "cannot make a control group " + dir + ": " + std::strerror(errno);
            return false;
        }
    }
    const std::string& memory = run.dirs[0];
    const std::string limit = std::to_string(memory_bytes);
    // No swap: memory past the limit is over it, not paged out. v1 counts
    // memory and swap together, and has the file only where swap is counted.
    const std::string swap = g.version == 2 ? "0" : limit;
    const std::string swap_file = memory + "/" + f.swap_max;
    if (!write_file(memory + "/" + f.memory_max, limit) ||
        (access(swap_file.c_str(), F_OK) == 0 && !write_file(swap_file, swap)) ||
        !write_file(run.dirs[1] + "/" + f.pids_max, std::to_string(max_processes))) {
        error = "cannot limit the control group " + memory + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool join_run_group(const RunGroup& run, pid_t pid) {
    const Files& f = files_of(run.version);
    for (const std::string& dir : folders_of(run.dirs)) {
        if (!write_file(dir + "/" + f.procs, std::to_string(pid))) {
            return false;
        }
    }
    return true;
}

std::vector<int> open_self_moves(const RunGroup& run) {
    std::vector<int> files;
    if (run.version != 1) {
        return files;
    }
    for (const std::string& dir : folders_of(run.dirs)) {
        const int fd = open((dir + "/tasks").c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            for (const int opened : files) {
                close(opened);
            }
            return {};
        }
        files.push_back(fd);
    }
    return files;
}

double group_cpu_seconds(const RunGroup& run) {
    const Files& f = files_of(run.version);
    const std::int64_t count = number_in(run.dirs[2] + "/" + f.cpu_usage, f.cpu_key);
    return count > 0 ? static_cast<double>(count) * f.cpu_unit : 0;
}

std::int64_t group_peak_bytes(const RunGroup& run) {
    return number_in(run.dirs[0] + "/" + files_of(run.version).memory_peak, nullptr);
}

bool group_out_of_memory(const RunGroup& run) {
    const Files& f = files_of(run.version);
    return number_in(run.dirs[0] + "/" + f.memory_events, f.oom_key) > 0;
}

bool remove_run_group(RunGroup& run) {
    if (run.version == 0) {
        return true;
    }
    const Files& f = files_of(run.version);
    // Whatever is left of the run goes at once: the group holds it all.
    if (f.kill == nullptr || !write_file(run.dirs[0] + "/" + f.kill, "1")) {
        std::istringstream members(read_file(run.dirs[0] + "/" + f.procs));
        for (long pid = 0; members >> pid;) {
            kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }
    for (const std::string& dir : folders_of(run.dirs)) {
        if (rmdir(dir.c_str()) != 0 && errno != ENOENT) {
            return false;
        }
    }
    run.version = 0;
    return true;
}
