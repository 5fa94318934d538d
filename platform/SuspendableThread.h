#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <pthread.h>

namespace platform {

// An operating-system thread that is created suspended and runs its body
// only once resumed. Suspension is cooperative: the body parks itself at
// WaitWhileSuspended() between units of work, so a suspended thread is never
// stopped in the middle of one.
//
// The thread is detached. Its body may destroy this object (a worker that
// deletes itself), so the body never relies on it after doing so.
class SuspendableThread {
public:
    explicit SuspendableThread(std::function<void()> body);
    ~SuspendableThread() = default;

    SuspendableThread(const SuspendableThread&) = delete;
    SuspendableThread& operator=(const SuspendableThread&) = delete;

    // Lowers the suspend count by one; at 0 the thread goes on. Returns the
    // previous count (0: it was not suspended).
    int Resume();

    // Raises the suspend count. Called from another thread, it returns once
    // the thread has parked, so no unit of work is in progress afterwards.
    // Returns the previous count.
    int Suspend();

    // Called by the body between units of work: waits while suspended.
    void WaitWhileSuspended();

    // Names the thread for debuggers and tools (at most 15 bytes are kept).
    void SetName(const char* name);

    // Restricts the thread to the processors whose bits are set in the mask.
    // Returns false when the system refuses.
    bool SetAffinity(uint32_t mask);

    // Kernel id of the thread.
    uint32_t Id() const { return id; }

private:
    std::mutex gateMutex;
    std::condition_variable gate;
    int suspendCount = 1;
    bool parked = false;
    pthread_t handle{};
    uint32_t id = 0;
};

} // namespace platform
