#pragma once

#include "platform/ProcessWatch.h"

#include <string>
#include <vector>

namespace platform {

// Starts a program that runs on by itself, outliving its starter: it is
// never waited for, and it is not our child (an intermediate process starts
// it and ends at once, and is reaped here), so it never lingers as a zombie
// of ours. The program is a path (absolute, or relative to the current
// directory; no PATH search), started directly with its arguments as a list,
// never through a shell. It gets a session of its own, nothing on its
// standard input, no other descriptor of ours, and default signal handling.
// True once the program is running; false when it could not be started,
// with the reason in error. With watch, the started program's watch goes
// there, which tells whether it still runs (an empty one on a system that
// cannot name a process by a descriptor).
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments, std::string& error,
                   ProcessWatch* watch = nullptr);

} // namespace platform
