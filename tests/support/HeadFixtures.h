#pragma once

// Synthetic camera and clip frames for the compositing: a green screen with
// discs for heads, and a clip frame with a gradient, so that every pixel of
// the clip is told apart from its neighbours.

#include <opencv2/imgproc.hpp>

#include <cstdint>

namespace fixtures {

// A lit green screen as a camera sees it (BGR).
const cv::Scalar kScreen(40, 200, 50);
const cv::Vec3b kKeyGreen(0, 255, 0);

struct Head {
    cv::Point centre;
    int radius;
    cv::Scalar colour; // BGR at the centre; the disc brightens to the right
};

// The left head sits in the left half of a 640x480 picture, the right head
// in the right half.
const Head kLeftHead{{160, 220}, 70, {70, 130, 210}};
const Head kRightHead{{470, 240}, 60, {190, 90, 160}};

inline cv::Mat GreenScreen(cv::Size size = {640, 480})
{
    return cv::Mat(size, CV_8UC3, kScreen);
}

// A disc with a little texture, so that a misplaced sample shows.
inline void DrawHead(cv::Mat& camera, const Head& head)
{
    for (int y = head.centre.y - head.radius; y <= head.centre.y + head.radius; ++y)
        for (int x = head.centre.x - head.radius; x <= head.centre.x + head.radius; ++x) {
            int dx = x - head.centre.x, dy = y - head.centre.y;
            if (dx * dx + dy * dy > head.radius * head.radius || x < 0 || y < 0 || x >= camera.cols ||
                y >= camera.rows)
                continue;
            int shade = (dx + head.radius) / 4;
            camera.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(head.colour[0] + shade),
                                                   cv::saturate_cast<uchar>(head.colour[1] + shade),
                                                   cv::saturate_cast<uchar>(head.colour[2] + shade));
        }
}

inline cv::Mat TwoHeads()
{
    cv::Mat camera = GreenScreen();
    DrawHead(camera, kLeftHead);
    DrawHead(camera, kRightHead);
    return camera;
}

// A share of all pixels, background and heads alike, replaced by random
// colours: the keying breaks the background into many small islands, each
// an outline to search, and the heads into ragged shapes. Half of them is
// the costliest share found.
inline cv::Mat NoisyTwoHeads(double share = 0.5, uint32_t seed = 7)
{
    cv::Mat camera = TwoHeads();
    uint32_t state = seed;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; }; // the same on every machine
    const uint32_t threshold = static_cast<uint32_t>(share * 10000);
    for (int y = 0; y < camera.rows; ++y)
        for (int x = 0; x < camera.cols; ++x) {
            if ((next() >> 8) % 10000 >= threshold)
                continue;
            cv::Vec3b& px = camera.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c)
                px[c] = static_cast<uchar>(next() >> 24);
        }
    return camera;
}

// Every pixel differs from its neighbours in at least one channel.
inline cv::Mat GradientClip(cv::Size size = {640, 480})
{
    cv::Mat clip(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            clip.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x), static_cast<uchar>(y),
                                                 static_cast<uchar>((x + 2 * y) / 5));
    return clip;
}

} // namespace fixtures

namespace fixtures {

// FNV-1a over the pixels, row by row: a fingerprint of a composite.
inline uint64_t Fingerprint(const cv::Mat& image)
{
    uint64_t hash = 1469598103934665603ull;
    const size_t rowBytes = image.cols * image.elemSize();
    for (int y = 0; y < image.rows; ++y) {
        const uchar* row = image.ptr(y);
        for (size_t i = 0; i < rowBytes; ++i) {
            hash ^= row[i];
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

} // namespace fixtures
