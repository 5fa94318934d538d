#include "pipeline/HeadCompositor.h"

cv::Mat CompositeHeads(const cv::Mat& clip, const cv::Mat& camera, const CompositeParams&)
{
    if (clip.empty() || clip.type() != CV_8UC3 || camera.empty() || camera.type() != CV_8UC3)
        return cv::Mat();
    try {
        return clip.clone();
    } catch (...) {
        return cv::Mat();
    }
}
