/*
 * Tests OutputThread, which takes frames stamped with camera times and posts the one that is due,
 * by a FakeClock, to a DrawRecorder receiver. While recording, it writes a 640x480, 30 fps DIVX
 * file with one frame for each elapsed 1/30 s slot. Reset(true) starts a recording, and
 * Reset(false) ends it, after which ReadRecording can read the file. The fixture creates the
 * thread only in Make, so each test can choose the recording path, and TearDown ends the thread.
 */
#include "PipelineTestSupport.h"
#include "pipeline/OutputThread.h"
#include "support/DrawRecorder.h"
#include "support/RecordingFile.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <opencv2/videoio.hpp>

using namespace testing_support;

namespace {

// A solid frame; the channels are given in OpenCV's B, G, R order.
cv::Mat Frame(uchar b, uchar g, uchar r, cv::Size size = cv::Size(640, 480))
{
    return cv::Mat(size, CV_8UC3, cv::Scalar(b, g, r));
}

class OutputThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override
    {
        if (output) {
            EXPECT_TRUE(EndThread(output));
        }
    }
    void Make(const std::string& recording = "capture.avi")
    {
        output = new OutputThread(&receiver, dir.filePath(QString::fromStdString(recording)).toStdString());
    }
    std::string PathOf(const char* name) { return dir.filePath(name).toStdString(); }

    int argc = 0;
    // Members are initialised in declaration order: argc before the application, and the clock
    // before any thread that reads it.
    QCoreApplication app{argc, nullptr};
    FakeClock clock{1000};
    LogCapture log;
    QTemporaryDir dir;
    DrawRecorder receiver;
    OutputThread* output = nullptr;
};

} // namespace

TEST_F(OutputThreadTest, EarlyFramesStampedLaterThanASecondAreDropped)
{
    struct Case {
        const char* name;
        std::vector<double> times;
        bool resetAfterFirst;
        std::vector<bool> kept;
    } cases[] = {
        {"the first nine late frames go, the tenth stays",
         std::vector<double>(10, 1500.0), false,
         {false, false, false, false, false, false, false, false, false, true}},
        {"a frame stamped exactly 1000 ms stays", {1000.0, 1000.5}, false, {true, false}},
        {"early frames count toward the ten", {100, 200, 300, 400, 500, 1500, 1600, 1700, 1800, 1900},
         false, {true, true, true, true, true, false, false, false, false, true}},
        {"a reset restarts the count", {1500, 1600, 1700, 1800, 1900, 2000, 2100, 2200, 2300, 2400},
         true, {false, false, false, false, false, false, false, false, false, false}},
    };
    Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset, which restarts the count of the first ten frames.
        output->Reset(false);
        std::vector<bool> kept;
        for (size_t i = 0; i < c.times.size(); ++i) {
            if (c.resetAfterFirst && i == 1)
                output->Reset(false);
            const size_t before = log.Count();
            output->AddImage(Frame(1, 2, 3), c.times[i]);
            // A frame counts as kept when it adds exactly one new AddImage log line after position
            // before.
            kept.push_back(log.LinesWith("AddImage", before).size() == 1);
        }
        EXPECT_EQ(kept, c.kept);
    }
    // The first dropped frame of the first case logs its 1500 ms stamp.
    EXPECT_EQ(log.LinesWith("Пропуск события").front(), "OutThread;1500;0;Пропуск события;1;1500;");
}

TEST_F(OutputThreadTest, PostsTheDueFrameInRgbWithOneFrameInFlight)
{
    Make();
    output->AddImage(Frame(1, 2, 3), 100);
    clock.Advance(50);
    // 50 ms after Make, the frame stamped 100 ms is not yet due.
    output->Step();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(receiver.frames.empty()) << "nothing is due yet";

    clock.Advance(50);
    output->Step();
    // The first frame has been posted but not yet taken by the receiver, so this step posts
    // nothing and at most one frame is in flight.
    output->Step(); // the window has not taken the first one yet
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.Kinds(), std::vector<int>{DrawEvent::LiveFrame});
    // The B, G, R values (1, 2, 3) arrive swapped to (3, 2, 1) in RGB mode.
    EXPECT_EQ(receiver.frames.back().firstPixel, cv::Vec3b(3, 2, 1));

    output->SetRgb(false);
    clock.Advance(33);
    output->Step(); // the same frame again, no newer one being due
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.frames.size(), 2u);
    // With RGB off, the bytes arrive in their stored order.
    EXPECT_EQ(receiver.frames.back().firstPixel, cv::Vec3b(1, 2, 3));
    EXPECT_EQ(log.LinesWith("DrawImage").size(), 2u);
}

TEST_F(OutputThreadTest, TheRecordingHoldsAsManyFramesAsRealTimeAsksAt30Fps)
{
    {
        QFile stale(dir.filePath("capture.avi"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        // A file that is not a video already sits at the path; the recording must replace it.
        stale.write("an old recording");
    }
    Make();
    output->Reset(true);
    output->AddImage(Frame(10, 20, 30), 0);
    output->AddImage(Frame(40, 50, 60), 300);
    // The 500 ms step is late, yet the file still gets one frame for every elapsed slot.
    for (int step : {33, 33, 500}) { // the last step comes late
        clock.Advance(step);
        output->Step();
    }
    clock.Advance(34);
    // 33 + 33 + 500 + 34 = 600 ms after Reset(true), which gives floor(600 × 30 / 1000) + 1 = 19
    // slots.
    output->Reset(false); // 600 ms: slots 0 to 18

    const Recording r = ReadRecording(PathOf("capture.avi"));
    EXPECT_EQ(r.frames, 19);
    EXPECT_EQ(r.fps, 30.0);
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 480);
    EXPECT_EQ(r.fourcc, "DIVX");
    EXPECT_EQ(log.LinesWith("Write frame").back(), "OutThread;600;19;Write frame;;;");
}

TEST_F(OutputThreadTest, FramesOfAnotherSizeAreScaledAndReported)
{
    Make();
    output->Reset(true);
    output->AddImage(Frame(10, 20, 30, cv::Size(320, 240)), 0);
    clock.Advance(100);
    output->Step();
    clock.Advance(100);
    output->Step();
    output->Reset(false);
    // Recording from 0 to 200 ms gives floor(200 × 30 / 1000) + 1 = 7 frames of the one scaled
    // picture, yet only one scaled line is logged, at 100 ms.
    EXPECT_EQ(ReadRecording(PathOf("capture.avi")).frames, 7);
    EXPECT_EQ(log.LinesWith("Frame is not 640x480, scaled"),
              std::vector<std::string>{"OutThread;100;0;Frame is not 640x480, scaled;320;240;"});
}

TEST_F(OutputThreadTest, AWriterThatDoesNotOpenIsReportedAndFramesAreStillShown)
{
    Make("missing-folder/capture.avi");
    output->Reset(true);
    // The open failure is logged once, at Reset(true).
    EXPECT_EQ(log.LinesWith("VideoWriter: cannot open " + PathOf("missing-folder/capture.avi")).size(), 1u);
    output->AddImage(Frame(1, 2, 3), 10);
    clock.Advance(50);
    output->Step();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.frames.size(), 1u);
    // Nothing is written, but showing frames still works.
    EXPECT_TRUE(log.LinesWith("Write frame").empty());
}
