#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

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

// Travels with a camera frame: tells, whenever asked, whether the camera
// clock has been restarted since the frame was taken, so that the frame's
// time belongs to an old clock. A default stamp is never old.
class FrameStamp {
public:
    FrameStamp() = default;
    FrameStamp(std::shared_ptr<const CameraClock> source, const CameraClock::Reading& reading)
        : clock(std::move(source)), generation(reading.generation)
    {
    }

    bool TakenBeforeReset() const { return clock && clock->RestartedSince(CameraClock::Reading{0.0, generation}); }

private:
    std::shared_ptr<const CameraClock> clock;
    uint32_t generation = 0;
};
