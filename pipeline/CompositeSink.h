#pragma once

#include <opencv2/core.hpp>

// Takes finished composites with the camera time they were made from. The
// recording writer is one; tests put recorders in its place.
class CompositeSink {
public:
    virtual ~CompositeSink() = default;
    // The sink takes the image whatever it does with it.
    virtual void AddImage(cv::Mat image, double timeMs) = 0;
};
