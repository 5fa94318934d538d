#include "pipeline/ExecuteAndWait.h"

#include "platform/ChildProcess.h"

#include <chrono>
#include <cstdio>

namespace {

// Room for the program to remove what it was writing before it is killed.
constexpr auto kStopGrace = std::chrono::milliseconds(3000);

} // namespace

bool ExecuteAndWait(const std::string& file, const std::vector<std::string>& arguments, int timeoutMs)
{
    platform::ChildProcess child;
    platform::ChildProcess::Options options;
    options.ownProcessGroup = true;
    // The deadline is taken before the start, on a clock that neither wraps
    // nor jumps with the wall clock.
    const auto started = std::chrono::steady_clock::now();
    if (!child.Start(file, arguments, options)) {
        std::fprintf(stderr, "%s\n", child.Error().c_str());
        return false;
    }
    if (timeoutMs <= 0) {
        child.Wait();
        return true;
    }
    if (child.WaitUntil(started + std::chrono::milliseconds(timeoutMs)))
        return true;
    child.Stop(kStopGrace);
    return false;
}
