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

// What a compositing thread knows of its clip's end. Each thread reads only
// the clip frames due at its own camera frames and skips the rest, so the
// frame it read last is seldom the clip's last; after the end every thread
// shows the clip's last frame, or the recording flickers among the last few.
struct ClipEnd {
    int announced = 0;  // frames the file announces; only a hint
    bool met = false;   // a read has found the end
    int lastNumber = 0; // number of the clip's last frame, once met
    cv::Mat seen;       // a frame read, not skipped, at or past the announced end
    int seenNumber = 0;
    bool sought = false; // the last frame was looked up in the file once
};
