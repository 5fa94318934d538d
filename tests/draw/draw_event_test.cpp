/*
 * Tests DrawGate, which hands one frame at a time to a receiver as a posted Qt event. Post returns
 * false while that gate's earlier frame is still waiting, and each gate tracks only its own frame.
 * Each test makes its own QCoreApplication so that sendPostedEvents can deliver the events, and a
 * DrawRecorder records what arrives.
 */
#include "pipeline/DrawEvent.h"
#include "support/DrawRecorder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

std::vector<int> FirstBytes(const DrawRecorder& recorder)
{
    std::vector<int> bytes;
    for (const DrawRecorder::Frame& f : recorder.frames)
        bytes.push_back(f.firstPixel[0]);
    return bytes;
}

cv::Mat Frame(uchar value)
{
    return cv::Mat(4, 4, CV_8UC3, cv::Scalar(value, 0, 0));
}

} // namespace

TEST(DrawGateTest, OneFrameInFlightUntilTheReceiverTakesIt)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    DrawRecorder receiver;
    DrawGate live;
    DrawGate preview;

    EXPECT_TRUE(live.Post(&receiver, Frame(1), DrawEvent::LiveFrame));
    EXPECT_FALSE(live.Post(&receiver, Frame(2), DrawEvent::LiveFrame)); // window busy: skipped
    EXPECT_TRUE(preview.Post(&receiver, Frame(3), DrawEvent::PreviewFrame)); // other gate, own slot
    QCoreApplication::sendPostedEvents();
    // The skipped frame 2 never arrives; the live frame comes first, then the preview one, in the
    // order they were posted.
    EXPECT_EQ(receiver.Kinds(), (std::vector<int>{0, 1}));
    EXPECT_EQ(FirstBytes(receiver), (std::vector<int>{1, 3}));

    EXPECT_TRUE(live.Post(&receiver, Frame(4), DrawEvent::LiveFrame)); // taken: the next goes
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(FirstBytes(receiver).back(), 4);
}

TEST(DrawGateTest, AFrameDroppedWithItsReceiverFreesTheGate)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    DrawGate gate;
    {
        DrawRecorder doomed;
        EXPECT_TRUE(gate.Post(&doomed, Frame(1), DrawEvent::LiveFrame));
    } // pending events of a deleted receiver are discarded
    DrawRecorder receiver;
    // This post succeeds, so the discarded event has freed the gate; a null receiver is refused.
    EXPECT_TRUE(gate.Post(&receiver, Frame(2), DrawEvent::LiveFrame));
    EXPECT_FALSE(gate.Post(nullptr, Frame(3), DrawEvent::LiveFrame));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(FirstBytes(receiver), std::vector<int>{2});
}
