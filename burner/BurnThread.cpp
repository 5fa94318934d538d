/*
 * Runs one burn on a worker thread and records its outcome under a mutex, so that the window or
 * the display-loss path can wait for it, read it and report it once. A second lock serialises the
 * joins so that only one caller waits on the thread.
 */
#include "burner/BurnThread.h"

#include <cstdio>

BurnThread::~BurnThread()
{
    burner::BurnOutcome ignored;
    AwaitEnd(ignored);
}

void BurnThread::Begin(Burn burn, Ended ended)
{
    // Held across the launch, so an AwaitEnd on another thread cannot join or test the thread
    // before worker is assigned.
    std::lock_guard<std::mutex> joinLock(joining);
    {
        std::lock_guard<std::mutex> lock(mutex);
        begun = true;
    }
    worker = std::thread([this, burn = std::move(burn), ended = std::move(ended)] {
        std::string endDetail;
        const burner::BurnOutcome endedWith = burn(endDetail);
        {
            std::lock_guard<std::mutex> lock(mutex);
            outcome = endedWith;
            detail = std::move(endDetail);
            done = true;
        }
        ended(endedWith);
    });
}

bool BurnThread::AwaitEnd(burner::BurnOutcome& endedWith)
{
    {
        std::lock_guard<std::mutex> joinLock(joining);
        if (worker.joinable())
            worker.join();
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (!begun)
        return false;
    endedWith = outcome;
    return true;
}

void BurnThread::Tell()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!done || told)
        return;
    told = true;
    const bool written = outcome == burner::BurnOutcome::kWritten;
    std::fprintf(written ? stdout : stderr, "isoburn: %s\n", burner::MessageOf(outcome).c_str());
    if (!detail.empty())
        std::fprintf(stderr, "%s\n", detail.c_str());
}
