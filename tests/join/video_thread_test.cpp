/*
 * Drives a VideoThread either one step at a time on a FakeClock or freely on its own thread, with
 * a Receiver collecting the DrawEvents it posts and its finish report. WriteClip encodes MJPG
 * clips in which each frame carries its index as a grey level and a blue half that shows the
 * channel order. The Receiver reads back the index, kind, channel order and clock time of each
 * arrival. RunCycle stands in for one turn of the worker's loop, so a test controls exactly when
 * each frame is due. The tests check posting times against the frame rate across the clock's wrap,
 * catching up after a late wait, seeking with an offset, a single end report, and a missing file.
 */
#include "WorkingFolder.h"
#include "pipeline/DrawEvent.h"
#include "pipeline/VideoThread.h"
#include "platform/Clock.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <opencv2/videoio.hpp>

#include <cmath>

namespace {

// With 31 frames the largest level is 30 * 8 = 240, which stays below 255. A step this wide lets
// lround recover the index even after lossy coding moves a level by up to 3 either way.
constexpr int kLevelStep = 8;

// Frame i: the left half grey at i * kLevelStep, the right half pure blue,
// so both the frame's place and the channel order can be read back.
bool WriteClip(const std::string& path, double fps, int frames)
{
    // Returns false when the FFmpeg backend cannot open an MJPG writer, so each caller asserts on
    // it rather than testing an empty clip.
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                           cv::Size(64, 48), true);
    if (!writer.isOpened())
        return false;
    for (int i = 0; i < frames; ++i) {
        // OpenCV keeps pixels in BGR order, so (255, 0, 0) is blue; the grey half is painted over
        // columns 0 to 31 just below.
        cv::Mat frame(48, 64, CV_8UC3, cv::Scalar(255, 0, 0));
        frame(cv::Rect(0, 0, 32, 48)).setTo(cv::Scalar::all(i * kLevelStep));
        writer.write(frame);
    }
    return true;
}

class Receiver : public QObject {
    Q_OBJECT
public:
    struct Frame {
        int index;
        int kind;
        bool rgbOrder;
        uint32_t atMs;
    };

    // Other event types go to QObject, so only DrawEvents are recorded.
    bool event(QEvent* e) override
    {
        if (e->type() != DrawEvent::kType)
            return QObject::event(e);
        const auto* draw = static_cast<DrawEvent*>(e);
        // Both samples sit on the middle row, well away from the split at column 32. The grey one
        // is read from channel 1: a level of 83 gives 83 / 8 = 10.4, which rounds to index 10.
        const cv::Vec3b grey = draw->image.at<cv::Vec3b>(24, 8);
        const cv::Vec3b blue = draw->image.at<cv::Vec3b>(24, 56);
        // rgbOrder holds only if the blue written as BGR arrives in the third channel, that is, if
        // the thread hands the picture on in RGB order.
        frames.push_back({static_cast<int>(std::lround(grey[1] / double(kLevelStep))), draw->kind,
                          blue[2] > 200 && blue[0] < 50, platform::NowMs()});
        return true;
    }

public slots:
    void VideoFinished()
    {
        // framesAtFinish and finishedOn let the end test check that the report came once, on the
        // test thread, after every frame.
        ++finished;
        framesAtFinish = frames.size();
        finishedOn = QThread::currentThread();
    }

public:
    std::vector<Frame> frames;
    int finished = 0;
    size_t framesAtFinish = 0;
    QThread* finishedOn = nullptr;
};

// Lets a thread that never ran go and waits until it has deleted itself.
void EndThread(VideoThread* thread)
{
    // The latch is taken first because the thread deletes itself once it ends, after which the
    // pointer must not be used.
    auto finished = thread->Finished();
    thread->Stop();
    // A thread that was never resumed sees the stop only after it is resumed.
    thread->Resume();
    ASSERT_TRUE(finished->Wait(5000));
}

// One cycle of the worker's loop, run here: the step, the window taking
// what was posted, then the wait the loop would make.
void RunCycle(VideoThread* thread, FakeClock& clock)
{
    thread->Step();
    // Posted DrawEvents are delivered here, on this thread, before the clock moves, so each
    // frame's atMs is the time of the step that posted it.
    QCoreApplication::sendPostedEvents();
    clock.Advance(static_cast<uint32_t>(thread->Period()));
}

class VideoThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.IsValid()); }

    int argc = 0;
    // Members are built in declaration order, so the application exists before the Receiver and
    // outlives it.
    QCoreApplication app{argc, nullptr};
    WorkingFolder folder;
    Receiver receiver;
};

} // namespace

TEST_F(VideoThreadTest, FrameNIsPostedAtNTimesTheFrameIntervalOnTheClock)
{
    struct Case {
        double fps;
        double correction;
        int frames;
        double intervalMs;
    };
    // At 29.97 fps frame 3 is expected at lround(3 * 33.367) = 100 ms. Whole-millisecond periods
    // must therefore vary from frame to frame to keep to the schedule.
    const Case cases[] = {
        {30, 0, 31, 1000.0 / 30},
        {25, 0, 26, 40},
        {29.97, 0, 31, 1000.0 / 29.97},
        {30, -30, 5, 30}, // no usable rate: the constructed period
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps + c.correction);
        // 0xFFFFFF00 lies 256 ms before the 32-bit wrap, and a 31-frame clip spans about 1000 ms.
        // The unsigned difference atMs - start stays right across the wrap.
        FakeClock clock(0xFFFFFF00u); // the schedule runs across the clock's wrap
        Receiver frames;
        ASSERT_TRUE(WriteClip("clip.avi", c.fps, c.frames));
        auto* thread = new VideoThread(&frames);
        thread->SetCorrection(c.correction, 0);
        thread->OpenFile("clip.avi");
        const uint32_t start = clock.NowMs();
        // The three extra cycles run past the last frame; they must post nothing more and report
        // the end only once.
        for (int cycle = 0; cycle < c.frames + 3; ++cycle)
            RunCycle(thread, clock);

        ASSERT_EQ(frames.frames.size(), static_cast<size_t>(c.frames));
        for (int n = 0; n < c.frames; ++n) {
            const Receiver::Frame& f = frames.frames[n];
            EXPECT_EQ(f.index, n);
            EXPECT_EQ(f.kind, DrawEvent::PreviewFrame);
            EXPECT_TRUE(f.rgbOrder);
            EXPECT_EQ(f.atMs - start, static_cast<uint32_t>(std::llround(n * c.intervalMs))) << "frame " << n;
        }
        EXPECT_EQ(frames.finished, 1);
        // The cast truncates, so 1000 / 30 gives 33.
        EXPECT_EQ(thread->Period(), static_cast<int>(c.intervalMs)); // idle, not spinning
        EndThread(thread);
    }
}

TEST_F(VideoThreadTest, ALateStepIsCaughtUpWithoutShiftingTheFramesAfterIt)
{
    // The wait after frame `lateAfter` lasts `lateMs` longer than asked;
    // the frames behind it follow at once until the schedule is met again.
    struct Case {
        double fps;
        int lateAfter;
        uint32_t lateMs;
        std::vector<uint32_t> postedAt;
    };
    // In the first case frame 3 is due at 100 ms but posted at 67 + 33 + 10 = 110; frame 4 is back
    // on schedule at 133. In the third case the clock reaches 40 + 40 + 100 = 180, so frames 2, 3
    // and 4 (due at 80, 120 and 160) all go at 180 with zero waits, and frame 5 keeps 200.
    const Case cases[] = {
        {30, 2, 10, {0, 33, 67, 110, 133, 167, 200, 233}},
        {30, 2, 50, {0, 33, 67, 150, 150, 167, 200, 233}},
        {25, 1, 100, {0, 40, 180, 180, 180, 200, 240, 280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lateMs) + " ms late at " + std::to_string(c.fps) + " fps");
        FakeClock clock(0xFFFFFFC0u);
        Receiver frames;
        ASSERT_TRUE(WriteClip("clip.avi", c.fps, static_cast<int>(c.postedAt.size())));
        auto* thread = new VideoThread(&frames);
        thread->OpenFile("clip.avi");
        const uint32_t start = clock.NowMs();
        for (size_t n = 0; n < c.postedAt.size(); ++n) {
            RunCycle(thread, clock);
            // The lateness is added on top of the wait that RunCycle has just made.
            if (static_cast<int>(n) == c.lateAfter)
                clock.Advance(c.lateMs);
        }
        ASSERT_EQ(frames.frames.size(), c.postedAt.size());
        for (size_t n = 0; n < c.postedAt.size(); ++n) {
            EXPECT_EQ(frames.frames[n].index, static_cast<int>(n));
            EXPECT_EQ(frames.frames[n].atMs - start, c.postedAt[n]) << "frame " << n;
        }
        EndThread(thread);
    }
}

TEST_F(VideoThreadTest, SetPositionSeeksToAtLeastOneMillisecondPlusTheOffset)
{
    struct Case {
        qint64 ms;
        int offset;
        int frame;
    };
    // At 30 fps, 900 ms seeks to frame 27. A target at or below zero, as with -500 or 500 - 500,
    // lands on frame 0.
    const Case cases[] = {
        {0, 0, 0}, {-500, 0, 0}, {500, 0, 15}, {900, 0, 27}, {0, 500, 15}, {500, -500, 0},
    };
    FakeClock clock(1000);
    ASSERT_TRUE(WriteClip("clip.avi", 30, 31));
    auto* thread = new VideoThread(&receiver);
    thread->OpenFile("clip.avi");
    for (const Case& c : cases) {
        // This cycle lets playback move on, so each seek starts from wherever the previous case
        // left the clip.
        RunCycle(thread, clock);
        thread->SetCorrection(0, c.offset);
        thread->SetPosition(c.ms);
        receiver.frames.clear();
        RunCycle(thread, clock);
        ASSERT_EQ(receiver.frames.size(), 1u);
        EXPECT_EQ(receiver.frames[0].index, c.frame) << c.ms << " + " << c.offset;
        // The schedule starts again at the frame sought to.
        EXPECT_EQ(thread->Period(), 33) << c.ms << " + " << c.offset;
    }
    EXPECT_EQ(receiver.finished, 0);
    EndThread(thread);
}

TEST_F(VideoThreadTest, TheEndIsReportedOnceOnTheReceiversThread)
{
    ASSERT_TRUE(WriteClip("clip.avi", 30, 10));
    auto* thread = new VideoThread(&receiver);
    auto finished = thread->Finished();
    thread->OpenFile("clip.avi");
    thread->Resume();

    QElapsedTimer waited;
    waited.start();
    // The 20 s bound is far above the roughly 333 ms the 10-frame clip takes to play.
    while (receiver.finished == 0 && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(receiver.finished, 1);
    // Idle steps after the end post and report nothing more.
    waited.restart();
    while (waited.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    thread->Stop();
    ASSERT_TRUE(finished->Wait(5000));
    // Delivers anything the thread posted before it ended, so a second report or a late frame
    // would show up in the checks below.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.finished, 1);
    EXPECT_EQ(receiver.finishedOn, QThread::currentThread());
    EXPECT_GT(receiver.framesAtFinish, 0u);
    EXPECT_EQ(receiver.frames.size(), receiver.framesAtFinish);
}

TEST_F(VideoThreadTest, AMissingFilePostsNothingAndTheThreadStillStops)
{
    FakeClock clock(5);
    auto* thread = new VideoThread(&receiver);
    thread->OpenFile("Mirvelanto.avi");
    // A seek on a clip that never opened must post nothing either.
    thread->SetPosition(1000);
    for (int cycle = 0; cycle < 3; ++cycle)
        RunCycle(thread, clock);
    EXPECT_TRUE(receiver.frames.empty());
    EXPECT_EQ(receiver.finished, 0);
    EXPECT_EQ(thread->Period(), VideoThread::kDefaultPeriodMs);
    EndThread(thread);
}

#include "video_thread_test.moc"
