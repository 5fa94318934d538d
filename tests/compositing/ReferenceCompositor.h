#pragma once

#include "pipeline/CompositeParams.h"

#include <opencv2/core.hpp>

namespace reference {

// The plain whole-frame compositing the optimised one is checked against.
cv::Mat CompositeHeads(const cv::Mat& clip, const cv::Mat& camera, const CompositeParams& params);

} // namespace reference
