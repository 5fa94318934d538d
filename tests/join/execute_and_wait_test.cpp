#include "WorkingFolder.h"
#include "pipeline/ExecuteAndWait.h"
#include "platform/TerminationSignals.h"
#include "support/FakeClock.h"
#include "support/ProcessState.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

// Moves on by what is asked at each pause but really waits only a moment,
// so the program runs while the clock reaches its limit quickly.
class HurriedClock : public FakeClock {
public:
    using FakeClock::FakeClock;
    void SleepMs(int ms) override
    {
        FakeClock::SleepMs(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

} // namespace

TEST(ExecuteAndWaitTest, ArgumentsArriveAsGivenAndNoLimitWaitsForTheEnd)
{
    WorkingFolder folder;
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(WriteScript("program", "sleep 0.3\nprintf '%s\\n' \"$@\" > args.txt\nexit 3\n"));
    const std::vector<std::string> arguments = {"two words", "\"quoted\"", "$(touch expanded)", "; touch x", "*",
                                                "-v", ""};
    for (int limitMs : {0, -1, 30000}) {
        QFile::remove("args.txt");
        EXPECT_TRUE(ExecuteAndWait("./program", arguments, limitMs)) << limitMs;
        EXPECT_EQ(ReadBytes("args.txt"), "two words\n\"quoted\"\n$(touch expanded)\n; touch x\n*\n-v\n\n") << limitMs;
    }
    EXPECT_FALSE(Exists("expanded"));
    EXPECT_FALSE(Exists("x"));
}

TEST(ExecuteAndWaitTest, TheLimitHoldsAcrossTheClocksWrap)
{
    struct Case {
        const char* name;
        QByteArray program;
        int limitMs;
        bool inTime;
    };
    const Case cases[] = {
        {"ends before a limit past the wrap", "touch ended\n", 600000, true},
        {"stopped at a limit past the wrap", "exec sleep 30\n", 2000, false},
    };
    for (const Case& c : cases) {
        WorkingFolder folder;
        ASSERT_TRUE(folder.IsValid());
        ASSERT_TRUE(WriteScript("program", c.program));
        const uint32_t start = 0xFFFFFFFFu - 500;
        HurriedClock clock(start);

        EXPECT_EQ(ExecuteAndWait("./program", {}, c.limitMs, &clock), c.inTime) << c.name;

        const uint32_t waited = clock.NowMs() - start;
        if (c.inTime) {
            EXPECT_TRUE(Exists("ended")) << c.name;
            EXPECT_LT(waited, static_cast<uint32_t>(c.limitMs)) << c.name;
        } else {
            EXPECT_GE(waited, static_cast<uint32_t>(c.limitMs)) << c.name;
            EXPECT_LE(waited, static_cast<uint32_t>(c.limitMs) + 10) << c.name;
        }
    }
}

TEST(ExecuteAndWaitTest, ATerminationSignalStopsTheProgramWithItsHelpers)
{
    // The program starts a helper, and both would run for half a minute.
    struct Case {
        const char* name;
        int limitMs;
        bool signalFirst;
    };
    const Case cases[] = {
        {"signal while waiting with a limit", 60000, false},
        {"signal while waiting without a limit", 0, false},
        // as when it comes during the pause before a join
        {"signal before the start", 60000, true},
    };
    std::string error;
    ASSERT_TRUE(platform::InstallTerminationHandlers(error)) << error;
    for (const Case& c : cases) {
        WorkingFolder folder;
        ASSERT_TRUE(folder.IsValid());
        ASSERT_TRUE(WriteScript("program", "sleep 30 &\necho $! > helper.pid\nwait\n"));
        if (c.signalFirst) {
            ASSERT_EQ(raise(SIGTERM), 0);
        }
        // The signal comes once the helper runs, as the kiosk's session ends
        // in the middle of a join.
        std::thread session([&c] {
            if (c.signalFirst)
                return;
            for (int i = 0; i < 2000 && ReadBytes("helper.pid").trimmed().isEmpty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            kill(getpid(), SIGTERM);
        });
        QElapsedTimer waited;
        waited.start();

        EXPECT_FALSE(ExecuteAndWait("./program", {}, c.limitMs)) << c.name;

        session.join();
        EXPECT_LT(waited.elapsed(), 20000) << c.name; // well before the program's own end
        // Stopped before it wrote it, or gone.
        const QByteArray helper = ReadBytes("helper.pid").trimmed();
        EXPECT_TRUE(c.signalFirst || !helper.isEmpty()) << c.name;
        EXPECT_TRUE(ProcessGone(helper.toStdString())) << c.name;
        platform::ClearTerminationRequest();
    }
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signalNumber, SIG_DFL);
}
