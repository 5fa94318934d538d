#include "pipeline/DrawEvent.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

class Receiver : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() != DrawEvent::kType)
            return QObject::event(e);
        auto* draw = static_cast<DrawEvent*>(e);
        kinds.push_back(draw->kind);
        firstBytes.push_back(draw->image.at<cv::Vec3b>(0, 0)[0]);
        return true;
    }
    std::vector<int> kinds;
    std::vector<int> firstBytes;
};

cv::Mat Frame(uchar value)
{
    return cv::Mat(4, 4, CV_8UC3, cv::Scalar(value, 0, 0));
}

} // namespace

TEST(DrawGateTest, OneFrameInFlightUntilTheReceiverTakesIt)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    Receiver receiver;
    DrawGate live;
    DrawGate preview;

    EXPECT_TRUE(live.Post(&receiver, Frame(1), DrawEvent::LiveFrame));
    EXPECT_FALSE(live.Post(&receiver, Frame(2), DrawEvent::LiveFrame)); // window busy: skipped
    EXPECT_TRUE(preview.Post(&receiver, Frame(3), DrawEvent::PreviewFrame)); // other gate, own slot
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.kinds, (std::vector<int>{0, 1}));
    EXPECT_EQ(receiver.firstBytes, (std::vector<int>{1, 3}));

    EXPECT_TRUE(live.Post(&receiver, Frame(4), DrawEvent::LiveFrame)); // taken: the next goes
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.firstBytes.back(), 4);
}

TEST(DrawGateTest, AFrameDroppedWithItsReceiverFreesTheGate)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    DrawGate gate;
    {
        Receiver doomed;
        EXPECT_TRUE(gate.Post(&doomed, Frame(1), DrawEvent::LiveFrame));
    } // pending events of a deleted receiver are discarded
    Receiver receiver;
    EXPECT_TRUE(gate.Post(&receiver, Frame(2), DrawEvent::LiveFrame));
    EXPECT_FALSE(gate.Post(nullptr, Frame(3), DrawEvent::LiveFrame));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.firstBytes, std::vector<int>{2});
}
