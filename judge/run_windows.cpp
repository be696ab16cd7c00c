// judge's runs on Windows: the program is started suspended into a job
// object, which holds every process it starts, limits their memory, and is
// terminated as a whole; its CPU time and the clock are watched while judge
// waits for it, and a thread of judge's reads its output.

#include "run.h"

// windows.h first: psapi.h needs its types.
#include <windows.h>

#include <psapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

// The program exits with an NTSTATUS at or above this when it dies of an
// exception, as a POSIX program dies of a signal.
constexpr DWORD first_exception_status = 0xC0000000;

std::string system_message(DWORD error) {
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(error) : message;
}

double seconds(const FILETIME& t) {
    const ULARGE_INTEGER ticks{{t.dwLowDateTime, t.dwHighDateTime}};
    return static_cast<double>(ticks.QuadPart) / 1e7;  // in units of 100 ns
}

double cpu_seconds_of(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        return 0;
    }
    return seconds(kernel) + seconds(user);
}

double clock_seconds() { return static_cast<double>(GetTickCount64()) / 1000; }

// Handles that one run needs, each closed by the destructor.
struct Handles {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE null = INVALID_HANDLE_VALUE;
    HANDLE read_output = nullptr;
    HANDLE write_output = nullptr;
    HANDLE job = nullptr;
    HANDLE port = nullptr;
    HANDLE process = nullptr;

    ~Handles() {
        for (const HANDLE h : {input, null, read_output, write_output, job, port, process}) {
            if (h != nullptr && h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
            }
        }
    }
};

void close_now(HANDLE& h) {
    CloseHandle(h);
    h = nullptr;
}

// A job that kills all of its processes when it is closed, lets none of
// them break away or stop on an error dialog, and posts its news to `port`.
bool make_job(Handles& h, const Limits& limits) {
    h.job = CreateJobObjectW(nullptr, nullptr);
    h.port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (h.job == nullptr || h.port == nullptr) {
        return false;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (limits.memory_bytes > 0) {
        info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        info.ProcessMemoryLimit = static_cast<SIZE_T>(limits.memory_bytes);
    }
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{h.job, h.port};
    return SetInformationJobObject(h.job, JobObjectExtendedLimitInformation, &info, sizeof info) &&
           SetInformationJobObject(h.job, JobObjectAssociateCompletionPortInformation, &association,
                                   sizeof association);
}

// Whether the job's port says that a process of it met the memory limit.
bool memory_limit_met(HANDLE port) {
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED data = nullptr;
    bool met = false;
    while (GetQueuedCompletionStatus(port, &message, &key, &data, 0)) {
        met = met || message == JOB_OBJECT_MSG_PROCESS_MEMORY_LIMIT ||
              message == JOB_OBJECT_MSG_JOB_MEMORY_LIMIT;
    }
    return met;
}

// Starts the program suspended, with only the three handles inherited, puts
// it in the job, then lets it run.
bool start(Handles& h, const std::string& program, RunResult& r) {
    const std::wstring path = std::filesystem::path(program).wstring();
    std::wstring command = L"\"" + path + L"\"";
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string storage(size, '\0');
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    HANDLE inherited[] = {h.input, h.write_output, h.null};
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
        !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr)) {
        r.error = "cannot start " + program + ": " + system_message(GetLastError());
        return false;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = h.input;
    startup.StartupInfo.hStdOutput = h.write_output;
    startup.StartupInfo.hStdError = h.null;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION child{};
    const bool started =
        CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup.StartupInfo, &child);
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!started) {
        r.error = "cannot run " + program + ": " + system_message(error);
        return false;
    }
    h.process = child.hProcess;
    const bool held = AssignProcessToJobObject(h.job, h.process);
    if (!held) {
        r.error = "cannot hold " + program + " in a job: " + system_message(GetLastError());
        TerminateProcess(h.process, 1);
    } else {
        ResumeThread(child.hThread);
    }
    CloseHandle(child.hThread);
    return held;
}

}  // namespace

std::string cannot_run(const std::string& program) {
    struct _stat64 st {};
    if (_stat64(program.c_str(), &st) != 0) {
        return std::strerror(errno);
    }
    if ((st.st_mode & _S_IFMT) == _S_IFDIR) {
        return std::strerror(EISDIR);
    }
    return (st.st_mode & _S_IFMT) == _S_IFREG ? "" : "not a regular file";
}

RunResult run_once(const std::string& program, const std::string& input, const Limits& limits) {
    RunResult r;
    Handles h;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    h.input =
        CreateFileW(std::filesystem::path(input).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ,
                    &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h.input == INVALID_HANDLE_VALUE) {
        r.error = "cannot read " + input + ": " + system_message(GetLastError());
        return r;
    }
    h.null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h.null == INVALID_HANDLE_VALUE ||
        !CreatePipe(&h.read_output, &h.write_output, &inheritable, 0) ||
        !SetHandleInformation(h.read_output, HANDLE_FLAG_INHERIT, 0) || !make_job(h, limits)) {
        r.error = "cannot prepare a run: " + system_message(GetLastError());
        return r;
    }
    if (!start(h, program, r)) {
        return r;
    }
    close_now(h.write_output);

    // Anonymous pipes cannot be waited on: a thread reads the output, and
    // stops, setting `over`, once it passes the bound.
    std::atomic<bool> over{false};
    std::thread reader([&] {
        char chunk[65536];
        DWORD got = 0;
        while (ReadFile(h.read_output, chunk, sizeof chunk, &got, nullptr) && got > 0) {
            r.output.append(chunk, got);
            if (r.output.size() > max_output) {
                r.output.resize(max_output);
                over = true;
                return;
            }
        }
    });

    const double deadline = clock_seconds() + clock_limit(limits);
    Ending stopped = Ending::exited;  // or why judge stopped it
    for (;;) {
        const double cpu = cpu_seconds_of(h.process);
        const double left = deadline - clock_seconds();
        if (cpu > limits.cpu_seconds || left <= 0) {
            stopped = Ending::over_time;
            break;
        }
        if (over) {
            stopped = Ending::over_output;
            break;
        }
        // Looked at often enough to see the output pass its bound soon.
        const double wait = std::min({left, limits.cpu_seconds - cpu, 0.01});
        const auto ms = static_cast<DWORD>(std::ceil(wait * 1000));
        if (WaitForSingleObject(h.process, ms) == WAIT_OBJECT_0) {
            break;
        }
    }
    // Every process of the job goes, the ones left holding the output among
    // them, so the reader meets the end of the pipe.
    TerminateJobObject(h.job, 1);
    WaitForSingleObject(h.process, INFINITE);
    reader.join();

    DWORD code = 0;
    GetExitCodeProcess(h.process, &code);
    r.cpu_seconds = cpu_seconds_of(h.process);
    PROCESS_MEMORY_COUNTERS memory{};
    if (GetProcessMemoryInfo(h.process, &memory, sizeof memory)) {
        r.peak_bytes = static_cast<std::int64_t>(memory.PeakWorkingSetSize);
    }
    if (stopped == Ending::exited && memory_limit_met(h.port)) {
        stopped = Ending::over_memory;
    }
    if (stopped == Ending::exited && over) {
        stopped = Ending::over_output;
    }
    if (stopped != Ending::exited) {
        r.ending = stopped;
    } else {
        r.ending = code >= first_exception_status ? Ending::crashed : Ending::exited;
        r.status = static_cast<int>(code);
    }
    return r;
}
