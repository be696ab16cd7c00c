// The console's stop events, which Windows delivers on a thread of its own.

#include "signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace {

std::function<void(int)> handler;
std::atomic<bool> seen{false};

BOOL WINAPI on_event(DWORD event) {
    const int sig = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : 1;
    if (!seen.exchange(true)) {
        handler(sig);
    }
    // For a close, the system ends judge once this returns: let it see the
    // runs ended first.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        Sleep(2000);
    }
    return TRUE;
}

}  // namespace

void watch_stop_signals(std::function<void(int)> on_signal) {
    handler = std::move(on_signal);
    SetConsoleCtrlHandler(on_event, TRUE);
}
