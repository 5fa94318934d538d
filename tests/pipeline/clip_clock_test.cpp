/*
 * Checks how a JobThread matches each camera frame's time to a clip frame. Each job is a
 * MarkingJob over a SyntheticSource whose frames carry their own numbers, and the trace lines each
 * call writes are compared through a LogCapture. A case builds a fresh job, loads and activates
 * it, feeds any earlier frames, then feeds one more frame and inspects Queues() and the new log
 * lines. TearDown ends whichever job is still held, so a test that ends its job itself must set
 * the pointer back to null.
 */
#include "PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace testing_support;

namespace {

struct ClockCase {
    const char* name;
    double fps;
    int clipFrames; // negative: endless
    std::vector<double> earlierTimes; // camera frames dealt before, setting the clip position
    double timeMs;
    bool takenBeforeReset;
    int expectedFrame;    // clip frame queued for this camera frame
    // videoPos can run past the queued frame once the clip has ended, as the case at 400 ms on a
    // 5-frame clip shows.
    int expectedVideoPos;
    int expectedSkipLines;
    std::string expectedFirstSkip; // empty: not checked
    std::vector<std::string> expectedOtherLines;
};

class ClipClockTest : public ::testing::Test {
protected:
    JobThread* MakeJob(double fps, int clipFrames)
    {
        SyntheticSource::Options options;
        options.fps = fps;
        options.frameTotal = clipFrames;
        // The job is kept in the fixture so that TearDown can end it if the test stops early.
        job = new MarkingJob(&sink, OpenerOf(options));
        job->setIndex(0);
        return job;
    }
    void TearDown() override
    {
        if (job) {
            EXPECT_TRUE(EndThread(job));
        }
    }

    LogCapture log;
    RecordingSink sink;
    JobThread* job = nullptr;
};

} // namespace

TEST_F(ClipClockTest, DueClipFrameFollowsTheCameraTime)
{
    // At 25 fps, 130 ms gives 130 * 25 / 1000 = 3.25, so frame 4 is read after skipping frames 2
    // and 3. From frame 11 (400 ms), 1500 ms gives 37.5 and reaches frame 38 after skipping 26
    // frames. Near 2^32 ms the logged time is clamped to 2147483647, and the skips stop at
    // kMaxSkipsPerFrame.
    const ClockCase cases[] = {
        {"a frame at 0 ms stays on the load's frame", 25, -1, {}, 0, false, 1, 1, 0, "",
         {"JobThread;-2;0;AddVideoFrame: copy;1;2;", "JobThread;0;1;GetImage;0;2;"}},
        {"130 ms at 25 fps skips frames 2 and 3 and reads frame 4, the clip's picture at 120 ms", 25, -1, {}, 130,
         false, 4, 4, 2, "JobThread;130;2;Пропускаем frames;0;;",
         {"JobThread;-2;1;AddVideoFrame: add;4;1;", "JobThread;130;4;GetImage;0;2;"}},
        {"40 ms at 25 fps reads frame 2, due from its own time", 25, -1, {}, 40, false, 2, 2, 0, "",
         {"JobThread;-2;1;AddVideoFrame: add;2;1;", "JobThread;40;2;GetImage;0;2;"}},
        {"a fresh frame at 1500 ms early in the clip moves it on", 25, -1, {}, 1500, false, 38, 38, 36, "",
         {"JobThread;-2;1;AddVideoFrame: add;38;1;", "JobThread;1500;38;GetImage;0;2;"}},
        {"a frame taken before the reset counts as time 0", 25, -1, {}, 1500, true, 1, 1, 0, "",
         {"JobThread;1500;1;time=0;1;1500;", "JobThread;-2;0;AddVideoFrame: copy;1;2;",
          "JobThread;0;1;GetImage;0;2;"}},
        {"1500 ms at clip position 11 skips on to frame 38", 25, -1, {400}, 1500, false, 38, 38, 26, "",
         {"JobThread;-2;1;AddVideoFrame: add;38;1;", "JobThread;1500;38;GetImage;0;3;"}},
        {"past the clip's end its last frame stays, though this job skipped it", 25, 5, {120}, 400, false, 5, 11,
         2, "JobThread;400;5;Пропускаем frames;0;;",
         {"JobThread;-2;0;AddVideoFrame: frame == null;5;1;", "JobThread;400;11;GetImage;0;3;"}},
        {"a clip reporting 0 fps stays on frame 1", 0, -1, {}, 5000, false, 1, 1, 0, "",
         {"JobThread;-2;0;AddVideoFrame: copy;1;2;", "JobThread;5000;1;GetImage;0;2;"}},
        {"a time near 2^32 ms skips a bounded number of frames", 25, -1, {}, 4294967286.0, false, 252, 252,
         JobThread::kMaxSkipsPerFrame, "",
         {"JobThread;-2;1;AddVideoFrame: add;252;1;", "JobThread;2147483647;252;GetImage;0;2;"}},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakeJob(c.fps, c.clipFrames);
        job->LoadVideo("clip.avi");
        job->setActive(true);
        for (double earlier : c.earlierTimes)
            job->GetImage(NumberedFrame(1), earlier, 0);

        const size_t before = log.Count();
        // A stale stamp marks the frame as taken before the camera clock's restart, which makes
        // the job treat its time as 0.
        job->GetImage(NumberedFrame(2), c.timeMs, 0, c.takenBeforeReset ? StaleStamp() : FrameStamp());

        const JobThread::QueueState queues = job->Queues();
        // back() is the entry queued by this call; earlier frames sit in front of it.
        EXPECT_EQ(queues.clipFrames.back(), c.expectedFrame);
        EXPECT_EQ(queues.videoPos, c.expectedVideoPos);
        EXPECT_EQ(queues.cameraTimes.back(), c.timeMs) << "the queued frame keeps its own time";

        std::vector<std::string> skips;
        std::vector<std::string> others;
        const std::vector<std::string> lines = log.Lines();
        for (size_t i = before; i < lines.size(); ++i)
            (lines[i].find("Пропускаем") != std::string::npos ? skips : others).push_back(lines[i]);
        EXPECT_EQ(static_cast<int>(skips.size()), c.expectedSkipLines);
        if (!c.expectedFirstSkip.empty() && !skips.empty()) {
            EXPECT_EQ(skips.front(), c.expectedFirstSkip);
        }
        EXPECT_EQ(others, c.expectedOtherLines);

        EXPECT_TRUE(EndThread(job));
        // The job has just been ended here, so the pointer is cleared to stop TearDown from ending
        // it a second time.
        job = nullptr;
    }
}

TEST_F(ClipClockTest, ReloadReleasesEveryEntryAndStartsAtFrameOne)
{
    MakeJob(25, -1);
    job->LoadVideo("clip.avi");
    job->setActive(true);
    job->GetImage(NumberedFrame(1), 0, 0);   // frame 1 again: two entries
    job->GetImage(NumberedFrame(2), 130, 0); // frame 4
    // Frame 1 is queued twice, once by the load and once at 0 ms, and frame 4 is due at 130 ms.
    ASSERT_EQ(job->Queues().clipFrames, (std::vector<int>{1, 1, 4}));

    const size_t before = log.Count();
    job->LoadVideo("clip.avi");
    const std::vector<std::string> lines = log.Lines();
    // Frame 1's two references are released one by one before it is deleted, then frame 4's single
    // one. The fresh load queues frame 1 and logs that the 8x6 synthetic picture is not 640x480.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + before, lines.end()),
              (std::vector<std::string>{
                  "JobThread;-2;0;DeleteLastVideoFrame: dec;1;1;",
                  "JobThread;-2;0;DeleteLastVideoFrame: dec;1;0;",
                  "JobThread;-2;-1;DeleteLastVideoFrame: delete;1;;",
                  "JobThread;-2;0;DeleteLastVideoFrame: dec;4;0;",
                  "JobThread;-2;-1;DeleteLastVideoFrame: delete;4;;",
                  "JobThread;-2;1;AddVideoFrame: add;1;1;",
                  "JobThread;-3;0;Clip frame is not 640x480;8;6;",
              }));
    const JobThread::QueueState queues = job->Queues();
    EXPECT_TRUE(queues.cameraTimes.empty());
    EXPECT_EQ(queues.clipFrames, std::vector<int>{1});
    EXPECT_EQ(queues.refCounts, std::vector<int>{1});
    EXPECT_TRUE(job->isActive()) << "a load leaves the mode alone";
}

TEST_F(ClipClockTest, AClipThatDoesNotOpenIsReportedAndLeavesNoClip)
{
    int argc = 0;
    // The error message reaches RecordingBoxes only once processEvents runs, which needs an
    // application object.
    QCoreApplication app(argc, nullptr);
    RecordingBoxes boxes;
    SyntheticSource::Options closed;
    closed.opened = false;
    job = new MarkingJob(&sink, OpenerOf(closed));

    job->LoadVideo("missing.avi");
    job->setActive(true);
    EXPECT_FALSE(job->hasVideo());
    // Activation has no effect while there is no clip.
    EXPECT_FALSE(job->isActive());

    job->GetImage(NumberedFrame(1), 100, 0);
    job->Step();
    EXPECT_TRUE(sink.Taken().empty());
    EXPECT_TRUE(job->Queues().cameraTimes.empty()) << "the step drops the unpaired frame";

    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.critical, std::vector<QString>{QStringLiteral(
                                  "Ошибка|Не загрузить видео!\r\n Проверьте наличие файла и наличие "
                                  "требуемых кодеков.")});
}

TEST_F(ClipClockTest, FramesAddressedToAnotherJobAreIgnored)
{
    MakeJob(25, -1);
    struct Case {
        int index;
        int addressedTo;
        bool queued;
    } cases[] = {{3, 2, false}, {3, 3, true}, {-1, 2, true}, {-1, 0, true}};
    for (const Case& c : cases) {
        job->setIndex(c.index);
        // The queue is emptied before each case, so the size check sees only this case's frame.
        job->ClearFrames();
        job->GetImage(NumberedFrame(1), 10, c.addressedTo);
        EXPECT_EQ(job->Queues().cameraTimes.size(), c.queued ? 1u : 0u) << c.index << " " << c.addressedTo;
    }
}
