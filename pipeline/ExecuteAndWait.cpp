#include "pipeline/ExecuteAndWait.h"

#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/TerminationSignals.h"

#include <chrono>
#include <csignal>
#include <cstdio>

namespace {

constexpr int kPollMs = 10;
// Room for the program to remove what it was writing before it is killed.
constexpr auto kStopGrace = std::chrono::milliseconds(3000);

} // namespace

bool ExecuteAndWait(const std::string& file, const std::vector<std::string>& arguments, int timeoutMs,
                    platform::Clock* clock)
{
    platform::SteadyClock steady;
    platform::Clock& time = clock ? *clock : steady;
    platform::ChildProcess child;
    platform::ChildProcess::Options options;
    options.ownProcessGroup = true;
    // Should we be killed outright, the program is asked to stop as on a
    // termination request, and cleans up after itself.
    options.parentDeathSignal = SIGTERM;
    // Measured from before the start; the difference of two readings is
    // true across the 32-bit clock's wrap.
    const uint32_t started = time.NowMs();
    if (!child.Start(file, arguments, options)) {
        std::fprintf(stderr, "%s\n", child.Error().c_str());
        return false;
    }
    while (!child.HasEnded()) {
        if (platform::TerminationRequested()
            || (timeoutMs > 0 && platform::ElapsedMs(started, time.NowMs()) >= timeoutMs)) {
            child.Stop(kStopGrace);
            return false;
        }
        time.SleepMs(kPollMs);
    }
    return true;
}
