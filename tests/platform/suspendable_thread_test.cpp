/*
 * Tests the wrap-safe millisecond difference and a thread that starts suspended. Its body runs
 * only after Resume, and Suspend returns only once the body is parked in WaitWhileSuspended. A
 * name and affinity set before Resume are seen from inside the body. Each thread test signals
 * completion through a shared Latch and waits at most 5000 ms for it.
 */
#include "platform/Clock.h"
#include "platform/Latch.h"
#include "platform/SuspendableThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <thread>

TEST(ClockTest, ElapsedAcrossTheWrapIsTheTrueDifference)
{
    struct Case {
        uint32_t earlier, later;
        int32_t elapsed;
    };
    // Differences are taken modulo 2^32 and read as signed. 0x10 - 0xFFFFFFF0 wraps to 0x20, and
    // 0x80000000 - 0x7FFFFFFF is 1 even though the later value is negative as an int32.
    const Case cases[] = {
        {100, 150, 50},
        {0xFFFFFFF0u, 0x10u, 0x20},
        {150, 100, -50}, // read as signed: a clock that went back
        {0x7FFFFFFFu, 0x80000000u, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ElapsedMs(c.earlier, c.later), c.elapsed) << c.earlier << " -> " << c.later;
}

TEST(SuspendableThreadTest, BodyRunsOnlyAfterResume)
{
    std::atomic<bool> ran{false};
    auto done = std::make_shared<platform::Latch>();
    platform::SuspendableThread thread([&] {
        ran = true;
        done->Set(1);
    });
    EXPECT_NE(thread.Id(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ran);
    // Resume returns 1 when it wakes a suspended thread and 0 when the thread already runs, as the
    // second call shows.
    EXPECT_EQ(thread.Resume(), 1);
    ASSERT_TRUE(done->Wait(5000));
    EXPECT_TRUE(ran);
    EXPECT_EQ(thread.Resume(), 0);
}

TEST(SuspendableThreadTest, SuspendReturnsOnlyOnceNoUnitRuns)
{
    std::atomic<int> units{0};
    std::atomic<bool> inUnit{false};
    std::atomic<bool> quit{false};
    auto done = std::make_shared<platform::Latch>();
    platform::SuspendableThread* thread = nullptr;
    thread = new platform::SuspendableThread([&] {
        while (!quit) {
            // Each unit starts by parking here while suspended, so a suspension can only take hold
            // between units.
            thread->WaitWhileSuspended();
            inUnit = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++units;
            inUnit = false;
        }
        done->Set(0);
    });
    thread->Resume();
    while (units < 3)
        std::this_thread::yield();

    EXPECT_EQ(thread->Suspend(), 0);
    // inUnit must be false once Suspend returns, because the body is held before it starts another
    // unit.
    EXPECT_FALSE(inUnit);
    const int parkedAt = units;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(units, parkedAt);

    quit = true;
    // Quit is set before resuming, so the parked body finishes one more unit, sees the flag and
    // leaves its loop.
    EXPECT_EQ(thread->Resume(), 1);
    ASSERT_TRUE(done->Wait(5000));
    delete thread;
}

TEST(SuspendableThreadTest, NameAndAffinityReachTheThread)
{
    std::atomic<bool> checked{false};
    char name[16] = {};
    cpu_set_t set;
    auto done = std::make_shared<platform::Latch>();
    platform::SuspendableThread thread([&] {
        pthread_getname_np(pthread_self(), name, sizeof name);
        pthread_getaffinity_np(pthread_self(), sizeof set, &set);
        checked = true;
        done->Set(0);
    });
    thread.SetName("AVeryLongThreadNameIndeed");
    // The body checks the mask only if pinning succeeded. The mask 1u names processor 0 alone.
    const bool pinned = thread.SetAffinity(1u); // processor 0 exists everywhere
    thread.Resume();
    ASSERT_TRUE(done->Wait(5000));
    EXPECT_STREQ(name, "AVeryLongThread"); // 15 bytes at most, with its terminator
    if (pinned) {
        EXPECT_EQ(CPU_COUNT(&set), 1);
        EXPECT_TRUE(CPU_ISSET(0, &set));
    }
}
