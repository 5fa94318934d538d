#pragma once

#include "burner/BurnOutcome.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The burn on a thread of its own, and how it ended, for whoever ends the
// program: the window once it has shown it, or, when the window's display
// is lost, the program without its window (see BurnOutlivesDisplay.h).
class BurnThread {
public:
    // Returns the outcome, with libburn's words on a failure in detail.
    using Burn = std::function<burner::BurnOutcome(std::string& detail)>;
    using Ended = std::function<void(burner::BurnOutcome)>;

    BurnThread() = default;
    ~BurnThread();
    BurnThread(const BurnThread&) = delete;
    BurnThread& operator=(const BurnThread&) = delete;

    // Runs burn, then ended with its outcome, on the burn's thread.
    void Begin(Burn burn, Ended ended);
    // Blocks until a begun burn has ended and its thread is gone; false at
    // once when none was begun. From any thread but the burn's.
    bool AwaitEnd(burner::BurnOutcome& outcome);
    // Writes how the burn ended, once: the message on standard output when
    // the disc was written, else on standard error with libburn's words.
    // Nothing before the end.
    void Tell();

private:
    std::mutex mutex;
    bool begun = false;
    bool done = false;
    bool told = false;
    burner::BurnOutcome outcome = burner::BurnOutcome::kWriteFailed;
    std::string detail;
    // Held while the thread is waited for, so that only one waits at a time.
    std::mutex joining;
    std::thread worker;
};
