#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Centre of the points' bounding box, each axis (smallest + largest) / 2
// truncated toward zero; the centre is left as it was when there are no points.
void BoundingCenter(cv::Point& centre, const std::vector<cv::Point>& points);

// Moves every point to centre + (point - centre) * factor, in single
// precision, truncating toward zero.
void ScalePoints(std::vector<cv::Point>& points, const cv::Point& centre, float factor);

// Draws the feathered mask of one head into `mask` (8-bit, 1 channel, all 0
// where the head is not): steps + 1 nested polygons, the outline itself at
// startGrey shrinking about the centre to (1 - border) of it at 255, then
// blurred 15 by 3. Sets `rect` to the outline's bounding box without its
// last column and row, the part of the frame the head is blended into, and
// writes 255 - mask into `inverse` there. Nothing happens when there are no
// points; `steps` below 1 counts as 1.
void MakeFeatherMask(const cv::Point& centre, const std::vector<cv::Point>& points, float border, int steps,
                     int startGrey, cv::Mat& mask, cv::Mat& inverse, cv::Rect& rect);
