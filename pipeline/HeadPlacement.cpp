#include "pipeline/HeadPlacement.h"

#include <opencv2/imgproc.hpp>

#include <cstdint>

namespace {

constexpr int kBits = 10;

constexpr double kScale = 1 << kBits;
constexpr int64_t kHalf = 1 << (kBits - 1);

int Inside(int64_t sample, int length)
{
    return sample >= 0 && sample < length ? static_cast<int>(sample) : -1;
}

// The first and one past the last entry that takes a camera pixel.
cv::Range Taken(const std::vector<int>& table)
{
    int first = -1, last = -1;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] >= 0) {
            if (first < 0)
                first = static_cast<int>(i);
            last = static_cast<int>(i);
        }
    return first < 0 ? cv::Range(0, 0) : cv::Range(first, last + 1);
}

} // namespace

HeadPlacement::HeadPlacement(double x, double y, double scale, cv::Size cameraSize, cv::Size clipSize)
    : columns(clipSize.width), rows(clipSize.height)
{
    // The points and the matrix are single precision, as a head's place has
    // always been computed; a double matrix moves the samples.
    const cv::Point2f source[3] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    const cv::Point2f target[3] = {{static_cast<float>(x), static_cast<float>(y)},
                                   {static_cast<float>(x + scale), static_cast<float>(y)},
                                   {static_cast<float>(x), static_cast<float>(y + scale)}};
    cv::Mat single;
    cv::getAffineTransform(source, target).convertTo(single, CV_32F);
    // The points map the axes onto the axes: the shear terms come out as
    // exact zeros, so only these four take part.
    const double m0 = single.at<float>(0, 0), m2 = single.at<float>(0, 2);
    const double m4 = single.at<float>(1, 1), m5 = single.at<float>(1, 2);

    // Inverted as the library warp inverts it; a matrix without an inverse
    // sends every clip pixel to the camera's first pixel.
    double d = m0 * m4;
    d = d != 0 ? 1. / d : 0;
    const double inverse0 = m4 * d, inverse4 = m0 * d;
    const double inverse2 = -inverse0 * m2, inverse5 = -inverse4 * m5;

    // The library's warp rounds a column's share and a row's share apart,
    // then takes their sum in fixed point and truncates it.
    const int64_t rowU = cvRound(inverse2 * kScale) + kHalf;
    for (size_t c = 0; c < columns.size(); ++c)
        columns[c] = Inside((rowU + cvRound(inverse0 * static_cast<double>(c) * kScale)) >> kBits, cameraSize.width);
    for (size_t r = 0; r < rows.size(); ++r)
        rows[r] = Inside((cvRound((inverse4 * static_cast<double>(r) + inverse5) * kScale) + kHalf) >> kBits,
                         cameraSize.height);

    const cv::Range across = Taken(columns), down = Taken(rows);
    reach = across.empty() || down.empty() ? cv::Rect()
                                           : cv::Rect(across.start, down.start, across.size(), down.size());
}
