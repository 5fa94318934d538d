#pragma once

// A stream of distinct frame pairs as the live pipeline deals them: camera
// pictures of two visitors who sway and nod before a green screen that is
// never quite even, and clip frames of a test pattern that moves. Pair i is
// the same on every machine and every call.

#include "support/HeadFixtures.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>

namespace fixtures {

namespace stream {

// Sensor noise of a few levels; frames take shifted windows of one field so
// that no two are alike and making many stays cheap.
inline const cv::Mat& NoiseField()
{
    static const cv::Mat field = [] {
        cv::Mat noise(480 + 64, 640 + 64, CV_8UC3);
        uint32_t state = 11;
        for (int y = 0; y < noise.rows; ++y) {
            uchar* row = noise.ptr<uchar>(y);
            for (int i = 0; i < noise.cols * 3; ++i) {
                state = state * 1664525u + 1013904223u;
                row[i] = static_cast<uchar>((state >> 24) % 7);
            }
        }
        return noise;
    }();
    return field;
}

// A visitor: shoulders rising from the bottom edge, a textured face and
// dark hair (red at most 10, which the keying counts as background).
inline void DrawVisitor(cv::Mat& camera, const Head& head)
{
    const cv::Point neck(head.centre.x, head.centre.y + head.radius);
    cv::ellipse(camera, cv::Point(neck.x, camera.rows), cv::Size(head.radius * 2, camera.rows - neck.y + 20), 0, 180,
                360, cv::Scalar(head.colour[0] * 0.5, head.colour[1] * 0.4, head.colour[2] * 0.6), cv::FILLED);
    DrawHead(camera, head);
    cv::ellipse(camera, cv::Point(head.centre.x, head.centre.y - head.radius / 3),
                cv::Size(head.radius, head.radius * 2 / 3), 0, 180, 360, cv::Scalar(30, 22, 8), cv::FILLED);
}

} // namespace stream

// Camera picture i: 640x480, the left visitor in the left half and the
// right one in the right half, both moving from frame to frame.
inline cv::Mat StreamCamera(int i)
{
    const cv::Mat& noise = stream::NoiseField();
    cv::Mat camera = GreenScreen();
    camera += noise(cv::Rect((i * 7) % 64, (i * 13) % 64, camera.cols, camera.rows));
    const double t = i;
    const Head left{{160 + static_cast<int>(40 * std::sin(t / 15)), 200 + static_cast<int>(25 * std::cos(t / 11))},
                    70 + static_cast<int>(6 * std::sin(t / 23)), kLeftHead.colour};
    const Head right{{470 + static_cast<int>(35 * std::cos(t / 13)), 230 + static_cast<int>(20 * std::sin(t / 9))},
                     60 + static_cast<int>(5 * std::cos(t / 19)), kRightHead.colour};
    stream::DrawVisitor(camera, left);
    stream::DrawVisitor(camera, right);
    return camera;
}

// Clip frame i: a gradient test pattern sliding by a few pixels a frame.
inline cv::Mat StreamClip(int i, cv::Size size = {640, 480})
{
    cv::Mat clip(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y) {
        cv::Vec3b* row = clip.ptr<cv::Vec3b>(y);
        for (int x = 0; x < size.width; ++x)
            row[x] = cv::Vec3b(static_cast<uchar>(x + 3 * i), static_cast<uchar>(y + 2 * i),
                               static_cast<uchar>((x + 2 * y + 5 * i) / 5));
    }
    return clip;
}

} // namespace fixtures
