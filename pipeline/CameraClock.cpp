#include "pipeline/CameraClock.h"

#include "platform/Clock.h"

CameraClock::CameraClock() : startMs(platform::NowMs()) {}

void CameraClock::Restart()
{
    // Start before generation: a reader that sees the new generation also
    // sees the new start.
    startMs.store(platform::NowMs());
    generation.fetch_add(1);
}

CameraClock::Reading CameraClock::Now() const
{
    Reading reading;
    reading.generation = generation.load();
    const uint32_t start = startMs.load();
    const int32_t elapsed = platform::ElapsedMs(start, platform::NowMs());
    reading.ms = elapsed > 0 ? static_cast<double>(elapsed) : 0.0;
    return reading;
}
