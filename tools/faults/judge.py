# Faults put into judge on purpose, one a promise of the README (and of
# judge --help), each a mistake a developer could make and a user would see.
# Run from the checkout:  ../shared/faults/run.py tools/faults/judge.py
# Every fault that builds must be caught by the suite.

FAULTS = [
    # Control groups: limits and figures over the whole run.
    {"id": "G01", "file": "judge/cgroups_linux.cpp",
     "edits": [('if (!write_file(memory + "/" + f.memory_max, limit) ||',
                'if (false ||')],
     "desc": "a run's group has no memory limit: memory past it is not MLE"},
    {"id": "G02", "file": "judge/run_linux.cpp",
     "edits": [("return group_out_of_memory(run.group);", "return false;")],
     "desc": "the group's out-of-memory kill reads as RE, killed by SIGKILL"},
    {"id": "G03", "file": "judge/run_linux.cpp",
     "edits": [("run.cpu = run.group.version != 0 ? group_cpu_seconds(run.group)",
                "run.cpu = false ? group_cpu_seconds(run.group)")],
     "desc": "children that burn the time are not stopped at the limit"},
    {"id": "G04", "file": "judge/run_linux.cpp",
     "edits": [("run.peak_kilobytes = std::max<std::int64_t>(group_peak_bytes(run.group), 0) / 1024;",
                "")],
     "desc": "the memory column is the program's alone, not its group's"},
    {"id": "G05", "file": "judge/run_linux.cpp",
     "edits": [("if (run.group.version != 0 && !join_run_group(run.group, run.program)) {",
                "if (false) {")],
     "desc": "the program never joins its group, which limits and counts nothing"},
    {"id": "G06", "file": "judge/sandbox_linux.cpp",
     "edits": [("open_control_groups(s->groups, s->no_groups);",
                's->no_groups = "none";')],
     "desc": "runs go without control groups where the host gives them"},
    {"id": "G07", "file": "judge/sandbox_linux.cpp",
     "edits": [("while (!remove_run_group(over.group)) {", "while (false) {")],
     "desc": "every run's control group is left behind"},
    {"id": "G08", "file": "judge/run_linux.cpp",
     "edits": [("if (sandbox.groups.version == 0 && failed(r) && r.cpu_seconds <= limits.cpu_seconds) {",
                "if (failed(r) && r.cpu_seconds <= limits.cpu_seconds) {")],
     "desc": "in a group, a crash is run again without its group's word"},
    # Limits per process.
    {"id": "L01", "file": "judge/keeper_linux.cpp",
     "edits": [("set_limit(RLIMIT_STACK, RLIM_INFINITY, RLIM_INFINITY) &&",
                "set_limit(RLIMIT_STACK, plan.address_space, plan.address_space) &&")],
     "desc": "a program that starts a thread is MLE: its stack is the memory limit"},
    {"id": "L02", "file": "judge/keeper_linux.cpp",
     "edits": [("set_limit(RLIMIT_NPROC, plan.processes, plan.processes) &&", "")],
     "desc": "without a group, processes and threads have no cap"},
    {"id": "L03", "file": "judge/run_linux.cpp",
     "edits": [("const auto room = static_cast<rlim_t>(limits.memory_bytes + retry_room);",
                "const auto room = static_cast<rlim_t>(limits.memory_bytes);")],
     "desc": "an allocation the limit refused reads as RE, not MLE"},
    {"id": "L04", "file": "judge/sandbox_linux.cpp",
     "edits": [('const int fd = claim_name("judge-run-user-" + std::to_string(next));',
                'const int fd = dup(0);')],
     "desc": "judges at once give their jobs the same users, whose processes count together"},
    {"id": "L05", "file": "judge/judge.cpp",
     "edits": [('std::fprintf(stderr, "judge: contained less than fully: %s\\n", weaker.c_str());',
                "")],
     "desc": "runs contained less than fully, and judge does not say so"},
]

EQUIVALENT = [
    # No input tells the pids controller's cap from RLIMIT_NPROC, which caps
    # the same processes of the run's own user wherever judge makes a group.
]
