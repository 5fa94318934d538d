/*
 * Runs a worker's loop on its own thread. ThreadProc calls Run, which waits out any suspension,
 * checks the stop flag, calls Step and sleeps for what is left of the period. When the loop ends,
 * Run deletes the object and then signals the latch.
 */
#include "core/FonThread.h"

#include "platform/Clock.h"
#include "platform/Processors.h"

FonThread::FonThread(bool suspended, int periodMs)
    : period(periodMs)
    , thread([this] { ThreadProc(this); })
{
    if (!suspended)
        thread.Resume();
}

FonThread::~FonThread() = default;

bool FonThread::Step()
{
    return true;
}

int FonThread::Resume()
{
    return thread.Resume();
}

int FonThread::Suspend()
{
    return thread.Suspend();
}

void FonThread::Stop()
{
    stopRequested.store(true);
}

void FonThread::SetName(const char* name)
{
    thread.SetName(name);
}

int FonThread::GetProcessorCount() const
{
    return platform::CountSystemProcessors();
}

void FonThread::SetAffinity(uint32_t mask)
{
    thread.SetAffinity(mask);
}

int FonThread::ThreadProc(FonThread* self)
{
    if (!self)
        return -1;
    return self->Run() ? 1 : 0;
}

bool FonThread::Run()
{
    bool finishedByStep = false;
    for (;;) {
        thread.WaitWhileSuspended();
        if (stopRequested.load())
            break;
        const uint32_t started = platform::NowMs();
        if (Step()) {
            finishedByStep = true;
            break;
        }
        int32_t elapsed = platform::ElapsedMs(started, platform::NowMs());
        // A negative span from the clock is clamped, so the sleep never exceeds one period.
        if (elapsed < 0)
            elapsed = 0;
        // For example, a period of 40 and a 15 ms step leave a 25 ms sleep, and a step of 40 ms or
        // more gives no sleep. The sum is computed in 64 bits.
        const int64_t rest = int64_t{period.load()} - elapsed;
        if (rest > 0)
            platform::SleepMs(static_cast<int>(rest));
    }

    // The latch outlives the object; signal it only once the derived
    // destructor has released the worker's resources.
    std::shared_ptr<platform::Latch> done = finished;
    delete this;
    done->Set(finishedByStep ? 1 : 0);
    return finishedByStep;
}
