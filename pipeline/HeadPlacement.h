#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

// Where a head's camera picture lands in the clip frame: camera pixel (u, v)
// goes to clip pixel (x + scale * u, y + scale * v). Each clip pixel takes
// the nearest camera pixel, found exactly as OpenCV's nearest-neighbour
// affine warp finds it (a single-precision matrix inverted in double, then
// 10-bit fixed point), so a head lands on the very pixels it always has.
// Unlike the library warp it works on any part of the clip frame alone,
// which lets a composite touch only the pixels a head can reach.
class HeadPlacement {
public:
    HeadPlacement(double x, double y, double scale, cv::Size cameraSize, cv::Size clipSize);

    // The part of the clip frame outside which no pixel takes a camera pixel.
    const cv::Rect& Reach() const { return reach; }

    // Calls visit(clipX, cameraX, cameraY) for each pixel of clip row `clipY`
    // from column `first` to `last` - 1 that takes a camera pixel.
    template <typename Visit>
    void ForEachInRow(int clipY, int first, int last, Visit&& visit) const;

    // The camera picture over `area` of the clip frame, `outside` where no
    // camera pixel reaches; `placed` gets the area's size.
    void Warp(const cv::Mat& camera, const cv::Rect& area, const cv::Vec3b& outside, cv::Mat& placed) const;

private:
    static constexpr int kBits = 10;

    cv::Size camera;
    double inverse[6]; // clip to camera
    // The library rounds the column's and the row's share separately.
    std::vector<int> columnU, columnV;
    cv::Rect reach;
};

template <typename Visit>
void HeadPlacement::ForEachInRow(int clipY, int first, int last, Visit&& visit) const
{
    const double scale = 1 << kBits;
    const int64_t half = 1 << (kBits - 1);
    const int64_t rowU = cvRound((inverse[1] * clipY + inverse[2]) * scale) + half;
    const int64_t rowV = cvRound((inverse[4] * clipY + inverse[5]) * scale) + half;
    for (int x = first; x < last; ++x) {
        const int64_t u = (rowU + columnU[x]) >> kBits;
        const int64_t v = (rowV + columnV[x]) >> kBits;
        if (u >= 0 && v >= 0 && u < camera.width && v < camera.height)
            visit(x, static_cast<int>(u), static_cast<int>(v));
    }
}
