#pragma once

#include "platform/Latch.h"
#include "platform/SuspendableThread.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Base of every worker thread. The object owns one thread that calls Step
// once per period, sleeping for what is left of the period, until Step
// returns true or a stop is requested; the object then deletes itself on its
// own thread. Create workers with new only, suspended, and resume them once
// construction has finished.
class FonThread {
public:
    FonThread(bool suspended, int period);
    virtual ~FonThread();

    FonThread(const FonThread&) = delete;
    FonThread& operator=(const FonThread&) = delete;

    // One cycle of work; true ends the loop. The base does nothing and ends.
    virtual bool Step();

    // Previous suspend count. Resuming after Stop lets the object end at once.
    int Resume();
    // Parks the thread between steps; returns once no step is running.
    int Suspend();
    // Asks the loop to end after the step in progress and returns at once.
    // The object may be gone any time afterwards: keep Finished() to wait.
    void Stop();

    void SetName(const char* name);
    int GetProcessorCount() const;
    void SetAffinity(uint32_t mask);
    uint32_t ThreadId() const { return thread.Id(); }

    // Set once the object has deleted itself, with the thread's exit code:
    // 1 when Step ended the loop, 0 when a stop did.
    std::shared_ptr<platform::Latch> Finished() const { return finished; }

protected:
    // Milliseconds per cycle; read anew in every cycle.
    std::atomic<int> period;

private:
    static int ThreadProc(FonThread* self);
    bool Run();

    std::atomic<bool> stopRequested{false};
    std::shared_ptr<platform::Latch> finished = std::make_shared<platform::Latch>();
    platform::SuspendableThread thread; // last: its thread starts once the rest exists
};
