#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Where a head's camera picture lands in the clip frame: camera pixel (u, v)
// goes to clip pixel (x + scale * u, y + scale * v). Each clip pixel takes
// the nearest camera pixel, found exactly as OpenCV's nearest-neighbour
// affine warp finds it (a single-precision matrix inverted in double, then
// 10-bit fixed point), so a head lands on the very pixels it always has.
// The map scales and moves but never shears, so the camera column a clip
// column takes is the same on every row and the camera row a clip row takes
// the same in every column: two tables say where every clip pixel comes from.
class HeadPlacement {
public:
    HeadPlacement(double x, double y, double scale, cv::Size cameraSize, cv::Size clipSize);

    // The camera column each clip column takes; -1 where it falls outside
    // the camera picture.
    const std::vector<int>& Columns() const { return columns; }
    // The camera row each clip row takes; -1 where it falls outside.
    const std::vector<int>& Rows() const { return rows; }

    // The part of the clip frame that takes camera pixels; empty when none does.
    const cv::Rect& Reach() const { return reach; }

private:
    std::vector<int> columns, rows;
    cv::Rect reach;
};
