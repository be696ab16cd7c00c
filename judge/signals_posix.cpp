// The stop signals, taken by sigwait on a thread of their own.

#include "signals.h"

#include <signal.h>

#include <thread>

void watch_stop_signals(std::function<void(int)> on_signal) {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&stops, sig);
    }
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // Left to run until judge exits: it holds nothing that needs ending.
    std::thread([stops, on_signal = std::move(on_signal)] {
        bool first = true;
        for (;;) {
            int sig = 0;
            if (sigwait(&stops, &sig) == 0 && first) {
                first = false;
                on_signal(sig);
            }
        }
    }).detach();
}
