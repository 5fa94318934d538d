#include "pipeline/HeadCompositor.h"

#include "pipeline/FeatherMask.h"
#include "pipeline/HeadPlacement.h"
#include "pipeline/UsableFrame.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace {

// Blue 0, green 255, red 0: the keyed background. Its red value of 0 keeps
// everything painted with it out of a head's silhouette.
const cv::Vec3b kKeyGreen(0, 255, 0);

// Pixels with a red value up to this count as background (black hair, a
// dark shadow).
constexpr int kSilhouetteThreshold = 10;
constexpr uchar kSilhouette = 250;
// Grey of the outermost feather ring: a faint share of the camera picture
// shows right out to the grown outline.
constexpr int kStartGrey = 10;
// The outline grows by a tenth about its centre so that hair and ears the
// keying nibbled at are not cut off.
constexpr float kOutlineGrowth = 1.1f;

// Work images, kept by each compositing thread from one frame to the next:
// allocating them afresh costs more than all the compositing, as every new
// page of memory faults in.
struct Work {
    cv::Mat keyed;    // camera picture, dilated and keyed
    cv::Mat mask;     // clip-sized: silhouette, then feather mask
    cv::Mat inverse;  // clip-sized: 255 - feather mask inside the blend
    cv::Mat placed;   // blend-sized: the camera picture placed
    cv::Mat mask3, cameraPart, clipPart;
};

Work& ThreadWork()
{
    thread_local Work work;
    return work;
}

// The keying: the seed's own colour defines the background; green may be
// far brighter than it (lighting on a green screen), blue and red only by
// the tolerance, and each may be darker by 40. Every pixel is compared
// with the seed, not with its neighbour.
void Key(const cv::Mat& camera, const CompositeParams& params, cv::Mat& keyed)
{
    camera.copyTo(keyed);
    cv::dilate(keyed, keyed, cv::Mat(), cv::Point(-1, -1), std::max(params.stepCount, 0));
    const cv::Point seed(keyed.cols / 2, 4);
    cv::floodFill(keyed, seed, cv::Scalar(kKeyGreen[0], kKeyGreen[1], kKeyGreen[2]), nullptr, cv::Scalar::all(40),
                  cv::Scalar(params.colorDiff, 250, params.colorDiff, params.colorDiff),
                  4 | cv::FLOODFILL_FIXED_RANGE);
}

// The placed head's silhouette: 250 where the keyed camera pixel it takes
// lies in the head's half and is red enough, 0 elsewhere. The other half
// counts as key green.
void DrawSilhouette(const cv::Mat& keyed, const HeadPlacement& place, int halfBegin, int halfEnd, cv::Mat& mask)
{
    const cv::Rect& reach = place.Reach();
    for (int y = reach.y; y < reach.y + reach.height; ++y) {
        uchar* row = mask.ptr<uchar>(y);
        place.ForEachInRow(y, reach.x, reach.x + reach.width, [&](int x, int u, int v) {
            if (u >= halfBegin && u < halfEnd && keyed.at<cv::Vec3b>(v, u)[2] > kSilhouetteThreshold)
                row[x] = kSilhouette;
        });
    }
}

// The largest outline of non-zero area in the silhouette; of equal areas the
// first found wins. Empty when there is none.
std::vector<cv::Point> LargestOutline(cv::Mat& mask, const cv::Rect& reach)
{
    // The outline search pads the picture instead of ignoring its outermost
    // pixels as it used to; clearing them keeps the outlines of shapes at the
    // frame edge what they were.
    mask.row(0).setTo(0);
    mask.row(mask.rows - 1).setTo(0);
    mask.col(0).setTo(0);
    mask.col(mask.cols - 1).setTo(0);

    // Nothing lies outside the reach, so searching it alone finds the same
    // outlines in the same order.
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(mask(reach), outlines, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE, reach.tl());
    size_t chosen = outlines.size();
    double largest = 0.0;
    for (size_t i = 0; i < outlines.size(); ++i) {
        const double area = std::fabs(cv::contourArea(outlines[i], false));
        if (area > largest) {
            largest = area;
            chosen = i;
        }
    }
    return chosen < outlines.size() ? std::move(outlines[chosen]) : std::vector<cv::Point>();
}

// result = camera * mask / 255 + result * (255 - mask) / 255 per channel,
// each product rounded, inside the blend rectangle only; the part of it
// beyond the frame is dropped.
void Blend(const cv::Mat& camera, const HeadPlacement& place, const cv::Rect& blendRect, Work& work,
           cv::Mat& result)
{
    const cv::Rect region = blendRect & cv::Rect(0, 0, result.cols, result.rows);
    if (region.empty())
        return;
    place.Warp(camera, region, kKeyGreen, work.placed);
    const cv::Mat mask = work.mask(region), inverse = work.inverse(region);
    cv::Mat target = result(region);

    cv::merge(std::vector<cv::Mat>{mask, mask, mask}, work.mask3);
    cv::multiply(work.placed, work.mask3, work.cameraPart, 1.0 / 255);
    cv::merge(std::vector<cv::Mat>{inverse, inverse, inverse}, work.mask3);
    cv::multiply(target, work.mask3, work.clipPart, 1.0 / 255);
    cv::add(work.cameraPart, work.clipPart, target);
}

// One head from the camera columns halfBegin to halfEnd - 1.
void HeadPass(const cv::Mat& camera, int halfBegin, int halfEnd, double x, double y, double scale,
              const CompositeParams& params, Work& work, cv::Mat& result)
{
    const HeadPlacement place(x, y, scale, camera.size(), result.size());
    work.mask.create(result.size(), CV_8UC1);
    work.mask.setTo(0);
    work.inverse.create(result.size(), CV_8UC1);

    DrawSilhouette(work.keyed, place, halfBegin, halfEnd, work.mask);
    std::vector<cv::Point> outline = LargestOutline(work.mask, place.Reach());
    if (outline.empty())
        return;
    work.mask(place.Reach()).setTo(0);

    cv::Point centre(0, 0);
    BoundingCenter(centre, outline);
    ScalePoints(outline, centre, kOutlineGrowth);
    cv::Rect blendRect(0, 0, 0, 0);
    MakeFeatherMask(centre, outline, params.transparentBorder, params.iterationBorder, kStartGrey, work.mask,
                    work.inverse, blendRect);
    if (blendRect.width > 0)
        Blend(camera, place, blendRect, work, result);
}

cv::Mat Composite(const cv::Mat& clip, const cv::Mat& camera, const CompositeParams& params)
{
    Work& work = ThreadWork();
    cv::Mat result = clip.clone();
    Key(camera, params, work.keyed);

    // The middle column belongs to the right half.
    const int middle = camera.cols / 2;
    if (params.useLeft)
        HeadPass(camera, 0, middle, params.leftX, params.leftY, params.leftScale, params, work, result);
    if (params.useRight)
        HeadPass(camera, middle, camera.cols, params.rightX, params.rightY, params.rightScale, params, work,
                 result);
    return result;
}

} // namespace

cv::Mat CompositeHeads(const cv::Mat& clip, const cv::Mat& camera, const CompositeParams& params)
{
    if (!IsUsableFrame(clip) || !IsUsableFrame(camera))
        return cv::Mat();
    try {
        return Composite(clip, camera, params);
    } catch (...) {
        // A failed image operation (a camera picture too small to seed the
        // keying, memory running out) costs this one frame only.
        return cv::Mat();
    }
}
