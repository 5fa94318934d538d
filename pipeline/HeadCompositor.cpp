#include "pipeline/HeadCompositor.h"

#include "pipeline/BackgroundKey.h"
#include "pipeline/FeatherMask.h"
#include "pipeline/HeadPlacement.h"
#include "pipeline/UsableFrame.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Blue 0, green 255, red 0: the keyed background, and what a head's
// camera picture shows beyond the camera's edges.
const uchar kKeyGreen[4] = {0, 255, 0, 0}; // and a fourth byte to copy with it

// Grey of the outermost feather ring: a faint share of the camera picture
// shows right out to the grown outline.
constexpr int kStartGrey = 10;
// The outline grows by a tenth about its centre so that hair and ears the
// keying nibbled at are not cut off.
constexpr float kOutlineGrowth = 1.1f;

// Work space, kept by each compositing thread from one frame to the next:
// allocating it afresh costs more than the compositing, as every new page
// of memory faults in.
struct Work {
    BackgroundKey key;
    std::vector<int> halfColumns; // per clip column: the silhouette column it takes
    std::vector<uchar> keyedRow;  // one row of the key's silhouette
    cv::Mat silhouette;           // one head's silhouette over its box
    cv::Mat canvas;               // one head's feather polygons
    cv::Mat mask;                 // one head's blurred feather over its blend region
    std::vector<uchar> placed;    // one row of the camera picture placed, for the blend
    std::vector<uchar> weights;   // one row of the mask, a weight per channel
};

Work& ThreadWork()
{
    thread_local Work work;
    return work;
}

// The placed head's silhouette, 1 inside and 0 outside, over the box of
// the clip frame where the silhouette's pixels in the camera columns
// halfBegin to halfEnd - 1 land, into work.silhouette; the box, empty when
// there are none or they land nowhere. The other half counts as key green.
cv::Rect DrawSilhouette(const BackgroundKey& key, int cameraWidth, const HeadPlacement& place, int halfBegin,
                        int halfEnd, Work& work)
{
    // Outside the silhouette's bounds all is 0: the outlines are found
    // within them alone.
    const cv::Rect bounds = key.SilhouetteBounds(halfBegin, halfEnd);
    if (bounds.empty())
        return cv::Rect();
    const std::vector<int>& columns = place.Columns();
    const std::vector<int>& rows = place.Rows();
    work.halfColumns.resize(columns.size());
    int left = -1, right = -1, top = -1, bottom = -1;
    for (size_t x = 0; x < columns.size(); ++x) {
        const bool inHalf = columns[x] >= halfBegin && columns[x] < halfEnd;
        // The column just past the picture is never part of a silhouette.
        work.halfColumns[x] = inHalf ? columns[x] : cameraWidth;
        if (columns[x] >= bounds.x && columns[x] < bounds.x + bounds.width) {
            left = left < 0 ? static_cast<int>(x) : left;
            right = static_cast<int>(x);
        }
    }
    for (size_t y = 0; y < rows.size(); ++y)
        if (rows[y] >= bounds.y && rows[y] < bounds.y + bounds.height) {
            top = top < 0 ? static_cast<int>(y) : top;
            bottom = static_cast<int>(y);
        }
    if (left < 0 || top < 0)
        return cv::Rect();
    // The outline search has always seen the frame's outermost rows and
    // columns cleared: a shape there has no silhouette.
    const cv::Rect inner(1, 1, static_cast<int>(columns.size()) - 2, static_cast<int>(rows.size()) - 2);
    const cv::Rect box = cv::Rect(left, top, right - left + 1, bottom - top + 1) & inner;
    if (box.empty())
        return box;
    work.silhouette.create(box.size(), CV_8UC1);
    // One camera row at a time, this half and a column of 0 past the picture.
    work.keyedRow.resize(cameraWidth + 1);
    work.keyedRow[cameraWidth] = 0;
    const int* take = work.halfColumns.data() + box.x;
    for (int r = 0; r < box.height; ++r) {
        uchar* out = work.silhouette.ptr<uchar>(r);
        const int v = rows[box.y + r];
        if (v < 0) {
            std::fill(out, out + box.width, 0);
            continue;
        }
        key.SilhouetteRow(v, halfBegin, halfEnd, work.keyedRow.data());
        for (int i = 0; i < box.width; ++i)
            out[i] = work.keyedRow[take[i]];
    }
    return box;
}

// The largest outline of non-zero area in the silhouette placed at
// `origin`; of equal areas the first found wins. Empty when there is none.
std::vector<cv::Point> LargestOutline(const cv::Mat& silhouette, cv::Point origin)
{
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(silhouette, outlines, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE, origin);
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

// a * weight / 255 rounded to the nearest, as the library multiplies with
// a scale of 1/255; a tie never occurs.
inline int Share(int a, int weight)
{
    return (a * weight + 127) / 255;
}

// clip = camera * weight / 255 + clip * (255 - weight) / 255, byte by byte,
// each product rounded and the sum saturated.
void BlendBytes(const uchar* camera, const uchar* weights, uchar* clip, int n)
{
    int i = 0;
#if CV_SIMD128
    // (t * 0x8081) >> 23 is t / 255 for every 16-bit t.
    const cv::v_uint16x8 full = cv::v_setall_u16(255), half = cv::v_setall_u16(127),
                         byInverse = cv::v_setall_u16(0x8081);
    auto share = [&](const cv::v_uint16x8& a, const cv::v_uint16x8& weight) {
        return cv::v_shr<7>(cv::v_mul_hi(cv::v_add_wrap(cv::v_mul_wrap(a, weight), half), byInverse));
    };
    for (; i + 16 <= n; i += 16) {
        cv::v_uint16x8 camera0, camera1, weight0, weight1, clip0, clip1;
        cv::v_expand(cv::v_load(camera + i), camera0, camera1);
        cv::v_expand(cv::v_load(weights + i), weight0, weight1);
        cv::v_expand(cv::v_load(clip + i), clip0, clip1);
        const cv::v_uint16x8 sum0 = cv::v_add_wrap(share(camera0, weight0), share(clip0, full - weight0));
        const cv::v_uint16x8 sum1 = cv::v_add_wrap(share(camera1, weight1), share(clip1, full - weight1));
        cv::v_store(clip + i, cv::v_pack(sum0, sum1));
    }
#endif
    for (; i < n; ++i)
        clip[i] = static_cast<uchar>(std::min(255, Share(camera[i], weights[i]) + Share(clip[i], 255 - weights[i])));
}

// result = camera * mask / 255 + result * (255 - mask) / 255 per channel,
// each product rounded, over `region` of the result, which `mask` covers.
void Blend(const cv::Mat& camera, const HeadPlacement& place, const cv::Rect& region, const cv::Mat& mask,
           Work& work, cv::Mat& result)
{
    const int* columns = place.Columns().data() + region.x;
    const size_t bytes = 3 * static_cast<size_t>(region.width);
    // Pixels are copied four bytes at a time, each over the next one's
    // first byte: one byte more than the row.
    work.placed.resize(bytes + 1);
    work.weights.resize(bytes + 1);
    for (int r = 0; r < region.height; ++r) {
        const int v = place.Rows()[region.y + r];
        const uchar* cameraRow = v >= 0 ? camera.ptr<uchar>(v) : nullptr;
        const uchar* weights = mask.ptr<uchar>(r);
        // Where the mask is 0 the clip stays as it is.
        int first = 0, last = region.width;
        while (first < last && weights[first] == 0)
            ++first;
        while (last > first && weights[last - 1] == 0)
            --last;
        uchar* placed = work.placed.data();
        uchar* weight = work.weights.data();
        for (int i = first; i < last; ++i, placed += 3, weight += 3) {
            const uchar* in = cameraRow && columns[i] >= 0 ? cameraRow + 3 * columns[i] : kKeyGreen;
            // The picture's very last pixel has no fourth byte after it.
            if (in == kKeyGreen || in + 4 <= camera.dataend)
                std::memcpy(placed, in, 4);
            else
                std::memcpy(placed, in, 3);
            const uchar each[4] = {weights[i], weights[i], weights[i], weights[i]};
            std::memcpy(weight, each, 4);
        }
        BlendBytes(work.placed.data(), work.weights.data(), result.ptr<uchar>(region.y + r) + 3 * (region.x + first),
                   3 * (last - first));
    }
}

// One head from the camera columns halfBegin to halfEnd - 1.
void HeadPass(const cv::Mat& camera, int halfBegin, int halfEnd, double x, double y, double scale,
              const CompositeParams& params, Work& work, cv::Mat& result)
{
    const HeadPlacement place(x, y, scale, camera.size(), result.size());
    const cv::Rect box = DrawSilhouette(work.key, camera.cols, place, halfBegin, halfEnd, work);
    if (box.empty())
        return;
    std::vector<cv::Point> outline = LargestOutline(work.silhouette, box.tl());
    if (outline.empty())
        return;

    cv::Point centre(0, 0);
    BoundingCenter(centre, outline);
    ScalePoints(outline, centre, kOutlineGrowth);
    cv::Rect blendRect(0, 0, 0, 0);
    MakeFeatherMask(centre, outline, params.transparentBorder, params.iterationBorder, kStartGrey, result.size(),
                    work.canvas, work.mask, blendRect);
    // The part of the blend rectangle beyond the frame is dropped.
    const cv::Rect region = blendRect & cv::Rect(0, 0, result.cols, result.rows);
    if (!region.empty())
        Blend(camera, place, region, work.mask, work, result);
}

cv::Mat Composite(const cv::Mat& clip, const cv::Mat& camera, const CompositeParams& params)
{
    Work& work = ThreadWork();
    // A picture that cannot be keyed costs this frame.
    if (!work.key.Key(camera, params.colorDiff, params.stepCount))
        return cv::Mat();
    cv::Mat result = clip.clone();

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
        // A failed image operation or allocation (memory running out)
        // costs this one frame only.
        return cv::Mat();
    }
}
