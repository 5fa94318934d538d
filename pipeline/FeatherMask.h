#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Centre of the points' bounding box, each axis (smallest + largest) / 2
// truncated toward zero; the centre is left as it was when there are no points.
void BoundingCenter(cv::Point& centre, const std::vector<cv::Point>& points);

// Moves every point to centre + (point - centre) * factor, in single
// precision, truncating toward zero.
void ScalePoints(std::vector<cv::Point>& points, const cv::Point& centre, float factor);

// The feathered mask of one head in a frame of `frame` size: steps + 1
// nested polygons, the outline itself at startGrey shrinking about the
// centre to (1 - border) of it at 255, drawn over 0 and blurred 15 by 3.
// Sets `rect` to the outline's bounding box without its last column and
// row, and `mask` to the blurred mask over the part of `rect` inside the
// frame: the part of the frame the head is blended into. `canvas` is work
// space the caller keeps from one call to the next. Nothing happens when
// there are no points; `steps` below 1 counts as 1.
void MakeFeatherMask(const cv::Point& centre, const std::vector<cv::Point>& points, float border, int steps,
                     int startGrey, cv::Size frame, cv::Mat& canvas, cv::Mat& mask, cv::Rect& rect);

// `area` of the 8-bit `image` blurred as the library's Gaussian blur of 15
// columns by 3 rows with replicated edges blurs it, into `blurred`.
void BlurFeather(const cv::Mat& image, const cv::Rect& area, cv::Mat& blurred);
