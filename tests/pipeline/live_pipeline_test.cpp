/*
 * Runs a whole LivePipeline in real time, with a 30 fps synthetic camera, a 25 fps clip written to
 * a temporary folder and a running event loop. It checks that positioning (recording off) still
 * delivers live frames to the receiver. It then checks that a recording of about two seconds has
 * the expected format and a frame count that matches its length, and that the shown frames carry
 * the clip's colours.
 */
#include "LivePipeline.h"
#include "support/DrawRecorder.h"
#include "support/RecordingFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace testing_support;

namespace {

// Counts the 30 fps slots that start within ms, slot 0 included; for example, 2000 ms gives 61.
int SlotsIn(double ms)
{
    return static_cast<int>(ms * 30.0 / 1000.0) + 1;
}

} // namespace

TEST(LivePipelineTest, CameraFramesReachTheRecordingAndTheWindow)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    LogCapture log;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string clip = dir.filePath("clip.avi").toStdString();
    ASSERT_TRUE(WriteClip(clip, 100, 25));
    const std::string recording = dir.filePath("capture.avi").toStdString();

    SyntheticSource::Options camera;
    camera.fps = 30;
    camera.picture = CameraPicture();
    DrawRecorder receiver;
    LivePipeline pipeline(&receiver, recording, 3, OpenerOf(camera));
    pipeline.Load(QString::fromStdString(clip));
    pipeline.SetRecord(false);

    EXPECT_TRUE(RunEventLoopUntil([&] { return !receiver.frames.empty(); }))
        << "the positioning page gets live frames";

    using Clock = std::chrono::steady_clock;
    pipeline.Load(QString::fromStdString(clip));
    const auto outerStart = Clock::now();
    pipeline.SetRecord(true);
    const auto innerStart = Clock::now();
    RunEventLoopFor(2000);
    const auto innerEnd = Clock::now();
    pipeline.SetRecord(false);
    const auto outerEnd = Clock::now();

    // Each 100 ms pause that Stop asks for is spent running the event loop, so posted events keep
    // being handled while the stages end.
    pipeline.Stop(100, [](int ms) { RunEventLoopFor(ms); });
    EXPECT_TRUE(pipeline.AllEnded());

    const Recording file = ReadRecording(recording);
    const int frames = file.frames;
    EXPECT_EQ(file.fourcc, "DIVX");
    EXPECT_EQ(file.width, 640);
    EXPECT_EQ(file.height, 480);
    EXPECT_EQ(file.fps, 30.0);
    // As many frames as the recording lasted at 30 fps; the bounds come
    // from clock readings around the calls that start and end it.
    const double shortest = std::chrono::duration<double, std::milli>(innerEnd - innerStart).count();
    const double longest = std::chrono::duration<double, std::milli>(outerEnd - outerStart).count();
    // For example, with an inner span of 2000 ms and an outer span of 2010 ms, the accepted range
    // is 60 to 62 frames.
    EXPECT_GE(frames, SlotsIn(shortest) - 1);
    EXPECT_LE(frames, SlotsIn(longest) + 1);

    for (const DrawRecorder::Frame& f : receiver.frames) {
        EXPECT_EQ(f.kind, DrawEvent::LiveFrame);
        EXPECT_EQ(f.size, cv::Size(640, 480));
    }
    const cv::Vec3b corner = receiver.frames.back().firstPixel;
    // The clip's corner is blue in B, G, R order, so red in the RGB copy.
    EXPECT_LT(corner[0], 90);
    EXPECT_GT(corner[2], 160);
    EXPECT_FALSE(log.LinesWith("GetImage").empty()) << "the clip followed the camera clock";
}
