#pragma once

#include "pipeline/CompositeParams.h"

#include <opencv2/core.hpp>

// A new frame: a copy of the clip frame with the heads blended in; an empty
// Mat (and nothing allocated) when either input is not a non-empty CV_8UC3 frame.
// Never throws.
cv::Mat CompositeHeads(const cv::Mat& clip, const cv::Mat& camera, const CompositeParams& params);
