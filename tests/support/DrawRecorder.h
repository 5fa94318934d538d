#pragma once

#include "pipeline/DrawEvent.h"

#include <QObject>
#include <opencv2/core.hpp>

#include <vector>

// Stands in for the window: records every draw event it is sent.
class DrawRecorder : public QObject {
public:
    struct Frame {
        int kind;
        cv::Size size;
        cv::Vec3b firstPixel; // top-left, in the order the frame was posted
    };

    bool event(QEvent* e) override
    {
        if (e->type() != DrawEvent::kType)
            return QObject::event(e);
        const auto* draw = static_cast<DrawEvent*>(e);
        frames.push_back({draw->kind, draw->image.size(), draw->image.at<cv::Vec3b>(0, 0)});
        return true;
    }

    std::vector<int> Kinds() const
    {
        std::vector<int> kinds;
        for (const Frame& f : frames)
            kinds.push_back(f.kind);
        return kinds;
    }

    std::vector<Frame> frames;
};
