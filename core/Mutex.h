#pragma once

#include <mutex>

// A re-entrant mutex: the owning thread may lock it again and must unlock it
// as often as it locked it.
class Mutex {
public:
    static constexpr int kInfinite = -1;

    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Waits for ownership, without limit for kInfinite (what every caller
    // passes); false when a finite wait ran out.
    bool Lock(int milliseconds = kInfinite);
    void Unlock();

private:
    std::recursive_mutex mutex;
};

// Holds a Mutex for a scope, so an exception passing through releases it.
class MutexLocker {
public:
    explicit MutexLocker(Mutex& m) : mutex(m) { mutex.Lock(); }
    ~MutexLocker() { mutex.Unlock(); }
    MutexLocker(const MutexLocker&) = delete;
    MutexLocker& operator=(const MutexLocker&) = delete;

private:
    Mutex& mutex;
};
