#pragma once

#include "pipeline/CameraClock.h"

#include <opencv2/core.hpp>

// A camera frame queued by a compositing thread: its own copy, with the
// camera time it was taken at.
struct InputFrame {
    cv::Mat image;
    double timeMs = 0.0;
    FrameStamp stamp;
};

// One clip frame. Several queue entries may stand for the same record (the
// clip did not advance between two camera frames); refCount counts them.
struct VideoFrame {
    cv::Mat image;
    int refCount = 0;
    int frameNumber = 0; // counted from 1 for the first frame after a load
};
