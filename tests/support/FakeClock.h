#pragma once

#include "platform/Clock.h"

#include <atomic>
#include <mutex>
#include <vector>

// A clock that tests move by hand. Sleeping advances it at once, so paced
// loops run without real waits, and every requested sleep is recorded.
class FakeClock : public platform::Clock {
public:
    explicit FakeClock(uint32_t start = 0) : now(start) { previous = platform::InstallClock(this); }
    ~FakeClock() override { platform::InstallClock(previous); }

    uint32_t NowMs() override { return now.load(); }
    void SleepMs(int ms) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            sleeps.push_back(ms);
        }
        if (ms > 0)
            now += static_cast<uint32_t>(ms);
    }

    void Advance(uint32_t ms) { now += ms; }
    void Set(uint32_t ms) { now = ms; }

    std::vector<int> Sleeps()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sleeps;
    }

private:
    std::atomic<uint32_t> now;
    std::mutex mutex;
    std::vector<int> sleeps;
    platform::Clock* previous;
};
