#pragma once

#include <atomic>
#include <cstdint>

// The camera clock: milliseconds since it was last restarted. Every restart
// starts a new generation, so a reading can later tell whether the clock was
// restarted after it was taken.
class CameraClock {
public:
    struct Reading {
        double ms = 0.0;
        uint32_t generation = 0;
    };

    CameraClock();

    void Restart();

    // Never negative: a reading that overlaps a restart can see the new
    // start before the clock has passed it, and is then 0, not 2^32 - 1.
    Reading Now() const;

    bool RestartedSince(const Reading& reading) const
    {
        return generation.load() != reading.generation;
    }

private:
    std::atomic<uint32_t> startMs;
    std::atomic<uint32_t> generation{0};
};
