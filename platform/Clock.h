#pragma once

#include <cstdint>

namespace platform {

// The system's millisecond clock: a 32-bit counter that wraps around like
// the classic multimedia timer, plus sleeping. Everything that paces work or
// stamps times goes through the installed clock, so tests can drive time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

// Milliseconds of a steady clock, truncated to 32 bits.
class SteadyClock : public Clock {
public:
    uint32_t NowMs() override;
    void SleepMs(int ms) override;
};

// The clock in use; a process-wide SteadyClock until another is installed.
Clock& CurrentClock();

// Installs a clock (null restores the steady one) and returns the previous
// one. Meant for tests, before any thread that reads the clock runs.
Clock* InstallClock(Clock* clock);

inline uint32_t NowMs() { return CurrentClock().NowMs(); }
inline void SleepMs(int ms) { CurrentClock().SleepMs(ms); }

// later - earlier on the wrapping 32-bit clock, read as a signed number.
inline int32_t ElapsedMs(uint32_t earlier, uint32_t later)
{
    return static_cast<int32_t>(later - earlier);
}

} // namespace platform
