#include "pipeline/HeadPlacement.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

HeadPlacement::HeadPlacement(double x, double y, double scale, cv::Size cameraSize, cv::Size clipSize)
    : camera(cameraSize), columnU(clipSize.width), columnV(clipSize.width)
{
    // The points and the matrix are single precision, as a head's place has
    // always been computed; a double matrix moves the samples.
    const cv::Point2f source[3] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    const cv::Point2f target[3] = {{static_cast<float>(x), static_cast<float>(y)},
                                   {static_cast<float>(x + scale), static_cast<float>(y)},
                                   {static_cast<float>(x), static_cast<float>(y + scale)}};
    cv::Mat single;
    cv::getAffineTransform(source, target).convertTo(single, CV_32F);
    double m[6];
    for (int i = 0; i < 6; ++i)
        m[i] = single.at<float>(i / 3, i % 3);

    // Inverted as the library warp inverts it; a matrix without an inverse
    // sends every clip pixel to the camera's first pixel.
    double d = m[0] * m[4] - m[1] * m[3];
    d = d != 0 ? 1. / d : 0;
    inverse[0] = m[4] * d;
    inverse[1] = -m[1] * d;
    inverse[3] = -m[3] * d;
    inverse[4] = m[0] * d;
    inverse[2] = -inverse[0] * m[2] - inverse[1] * m[5];
    inverse[5] = -inverse[3] * m[2] - inverse[4] * m[5];

    const double scaleBits = 1 << kBits;
    for (int c = 0; c < clipSize.width; ++c) {
        columnU[c] = cvRound(inverse[0] * c * scaleBits);
        columnV[c] = cvRound(inverse[3] * c * scaleBits);
    }

    const cv::Rect frame(cv::Point(0, 0), clipSize);
    if (d == 0) {
        reach = frame;
        return;
    }
    // Every clip pixel beyond where the camera picture, one pixel larger all
    // round, lands maps more than half a pixel outside it.
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (double u : {-1.0, static_cast<double>(camera.width)})
        for (double v : {-1.0, static_cast<double>(camera.height)}) {
            double cx = m[0] * u + m[1] * v + m[2], cy = m[3] * u + m[4] * v + m[5];
            left = std::min(left, cx);
            right = std::max(right, cx);
            top = std::min(top, cy);
            bottom = std::max(bottom, cy);
        }
    // Clamped first: a far-off head must not overflow the rectangle.
    auto clampTo = [](double value, int limit) {
        return static_cast<int>(std::clamp(value, -2.0, static_cast<double>(limit) + 2.0));
    };
    const int x0 = clampTo(std::floor(left) - 2, clipSize.width), x1 = clampTo(std::ceil(right) + 3, clipSize.width);
    const int y0 = clampTo(std::floor(top) - 2, clipSize.height), y1 = clampTo(std::ceil(bottom) + 3, clipSize.height);
    reach = cv::Rect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)) & frame;
}

void HeadPlacement::Warp(const cv::Mat& cameraImage, const cv::Rect& area, const cv::Vec3b& outside,
                         cv::Mat& placed) const
{
    placed.create(area.size(), CV_8UC3);
    placed.setTo(cv::Scalar(outside[0], outside[1], outside[2]));
    for (int row = 0; row < area.height; ++row) {
        cv::Vec3b* out = placed.ptr<cv::Vec3b>(row);
        ForEachInRow(area.y + row, area.x, area.x + area.width,
                     [&](int x, int u, int v) { out[x - area.x] = cameraImage.at<cv::Vec3b>(v, u); });
    }
}
