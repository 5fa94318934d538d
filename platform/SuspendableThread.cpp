#include "platform/SuspendableThread.h"

#include <cstring>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <sys/syscall.h>

namespace platform {

SuspendableThread::SuspendableThread(std::function<void()> body)
{
    std::mutex startMutex;
    std::condition_variable started;
    bool idKnown = false;

    // The body travels inside the std::thread's own state, which outlives
    // this object if the body deletes it.
    std::thread thread([this, &startMutex, &started, &idKnown, body = std::move(body)]() {
        {
            // Notify under the lock: the constructor's locals are gone as
            // soon as it can take the lock again.
            std::lock_guard<std::mutex> lock(startMutex);
            id = static_cast<uint32_t>(syscall(SYS_gettid));
            idKnown = true;
            started.notify_one();
        }
        WaitWhileSuspended();
        body();
    });
    handle = thread.native_handle();
    thread.detach();

    std::unique_lock<std::mutex> lock(startMutex);
    started.wait(lock, [&] { return idKnown; });
}

int SuspendableThread::Resume()
{
    // Notify under the lock: once released, the thread may run to its end
    // and delete this object.
    std::lock_guard<std::mutex> lock(gateMutex);
    const int previous = suspendCount;
    if (suspendCount > 0)
        --suspendCount;
    gate.notify_all();
    return previous;
}

int SuspendableThread::Suspend()
{
    std::unique_lock<std::mutex> lock(gateMutex);
    const int previous = suspendCount++;
    if (pthread_equal(pthread_self(), handle) == 0)
        gate.wait(lock, [this] { return parked || suspendCount == 0; });
    return previous;
}

void SuspendableThread::WaitWhileSuspended()
{
    std::unique_lock<std::mutex> lock(gateMutex);
    if (suspendCount == 0)
        return;
    parked = true;
    gate.notify_all();
    gate.wait(lock, [this] { return suspendCount == 0; });
    parked = false;
}

void SuspendableThread::SetName(const char* name)
{
    char shortName[16] = {};
    if (name)
        std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(handle, shortName);
}

bool SuspendableThread::SetAffinity(uint32_t mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 32; ++cpu) {
        if (mask & (uint32_t{1} << cpu))
            CPU_SET(cpu, &set);
    }
    return pthread_setaffinity_np(handle, sizeof set, &set) == 0;
}

} // namespace platform
