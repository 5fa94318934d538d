// The compositing written plainly, step after step over whole frames, as
// it was first built. The optimised compositing must match it pixel for
// pixel; the tests compare the two over many placements.

#include "ReferenceCompositor.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace reference {

namespace {

// Float arithmetic and truncation as the placement of a head has always
// been computed; flooring or double precision would move edge pixels.
int ScaleCoordinate(int value, int centre, float factor)
{
    return static_cast<int>(static_cast<float>(centre) + static_cast<float>(value - centre) * factor);
}

void BoundingCenter(cv::Point& centre, const std::vector<cv::Point>& points)
{
    if (points.empty())
        return;
    int minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (const cv::Point& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    centre = cv::Point((minX + maxX) / 2, (minY + maxY) / 2);
}

void ScalePoints(std::vector<cv::Point>& points, const cv::Point& centre, float factor)
{
    for (cv::Point& p : points)
        p = cv::Point(ScaleCoordinate(p.x, centre.x, factor), ScaleCoordinate(p.y, centre.y, factor));
}

void MakeFeatherMask(const cv::Point& centre, const std::vector<cv::Point>& points, float border, int steps,
                     int startGrey, cv::Mat& mask, cv::Mat& inverse, cv::Rect& rect)
{
    if (points.empty())
        return;
    // No control gives fewer than one step, and none would leave the grey
    // ramp without a divisor.
    steps = std::max(steps, 1);

    int minX = 100000, minY = 100000, maxX = -1, maxY = -1;
    for (const cv::Point& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }

    std::vector<cv::Point> polygon(points.size());
    for (int i = 0; i <= steps; ++i) {
        float factor = 1.0f - (static_cast<float>(i) * border) / static_cast<float>(steps);
        for (size_t j = 0; j < points.size(); ++j)
            polygon[j] = cv::Point(ScaleCoordinate(points[j].x, centre.x, factor),
                                   ScaleCoordinate(points[j].y, centre.y, factor));
        int grey = (255 - startGrey) * i / steps + startGrey;
        const cv::Point* vertices = polygon.data();
        int count = static_cast<int>(polygon.size());
        cv::fillPoly(mask, &vertices, &count, 1, cv::Scalar::all(grey), cv::LINE_8, 0);
    }
    // Without the last column and row: the blend has always stopped short of them.
    rect = cv::Rect(minX, minY, maxX - minX, maxY - minY);

    cv::GaussianBlur(mask, mask, cv::Size(15, 3), 0, 0, cv::BORDER_REPLICATE);
    cv::bitwise_not(mask, inverse);
}

// Blue 0, green 255, red 0: the keyed background. Its red value of 0 keeps
// everything painted with it out of a head's silhouette.
const cv::Scalar kKeyGreen(0, 255, 0);

// Pixels with a red value up to this count as background.
constexpr double kSilhouetteThreshold = 10;
// Grey of the outermost feather ring: a faint share of the camera picture
// shows right out to the enlarged outline.
constexpr int kStartGrey = 10;
// The outline grows by a tenth about its centre so that hair and ears the
// keying nibbled at are not cut off.
constexpr float kOutlineGrowth = 1.1f;

bool IsFrame(const cv::Mat& image)
{
    return !image.empty() && image.type() == CV_8UC3;
}

// Work images shared by the two head passes of one composite.
struct Work {
    cv::Mat warpedKey;
    cv::Mat warpedCamera;
    cv::Mat redPlane;
    cv::Mat maskImage;
};

// Maps camera pixel (u, v) to clip pixel (x + scale * u, y + scale * v). The
// points and the matrix are single precision, as the placement has always
// been computed; a double matrix moves the nearest-neighbour samples.
cv::Mat PlacementMatrix(double x, double y, double scale)
{
    const cv::Point2f source[3] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    const cv::Point2f target[3] = {{static_cast<float>(x), static_cast<float>(y)},
                                   {static_cast<float>(x + scale), static_cast<float>(y)},
                                   {static_cast<float>(x), static_cast<float>(y + scale)}};
    cv::Mat matrix;
    cv::getAffineTransform(source, target).convertTo(matrix, CV_32F);
    return matrix;
}

void Place(const cv::Mat& source, cv::Mat& target, const cv::Mat& matrix, cv::Size size)
{
    cv::warpAffine(source, target, matrix, size, cv::INTER_NEAREST, cv::BORDER_CONSTANT, kKeyGreen);
}

// The largest outline of non-zero area; of equal areas the first found wins.
// Empty when there is none.
std::vector<cv::Point> LargestOutline(cv::Mat& silhouette)
{
    // The outline search pads the image instead of ignoring its outermost
    // pixels; clearing them keeps the outlines of shapes at the edge the same.
    silhouette.row(0).setTo(0);
    silhouette.row(silhouette.rows - 1).setTo(0);
    silhouette.col(0).setTo(0);
    silhouette.col(silhouette.cols - 1).setTo(0);

    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(silhouette, outlines, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    size_t chosen = outlines.size();
    double largest = 0.0;
    for (size_t i = 0; i < outlines.size(); ++i) {
        double area = std::fabs(cv::contourArea(outlines[i], false));
        if (area > largest) {
            largest = area;
            chosen = i;
        }
    }
    return chosen < outlines.size() ? std::move(outlines[chosen]) : std::vector<cv::Point>();
}

// result = camera * mask / 255 + result * (255 - mask) / 255 per channel,
// inside the blend rectangle only; the part of it beyond the frame is dropped.
void Blend(Work& work, const cv::Rect& blendRect, cv::Mat& result)
{
    const cv::Rect region = blendRect & cv::Rect(0, 0, result.cols, result.rows);
    if (region.empty())
        return;
    cv::Mat camera = work.warpedCamera(region);
    cv::Mat mask3 = work.warpedKey(region);
    cv::Mat target = result(region);

    cv::Mat cameraPart, clipPart;
    cv::multiply(camera, mask3, cameraPart, 1.0 / 255);
    cv::Mat inverse = work.redPlane(region);
    cv::merge(std::vector<cv::Mat>{inverse, inverse, inverse}, mask3);
    cv::multiply(target, mask3, clipPart, 1.0 / 255);
    cv::add(cameraPart, clipPart, target);
}

// One head: `keyed` is the keyed camera picture; `otherHalf`, the half the
// other head comes from, is painted green before the picture is placed.
void HeadPass(cv::Mat& keyed, const cv::Rect& otherHalf, double x, double y, double scale, const cv::Mat& camera,
              const CompositeParams& params, Work& work, cv::Mat& result)
{
    keyed(otherHalf & cv::Rect(0, 0, keyed.cols, keyed.rows)).setTo(kKeyGreen);

    const cv::Mat matrix = PlacementMatrix(x, y, scale);
    Place(keyed, work.warpedKey, matrix, result.size());
    cv::extractChannel(work.warpedKey, work.redPlane, 2);
    Place(camera, work.warpedCamera, matrix, result.size());

    cv::threshold(work.redPlane, work.maskImage, kSilhouetteThreshold, 250, cv::THRESH_BINARY);
    std::vector<cv::Point> outline = LargestOutline(work.maskImage);
    work.maskImage.setTo(0);

    cv::Rect blendRect(0, 0, 0, 0);
    if (!outline.empty()) {
        cv::Point centre(0, 0);
        BoundingCenter(centre, outline);
        ScalePoints(outline, centre, kOutlineGrowth);
        MakeFeatherMask(centre, outline, params.transparentBorder, params.iterationBorder, kStartGrey,
                        work.maskImage, work.redPlane, blendRect);
    }
    cv::merge(std::vector<cv::Mat>{work.maskImage, work.maskImage, work.maskImage}, work.warpedKey);
    if (blendRect.width > 0)
        Blend(work, blendRect, result);
}

cv::Mat Composite(const cv::Mat& clip, const cv::Mat& camera, const CompositeParams& params)
{
    cv::Mat result = clip.clone();
    cv::Mat keyedImage = camera.clone();

    cv::dilate(keyedImage, keyedImage, cv::Mat(), cv::Point(-1, -1), std::max(params.stepCount, 0));
    // The seed's own colour defines the background; green may be far
    // brighter than it (lighting on a green screen), blue and red only by
    // the tolerance. Every pixel is compared with the seed, not its neighbour.
    const cv::Point seed(keyedImage.cols / 2, 4);
    cv::floodFill(keyedImage, seed, kKeyGreen, nullptr, cv::Scalar::all(40),
                  cv::Scalar(params.colorDiff, 250, params.colorDiff, params.colorDiff),
                  4 | cv::FLOODFILL_FIXED_RANGE);
    cv::Mat keyedCopy = keyedImage.clone();

    // The middle column belongs to the right half.
    const int middle = camera.cols / 2;
    Work work;
    if (params.useLeft)
        HeadPass(keyedImage, cv::Rect(middle, 0, camera.cols, camera.rows), params.leftX, params.leftY, params.leftScale,
                 camera, params, work, result);
    if (params.useRight)
        HeadPass(keyedCopy, cv::Rect(0, 0, middle, camera.rows), params.rightX, params.rightY,
                 params.rightScale, camera, params, work, result);
    return result;
}

} // namespace

cv::Mat CompositeHeads(const cv::Mat& clip, const cv::Mat& camera, const CompositeParams& params)
{
    if (!IsFrame(clip) || !IsFrame(camera))
        return cv::Mat();
    try {
        return Composite(clip, camera, params);
    } catch (...) {
        return cv::Mat();
    }
}

} // namespace reference
