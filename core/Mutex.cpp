#include "core/Mutex.h"

#include <chrono>
#include <thread>

bool Mutex::Lock(int milliseconds)
{
    if (milliseconds < 0) {
        mutex.lock();
        return true;
    }
    // Finite waits are rare (no caller of the system uses one); polling keeps
    // the mutex a plain recursive one that every thread checker understands.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!mutex.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void Mutex::Unlock()
{
    mutex.unlock();
}
