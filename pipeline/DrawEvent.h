#pragma once

#include <QEvent>
#include <opencv2/core.hpp>

#include <atomic>
#include <memory>

class QObject;

// Carries a frame from a worker thread to the window's thread. The frame is
// 8-bit, 3-channel; the receiver takes it out of the event.
class DrawEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1); // 1001

    enum Kind {
        LiveFrame = 0,   // composite from the recording writer
        PreviewFrame = 1 // frame of the finished video
    };

    DrawEvent(cv::Mat frame, int frameKind) : QEvent(kType), image(std::move(frame)), kind(frameKind) {}
    ~DrawEvent() override;

    cv::Mat image;
    int kind;

private:
    friend class DrawGate;
    std::shared_ptr<std::atomic<bool>> inFlight;
};

// Lets one frame of a poster be on its way to the window at a time. While
// the window's thread is busy (a join, the stop pauses) a poster would
// otherwise queue a full frame every period; with the gate it skips frames
// until the window has taken the one in flight.
class DrawGate {
public:
    // Posts the frame unless the previous one has not been taken yet;
    // true when it was posted.
    bool Post(QObject* receiver, cv::Mat frame, int kind);

private:
    std::shared_ptr<std::atomic<bool>> inFlight = std::make_shared<std::atomic<bool>>(false);
};
