// The pieces of a POSIX run: what judge prepares for the processes of a
// run, how they tell judge what happened, and the namespaces around them.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

// Everything the processes of a run need, made before the fork, so that they
// only read it and make system calls.
struct Plan {
    const char* exe;  // the file to run
    char* const* argv;
    char* const* envp;
    const char* run_dir;       // the run's own folder
    const char* runs_dir;      // the folder of every run's folder, covered but for its own
    const char* set_dir;       // the set, covered
    int input, output, error;  // its standard streams
    int channel;               // its end of the socket to judge
    bool isolate;              // in namespaces of its own
    bool user_namespace;       // through a user namespace, as an ordinary user
    bool drop_user;            // run as `nobody`, as judge does when it is root
    uid_t uid;                 // judge's own ids, mapped to themselves in a user namespace
    gid_t gid;
    rlim_t cpu_seconds;
    rlim_t address_space;  // RLIM_INFINITY while judge watches it instead
    rlim_t stack;
    bool probe;  // only see whether the namespaces can be made, then end
};

// The user a run is given when judge runs as root.
constexpr uid_t nobody = 65534;

// What the processes of a run send judge on the channel, one message each.
struct Message {
    enum Kind : int { started, running, exec_failed, setup_failed, ended } kind;
    int error;   // errno, for exec_failed and setup_failed
    int status;  // wait status, for ended
    std::int64_t cpu_nanoseconds;
    std::int64_t peak_kilobytes;          // resident memory
    std::int64_t peak_address_kilobytes;  // address space, or -1 where unknown
    char step[80];                        // what failed, for setup_failed
};

// Starts the processes of a run: the program's keeper, in namespaces of
// its own when `plan.isolate`, which starts the program. Returns the
// keeper's id, or -1 with errno set.
pid_t start_run(const Plan& plan);

// The namespaces: namespaces_linux.cpp, or namespaces_none.cpp where there
// are none. Each returns false with errno set, and names the step that failed.

// The namespaces a run's keeper is made in: PID, mount and IPC, and user
// when judge is not root.
int namespace_flags(const Plan& plan);
// Maps the user of a new user namespace, as its first process.
bool map_user(const Plan& plan, const char*& step);
// Covers the set and the other runs' folders, makes everything else
// read-only, and mounts a /proc of the new PID namespace; as that first process.
bool cover_the_host(const Plan& plan, int run_dir_fd, const char*& step);
// Makes the calling process reap what its descendants leave behind.
void become_subreaper();
// Has the calling process killed when its parent ends.
void die_with_parent();
// Keeps the calling process out of reach of others of its user through
// /proc and ptrace, or, with false, lets it write its own /proc files again.
void not_dumpable(bool hidden = true);
// Names the calling process for the process list.
void name_process(const char* name);
// Forks the calling process with the system call alone, into the new
// namespaces `flags` names, running no library's fork handlers: the
// processes of a run, forked from a threaded judge, must not wait for
// locks that its other threads held.
pid_t fork_process(int flags = 0);
// Sets no-new-privileges: nothing the caller execs gains any.
bool no_new_privileges();
// Opens the file `path` to be executed later, whoever the caller is by then.
int open_to_exec(const char* path);
// Executes the file opened by open_to_exec; returns only on failure.
void exec_file(int fd, char* const* argv, char* const* envp);
// Lets the caller's parent trace it.
bool be_traced();
// The peaks of a process's own memory, in kilobytes, or -1 where unknown:
// what it held resident, and its address space.
struct Peaks {
    std::int64_t resident = -1;
    std::int64_t address_space = -1;
};
Peaks peaks_of(pid_t pid);
// Follows `pid`, a traced program, to its end, calling `on_exec(context)`
// once it has exec'd where the system says so; returns its wait status,
// with its resource use and its peaks as they were at its exit.
int follow_traced(pid_t pid, rusage& usage, Peaks& peaks, void (*on_exec)(const void*),
                  const void* context);
// A copy of the file open at `fd` that no one can change, as a descriptor
// that each run reopens read-only; made in `dir` where the system has no
// sealed memory files.
int sealed_copy(int fd, const std::string& dir);
// Kills every process the caller has adopted, and reaps it, until none is left.
void sweep_adopted();
