/*
 * Drives InputThread one Step at a time against a FakeClock and a SyntheticSource camera. It
 * checks how frames are dealt round-robin to job threads, stamped with the time since the last
 * ResetTiming, counted and logged. The job threads are built but never resumed, so each frame
 * handed to a job stays in that job's queue, and Times reads its camera stamp back. Step is called
 * directly, so every clock reading and every dealt frame is fixed by the test. The last two tests
 * also create a QCoreApplication, because a camera that fails to open is reported through a
 * critical message box.
 */
#include "PipelineTestSupport.h"
#include "pipeline/InputThread.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <memory>

using namespace testing_support;

namespace {

// Only the frame rate differs from the default options; the 30 used here is the value the "Web-Cam
// FPS" log line reports later.
SyntheticSource::Options Camera(double fps = 30)
{
    SyntheticSource::Options options;
    options.fps = fps;
    return options;
}

// Compositing threads that are never resumed: they only queue what the
// camera thread deals them.
struct Jobs {
    // Jobs are indexed 0 to count - 1 in creation order, so all[i] is the job the tests expect to
    // receive frame k when k % used == i; every job shares the same clip opener.
    explicit Jobs(int count, FrameSourceOpener clip = OpenerOf({}))
    {
        for (int i = 0; i < count; ++i) {
            all.push_back(new MarkingJob(nullptr, clip));
            all.back()->setIndex(i);
        }
    }
    // The jobs end when the helper leaves scope, after each test has already ended its InputThread
    // inside the test body, so the input thread is gone before the jobs it deals to.
    ~Jobs()
    {
        for (JobThread* job : all)
            EndThread(job);
    }
    // The camera stamps queued in job i, in arrival order.
    std::vector<double> Times(int i) { return all[i]->Queues().cameraTimes; }
    std::vector<JobThread*> all;
};

} // namespace

TEST(InputThreadTest, DealsFramesInTurnFromJobOneAfterAReset)
{
    // With count 1, k % 1 is always 0, so every frame goes to job 0. With count 25, the count
    // exceeds the 20 jobs the thread accepts, so jobs 20 to 24 must stay empty.
    for (int count : {1, 3, 20, 25}) {
        SCOPED_TRACE(count);
        FakeClock clock(1000);
        LogCapture log;
        Jobs jobs(count);
        auto* input = new InputThread(OpenerOf(Camera()));
        input->SetJobThreads(count, jobs.all.data());
        // SetJobThreads keeps at most 20 of the jobs it is given, as GetJobThreadCount shows.
        const int used = std::min(count, 20);
        EXPECT_EQ(input->GetJobThreadCount(), used);

        input->Step();
        input->Step(); // dealing has moved on before the reset
        // The reset must restart the time origin, the dealing position and the frame count;
        // otherwise the two earlier steps would shift which job gets frame 1. ClearFrames drops
        // what those two steps queued.
        input->ResetTiming();
        for (JobThread* job : jobs.all)
            job->ClearFrames();

        std::vector<std::vector<double>> expected(count);
        // After the reset, frame k is stamped 50 k ms and goes to job k % used, so dealing starts
        // at job 1 and wraps to job 0. With count 3, job 1 gets 50, 200 and 350, job 2 gets 100
        // and 250, and job 0 gets 150 and 300.
        for (int k = 1; k <= 2 * used + 1; ++k) {
            clock.Advance(50);
            input->Step();
            expected[k % used].push_back(50.0 * k);
        }
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(jobs.Times(i), expected[i]) << "job " << i;
        // The two steps taken before the reset are not counted.
        EXPECT_EQ(input->FrameCount(), 2 * used + 1);
        // The line carries the elapsed milliseconds and the frame count; for count 3 it reads
        // "InputThread;350;7;Input frame;;;".
        EXPECT_EQ(log.LinesWith("Input frame").back(),
                  "InputThread;" + std::to_string(50 * (2 * used + 1)) + ";" + std::to_string(2 * used + 1) +
                      ";Input frame;;;");
        EXPECT_TRUE(EndThread(input));
    }
}

TEST(InputThreadTest, AStepWithoutAFrameCountsButDealsNothing)
{
    FakeClock clock(0);
    LogCapture log;
    Jobs jobs(3);
    SyntheticSource::Options camera = Camera();
    // The second read returns no frame; the first and third do.
    camera.delivers = [](int read) { return read != 2; };
    auto* input = new InputThread(OpenerOf(camera));
    input->SetJobThreads(3, jobs.all.data());
    for (int k = 1; k <= 3; ++k) {
        clock.Advance(50);
        input->Step();
    }
    EXPECT_EQ(input->FrameCount(), 3);
    // Frame 1, at 50 ms, goes to job 1. The step at 100 ms gets no frame, so job 2 receives the
    // frame at 150 ms and job 0 receives nothing.
    EXPECT_EQ(jobs.Times(1), std::vector<double>{50});
    EXPECT_EQ(jobs.Times(2), std::vector<double>{150}) << "the index stays where it was";
    EXPECT_TRUE(jobs.Times(0).empty());
    // Only the two delivered frames are logged, although FrameCount counts all three steps.
    EXPECT_EQ(log.LinesWith("Input frame").size(), 2u);
    // The frame rate is reported once, with time -1.
    EXPECT_EQ(log.LinesWith("Web-Cam FPS"), std::vector<std::string>{"InputThread;-1;30;Web-Cam FPS;;;"});
    EXPECT_TRUE(EndThread(input));
}

TEST(InputThreadTest, AClockReadOverlappingAResetGivesZeroNotAWrappedTime)
{
    FakeClock clock(5000);
    LogCapture log;
    Jobs jobs(1);
    auto* input = new InputThread(OpenerOf(Camera()));
    input->SetJobThreads(1, jobs.all.data());
    input->ResetTiming();
    // NowMs is unsigned 32-bit, so a plain 4990 - 5000 would wrap to nearly 2^32 ms; the elapsed
    // time must come out as 0 instead.
    clock.Set(4990); // the step read the clock just before the reset stored its start
    input->Step();
    EXPECT_EQ(input->ElapsedMs(), 0.0);
    EXPECT_EQ(jobs.Times(0), std::vector<double>{0.0});
    EXPECT_TRUE(EndThread(input));
}

namespace {

// A fake clock that runs a hook once, right after the next reading.
class HookClock : public FakeClock {
public:
    using FakeClock::FakeClock;
    uint32_t NowMs() override
    {
        const uint32_t now = FakeClock::NowMs();
        if (hook) {
            // The hook is moved out and cleared before it runs, so any clock reading made inside
            // it, such as ResetTiming's, returns normally instead of running the hook again.
            const std::function<void()> run = std::move(hook);
            hook = nullptr;
            run();
        }
        return now;
    }
    std::function<void()> hook;
};

} // namespace

TEST(InputThreadTest, AFrameTakenBeforeRecordingStartsDoesNotMoveTheClip)
{
    HookClock clock(1000);
    LogCapture log;
    SyntheticSource::Options clip;
    clip.fps = 25;
    Jobs jobs(1, OpenerOf(clip));
    JobThread* job = jobs.all[0];
    job->LoadVideo("clip.avi");
    auto* input = new InputThread(OpenerOf(Camera()));
    input->SetJobThreads(1, jobs.all.data());

    // A minute of positioning; the window starts recording while the step
    // holds a frame stamped on the old clock.
    clock.Advance(60000);
    // The hook runs right after the step reads the clock. The frame is therefore stamped 60000 ms
    // on the old origin, while timing has already restarted and the job is active.
    clock.hook = [&] {
        input->ResetTiming();
        job->setActive(true);
    };
    input->Step();

    EXPECT_EQ(jobs.Times(0), std::vector<double>{60000.0});
    EXPECT_EQ(job->Queues().clipFrames, (std::vector<int>{1, 1})) << "the clip stays at its start";
    // Exactly one time=0 line is logged; it carries the 60000 ms stamp of the frame the activated
    // job received.
    EXPECT_EQ(log.LinesWith("time=0"), std::vector<std::string>{"JobThread;60000;1;time=0;1;60000;"});
    // On its step, the job drops the frame stamped before the reset instead of compositing it.
    job->Step();
    EXPECT_EQ(log.LinesWith("Drop frame: old camera time"),
              std::vector<std::string>{"JobThread;60000;1;Drop frame: old camera time;0;;"})
        << "the writer never gets a frame filed under the old clock";

    // This is 130 ms after the reset; at 25 fps the due clip frame is floor(130 × 25 / 1000) + 1 =
    // 4.
    clock.Advance(130);
    input->Step();
    EXPECT_EQ(job->Queues().clipFrames.back(), 4) << "frames after the reset follow the new clock";
    job->Step();
    // Still only the one drop, because the new frame follows the new clock.
    EXPECT_EQ(log.LinesWith("Drop frame: old camera time").size(), 1u);
    EXPECT_TRUE(EndThread(input));
}

TEST(InputThreadTest, ACameraThatDoesNotOpenIsReportedAndTheApplicationQuits)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    RecordingBoxes boxes;
    LogCapture log;
    SyntheticSource::Options closed;
    closed.opened = false;
    auto* input = new InputThread(OpenerOf(closed));
    input->Step();
    // The failed open still counts as a step, but no "Input frame" line is written and the
    // frame-rate line reports 0.
    EXPECT_EQ(input->FrameCount(), 1);
    EXPECT_TRUE(log.LinesWith("Input frame").empty());
    EXPECT_EQ(log.LinesWith("Web-Cam FPS"), std::vector<std::string>{"InputThread;-1;0;Web-Cam FPS;;;"});

    // If nothing asks the application to quit within 5 s, exec returns 7 and the expectation fails
    // instead of hanging.
    QTimer::singleShot(5000, &app, [&app] { app.exit(7); });
    EXPECT_EQ(app.exec(), 0) << "the application was asked to quit";
    EXPECT_EQ(boxes.critical,
              std::vector<QString>{QStringLiteral("Ошибка|Не удалось инициализироаить веб-камеру!\r\n Проверьте "
                                                  "соединение и попробуйте переподключить камеру!")});
    EXPECT_TRUE(EndThread(input));
}

TEST(InputThreadTest, ReinitCameraDropsQueuedFramesAndOpensTheGivenSource)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    RecordingBoxes boxes;
    LogCapture log;
    FakeClock clock(0);
    Jobs jobs(2);
    std::vector<QString> opened;
    bool opens = true;
    // The opener records every name it is asked to open and opens or fails according to opens at
    // the time of the call.
    auto* input = new InputThread([&](const QString& name) {
        opened.push_back(name);
        SyntheticSource::Options camera = Camera();
        camera.opened = opens;
        return std::make_unique<SyntheticSource>(camera);
    });
    input->SetJobThreads(2, jobs.all.data());
    input->Step();
    input->Step();

    // Reinitialising discards the frames queued in every job.
    input->ReinitCamera("stand-in.avi");
    EXPECT_TRUE(jobs.Times(0).empty());
    EXPECT_TRUE(jobs.Times(1).empty());
    input->Step();
    EXPECT_EQ(jobs.Times(1).size(), 1u) << "the dealing goes on where it was";

    opens = false;
    input->ReinitCamera(QString());
    // The constructor opened the camera with an empty name; each ReinitCamera then passes its own
    // argument to the opener.
    EXPECT_EQ(opened, (std::vector<QString>{QString(), "stand-in.avi", QString()}));
    // Queued events are processed before the critical boxes are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.critical,
              std::vector<QString>{QStringLiteral("Ошибка|Не удалось переинициализироаить веб-камеру!\r\n "
                                                  "Проверьте соединение и попробуйте переподключить камеру!")});
    EXPECT_TRUE(EndThread(input));
}
