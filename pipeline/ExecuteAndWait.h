#pragma once

#include <string>
#include <vector>

namespace platform {
class Clock;
}

// Starts a program (a path, relative to the current directory; never through
// a shell) with its arguments as a list, in the current directory and with
// nothing on its standard input, and waits for it up to timeoutMs (0 or less:
// without limit). True when it ended in time. A program still running at the
// limit is stopped together with everything it started, and reaped; the
// result is then false, and so it is when the program cannot be started.
// A termination request of the process (platform/TerminationSignals.h),
// one made before the call included, stops it in the same way. Should
// the process be killed outright, the program gets SIGTERM: call this on a
// thread that lives as long as the process, since the signal follows the
// thread that started the program.
//
// The limit is kept on a millisecond clock that the wall clock does not
// move, read through clock (null: the steady clock), so that tests can run
// it across the clock's wrap.
bool ExecuteAndWait(const std::string& file, const std::vector<std::string>& arguments, int timeoutMs,
                    platform::Clock* clock = nullptr);
