// Being told to stop: SIGINT, SIGTERM and SIGHUP on POSIX, a console's
// Ctrl-C, Ctrl-Break or close on Windows (as SIGINT, SIGINT and SIGHUP).
#pragma once

#include <functional>

// From now on the stop signals are held for a thread of their own, which
// calls `on_signal(number)` for the first that comes and ignores the rest.
// Call it before starting any thread: each inherits the signals blocked, so
// no other thread is interrupted by one. What judge starts (compilers,
// runs) starts with every signal unblocked.
void watch_stop_signals(std::function<void(int)> on_signal);
