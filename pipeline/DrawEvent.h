#pragma once

#include <QEvent>
#include <opencv2/core.hpp>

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

    cv::Mat image;
    int kind;
};
