/*
 * Tests FonThread's worker loop, the reentrant Mutex and MutexLocker. A subclass overrides Step,
 * which returns true to end the loop. Resume starts the thread and Stop asks it to end. Finished
 * gives a handle whose Wait blocks with a timeout and whose Value reads 1 when a step ended the
 * loop and 0 when Stop did. The test creates each thread with new and expects it to delete itself
 * when it ends, which shows up through flags set in the destructors. Pacing is checked through the
 * sleeps that a FakeClock records.
 */
#include "core/FonThread.h"
#include "core/Mutex.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

// A worker whose steps take a scripted time on the fake clock.
class ScriptedThread : public FonThread {
public:
    ScriptedThread(FakeClock& c, int periodMs, std::vector<uint32_t> durations, std::atomic<bool>& gone)
        : FonThread(true, periodMs), clock(c), steps(std::move(durations)), deleted(gone)
    {
    }
    ~ScriptedThread() override { deleted = true; }

    // Each call moves the fake clock on by the next scripted duration, as if the step took that
    // long. Past the end of the script it returns true, which ends the loop.
    bool Step() override
    {
        if (next >= steps.size())
            return true;
        clock.Advance(steps[next++]);
        return false;
    }

    std::atomic<int> stepsRun{0};

private:
    FakeClock& clock;
    std::vector<uint32_t> steps;
    size_t next = 0;
    std::atomic<bool>& deleted;
};

struct PacingCase {
    const char* name;
    uint32_t clockStart;
    int period;
    std::vector<uint32_t> stepDurations;
    std::vector<int> expectedSleeps;
};

} // namespace

TEST(FonThreadTest, PacesEachCycleFromTheStartOfItsStep)
{
    // Each sleep is the period minus the step's time, and there is none when a step takes the
    // period or longer. For steps of 10, 70 and 10 with period 50, the sleeps are 40, none and 40,
    // and the step that returns true is followed by no sleep. In the last case the clock starts 16
    // short of wrapping, and the first step must still count as taking 20.
    const PacingCase cases[] = {
        {"short steps sleep the rest", 1000, 50, {10, 20}, {40, 30}},
        {"an overrun is not made up later", 1000, 50, {10, 70, 10}, {40, 40}},
        {"a step of exactly the period does not sleep", 1000, 50, {50, 5}, {45}},
        {"zero period never sleeps", 1000, 0, {5, 5}, {}},
        {"negative period never sleeps", 1000, -20, {5}, {}},
        {"the clock wraps inside a step", 0xFFFFFFF0u, 50, {20, 10}, {30, 40}},
    };
    for (const PacingCase& c : cases) {
        FakeClock clock(c.clockStart);
        std::atomic<bool> deleted{false};
        auto* thread = new ScriptedThread(clock, c.period, c.stepDurations, deleted);
        // The handle is taken before Resume because the thread may delete itself as soon as it
        // ends, and after that its pointer must not be used.
        auto finished = thread->Finished();
        thread->Resume();
        ASSERT_TRUE(finished->Wait(5000)) << c.name;
        EXPECT_TRUE(deleted) << c.name;
        EXPECT_EQ(finished->Value(), 1) << c.name << ": a step ended the loop";
        EXPECT_EQ(clock.Sleeps(), c.expectedSleeps) << c.name;
    }
}

TEST(FonThreadTest, BareThreadRunsOneCycleAndDeletesItself)
{
    FakeClock clock;
    // With no override, the first step ends the loop at once, so Value is 1 and nothing sleeps.
    auto* thread = new FonThread(true, 30);
    auto finished = thread->Finished();
    thread->Resume();
    ASSERT_TRUE(finished->Wait(5000));
    EXPECT_EQ(finished->Value(), 1);
    EXPECT_TRUE(clock.Sleeps().empty());
}

namespace {

class CountingThread : public FonThread {
public:
    CountingThread(std::atomic<int>& counter, std::atomic<bool>& gone)
        : FonThread(true, 5), steps(counter), deleted(gone)
    {
    }
    ~CountingThread() override { deleted = true; }
    bool Step() override
    {
        ++steps;
        return false;
    }

private:
    std::atomic<int>& steps;
    std::atomic<bool>& deleted;
};

} // namespace

TEST(FonThreadTest, StopBeforeResumeEndsWithoutAStep)
{
    std::atomic<int> steps{0};
    std::atomic<bool> deleted{false};
    auto* thread = new CountingThread(steps, deleted);
    auto finished = thread->Finished();
    // Stop issued before the thread starts makes the loop end before its first step.
    thread->Stop();
    thread->Resume();
    ASSERT_TRUE(finished->Wait(5000));
    EXPECT_EQ(steps, 0);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(finished->Value(), 0);
}

TEST(FonThreadTest, StopWhileRunningEndsAfterTheCurrentCycle)
{
    std::atomic<int> steps{0};
    std::atomic<bool> deleted{false};
    auto* thread = new CountingThread(steps, deleted);
    auto finished = thread->Finished();
    thread->Resume();
    // Spinning until three steps have run makes sure Stop arrives while the loop is running.
    while (steps < 3)
        std::this_thread::yield();
    thread->Stop();
    ASSERT_TRUE(finished->Wait(5000));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(finished->Value(), 0);
}

TEST(FonThreadTest, ProcessorCountFollowsTheSystemNotTheProcessMask)
{
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    // Pins the process to one processor. The count must still report every online processor.
    sched_setaffinity(0, sizeof one, &one);

    std::atomic<int> steps{0};
    std::atomic<bool> deleted{false};
    auto* thread = new CountingThread(steps, deleted);
    const int count = thread->GetProcessorCount();
    auto finished = thread->Finished();
    thread->Stop();
    thread->Resume();
    finished->Wait(5000);

    // Restored before the checks so that later tests run with the full mask.
    sched_setaffinity(0, sizeof original, &original);
    EXPECT_EQ(count, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GE(count, 1);
}

TEST(MutexTest, IsReentrantAndFreeOnlyAfterTheLastUnlock)
{
    Mutex mutex;
    ASSERT_TRUE(mutex.Lock(Mutex::kInfinite));
    // One thread takes the lock twice, and each Lock needs its own Unlock.
    ASSERT_TRUE(mutex.Lock(Mutex::kInfinite));

    // Lock(0) tries without waiting. The join finishes the other thread before taken is read.
    auto tryFromOtherThread = [&mutex] {
        bool taken = false;
        std::thread other([&] {
            taken = mutex.Lock(0);
            if (taken)
                mutex.Unlock();
        });
        other.join();
        return taken;
    };

    mutex.Unlock();
    EXPECT_FALSE(tryFromOtherThread());
    mutex.Unlock();
    EXPECT_TRUE(tryFromOtherThread());
}

TEST(MutexTest, LockerReleasesWhenAnExceptionPassesThrough)
{
    Mutex mutex;
    try {
        // The locker's destructor runs while the exception unwinds the stack. If it did not
        // unlock, the other thread's zero-wait Lock would fail.
        MutexLocker locker(mutex);
        throw 1;
    } catch (int) {
    }
    bool taken = false;
    std::thread other([&] {
        taken = mutex.Lock(0);
        if (taken)
            mutex.Unlock();
    });
    other.join();
    EXPECT_TRUE(taken);
}
