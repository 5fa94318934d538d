#include "LivePipeline.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <thread>

using namespace testing_support;

namespace {

void SleepFor(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// A camera read that stalls and a composite that takes long are both still
// under way when the stage after them is asked to stop. Stopping must wait
// for them, or they hand their frame to a stage that has deleted itself
// (which the sanitizer builds of this test report).
TEST(StopStagesTest, StoppingWaitsForEachStageBeforeTheNext)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    LogCapture log;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string recording = dir.filePath("capture.avi").toStdString();

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        SyntheticSource::Options camera;
        camera.size = cv::Size(640, 480);
        camera.readDelayMs = 60;
        SyntheticSource::Options clip;
        clip.size = cv::Size(640, 480);
        QObject receiver;
        LivePipeline pipeline(&receiver, recording, 3, OpenerOf(camera), [&](OutputThread* out) {
            return new MarkingJob(out, OpenerOf(clip), [] { SleepFor(120); });
        });
        pipeline.Load("clip.avi");
        pipeline.SetRecord(true);
        SleepFor(300 + 40 * round);

        std::vector<int> pauses;
        pipeline.Stop(1000, [&](int ms) {
            pauses.push_back(ms);
            SleepFor(5); // far shorter than the stalls: only waiting keeps the order
        });
        EXPECT_EQ(pauses, (std::vector<int>{1000, 1000}));
        EXPECT_TRUE(pipeline.AllEnded());
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_FALSE(log.LinesWith("AddImage").empty());
}

TEST(StopStagesTest, NullStagesAreSkipped)
{
    std::vector<int> pauses;
    StopStagesInOrder({{nullptr}, {}, {nullptr}}, 1000, [&](int ms) { pauses.push_back(ms); });
    EXPECT_EQ(pauses, (std::vector<int>{1000, 1000}));
}
