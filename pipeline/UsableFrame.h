#pragma once

#include <opencv2/core.hpp>

// A frame the pipeline and the views can work with: 8-bit, 3 channels, not
// empty. Anything else (a failed read, a grey or 16-bit picture) is skipped.
inline bool IsUsableFrame(const cv::Mat& frame)
{
    return !frame.empty() && frame.type() == CV_8UC3;
}
