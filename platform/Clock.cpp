/*
 * Every read goes through an atomic pointer that starts at a process-wide steady clock; installing
 * null puts that steady clock back and returns the one it replaces.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

uint32_t SteadyClock::NowMs()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Only the low 32 bits are kept, so the count wraps after 2^32 ms; ElapsedMs stays correct
    // across the wrap.
    return static_cast<uint32_t>(ms.count());
}

void SteadyClock::SleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
SteadyClock steadyClock;
std::atomic<Clock*> installed{&steadyClock};
} // namespace

Clock& CurrentClock()
{
    return *installed.load(std::memory_order_acquire);
}

Clock* InstallClock(Clock* clock)
{
    return installed.exchange(clock ? clock : &steadyClock, std::memory_order_acq_rel);
}

} // namespace platform
