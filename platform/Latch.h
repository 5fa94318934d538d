#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

// A one-shot signal carrying an int, for waiting on something that happens
// once on another thread (a worker that has ended, say).
class Latch {
public:
    void Set(int result)
    {
        std::lock_guard<std::mutex> lock(mutex);
        value = result;
        set = true;
        changed.notify_all();
    }

    // Waits up to ms milliseconds (a negative ms waits without limit);
    // true when the latch is set.
    bool Wait(int ms = -1)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (ms < 0) {
            changed.wait(lock, [this] { return set; });
            return true;
        }
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return set; });
    }

    bool IsSet()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return set;
    }

    int Value()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return value;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool set = false;
    int value = 0;
};

} // namespace platform
