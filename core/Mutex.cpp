#include "core/Mutex.h"

#include <chrono>

bool Mutex::Lock(int milliseconds)
{
    if (milliseconds < 0) {
        mutex.lock();
        return true;
    }
    return mutex.try_lock_for(std::chrono::milliseconds(milliseconds));
}

void Mutex::Unlock()
{
    mutex.unlock();
}
