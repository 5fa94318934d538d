#pragma once

#include "platform/ChildProcess.h"

#include <csignal>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// Signals whose handlers or ignored state must not leak into a child.
inline constexpr int kChildDefaultSignals[] = {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD};

// Starts a child as ChildProcess::Start describes it, with fork and exec:
// for the parent-death signal, which posix_spawn cannot set. Returns once
// the program runs (its exec succeeded) with the child's id; or -1 with the
// reason in startErrno, the failed child reaped.
pid_t ForkAndExec(const std::string& program, const std::vector<std::string>& arguments,
                  const ChildProcess::Options& options, int& startErrno);

} // namespace platform
