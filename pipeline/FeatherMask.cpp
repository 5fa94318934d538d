#include "pipeline/FeatherMask.h"

#include "pipeline/PolygonFill.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>

namespace {

// Float arithmetic and truncation as a head's outline has always been
// scaled; flooring or double precision would move edge pixels.
int ScaleCoordinate(int value, int centre, float factor)
{
    return static_cast<int>(static_cast<float>(centre) + static_cast<float>(value - centre) * factor);
}

// The blur's reach either side of a pixel: 15 columns, 3 rows.
constexpr int kAcross = 7, kDown = 1;
// The library's 8-bit Gaussian blur works in fixed point: these weights
// across (from the middle out, 256 in all), then 1, 2, 1 down, and one
// rounding at the very end. The same integer sums give the same pixels.
constexpr uint16_t kWeights[kAcross + 1] = {40, 36, 30, 20, 12, 6, 3, 1};
constexpr int kTotalShift = 10; // 256 * 4 = 1 << 10

cv::Rect BoundingBox(const std::vector<cv::Point>& points)
{
    int minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (const cv::Point& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return cv::Rect(minX, minY, maxX - minX, maxY - minY);
}

// One row blurred across, 256 times too large: `padded` holds the row's
// n pixels with kAcross more either side.
void BlurAcross(const uint16_t* padded, int n, uint16_t* out)
{
    const uint16_t* middle = padded + kAcross;
    int i = 0;
#if CV_SIMD128
    for (; i + 8 <= n; i += 8) {
        cv::v_uint16x8 sum = cv::v_mul_wrap(cv::v_load(middle + i), cv::v_setall_u16(kWeights[0]));
        for (int d = 1; d <= kAcross; ++d) {
            const cv::v_uint16x8 pair = cv::v_add_wrap(cv::v_load(middle + i - d), cv::v_load(middle + i + d));
            sum = cv::v_add_wrap(sum, cv::v_mul_wrap(pair, cv::v_setall_u16(kWeights[d])));
        }
        cv::v_store(out + i, sum);
    }
#endif
    for (; i < n; ++i) {
        int sum = middle[i] * kWeights[0];
        for (int d = 1; d <= kAcross; ++d)
            sum += (middle[i - d] + middle[i + d]) * kWeights[d];
        out[i] = static_cast<uint16_t>(sum);
    }
}

// The blurred row from three rows blurred across.
void BlurDown(const uint16_t* above, const uint16_t* row, const uint16_t* below, int n, uchar* out)
{
    int i = 0;
#if CV_SIMD128
    for (; i + 8 <= n; i += 8) {
        cv::v_uint32x4 a0, a1, r0, r1, b0, b1;
        cv::v_expand(cv::v_load(above + i), a0, a1);
        cv::v_expand(cv::v_load(row + i), r0, r1);
        cv::v_expand(cv::v_load(below + i), b0, b1);
        const cv::v_uint16x8 rounded =
            cv::v_rshr_pack<kTotalShift>(a0 + r0 + r0 + b0, a1 + r1 + r1 + b1);
        cv::v_pack_store(out + i, rounded);
    }
#endif
    for (; i < n; ++i)
        out[i] = static_cast<uchar>((above[i] + 2 * row[i] + below[i] + (1 << (kTotalShift - 1))) >> kTotalShift);
}

} // namespace

void BoundingCenter(cv::Point& centre, const std::vector<cv::Point>& points)
{
    if (points.empty())
        return;
    const cv::Rect box = BoundingBox(points);
    centre = cv::Point((box.x + box.x + box.width) / 2, (box.y + box.y + box.height) / 2);
}

void ScalePoints(std::vector<cv::Point>& points, const cv::Point& centre, float factor)
{
    for (cv::Point& p : points)
        p = cv::Point(ScaleCoordinate(p.x, centre.x, factor), ScaleCoordinate(p.y, centre.y, factor));
}

void BlurFeather(const cv::Mat& image, const cv::Rect& area, cv::Mat& blurred)
{
    blurred.create(area.size(), CV_8UC1);
    if (area.empty())
        return;
    const int n = area.width;
    auto clampTo = [](int value, int length) { return std::min(std::max(value, 0), length - 1); };
    // The last three rows blurred across, taken in turn.
    std::vector<uint16_t> across(3 * static_cast<size_t>(n));
    std::vector<uint16_t> padded(n + 2 * kAcross);
    // The image's columns the padded row takes; beyond them its edge repeats.
    const int first = area.x - kAcross, from = std::max(first, 0),
              to = std::min(first + n + 2 * kAcross, image.cols);
    auto blurAcross = [&](int r) {
        const uchar* source = image.ptr<uchar>(clampTo(area.y + r, image.rows));
        std::fill(padded.begin(), padded.begin() + (from - first), source[0]);
        std::copy(source + from, source + to, padded.begin() + (from - first));
        std::fill(padded.begin() + (to - first), padded.end(), source[image.cols - 1]);
        BlurAcross(padded.data(), n, across.data() + static_cast<size_t>((r + 3) % 3) * n);
    };
    blurAcross(-kDown);
    blurAcross(0);
    for (int r = 0; r < area.height; ++r) {
        blurAcross(r + kDown);
        auto rowOf = [&](int k) { return across.data() + static_cast<size_t>((k + 3) % 3) * n; };
        BlurDown(rowOf(r - 1), rowOf(r), rowOf(r + 1), n, blurred.ptr<uchar>(r));
    }
}

void MakeFeatherMask(const cv::Point& centre, const std::vector<cv::Point>& points, float border, int steps,
                     int startGrey, cv::Size frame, cv::Mat& canvas, cv::Mat& mask, cv::Rect& rect)
{
    if (points.empty())
        return;
    // No control gives fewer than one step, and fewer would leave the grey
    // ramp without a divisor.
    steps = std::max(steps, 1);

    std::vector<std::vector<cv::Point>> polygons(steps + 1, std::vector<cv::Point>(points.size()));
    cv::Rect drawn;
    for (int i = 0; i <= steps; ++i) {
        const float factor = 1.0f - (static_cast<float>(i) * border) / static_cast<float>(steps);
        for (size_t j = 0; j < points.size(); ++j)
            polygons[i][j] = cv::Point(ScaleCoordinate(points[j].x, centre.x, factor),
                                       ScaleCoordinate(points[j].y, centre.y, factor));
        const cv::Rect box = BoundingBox(polygons[i]);
        drawn |= cv::Rect(box.x, box.y, box.width + 1, box.height + 1);
    }
    // Without the last column and row: the blend has always stopped short of them.
    rect = BoundingBox(points);

    // The polygons are drawn on a canvas over the part of the frame they
    // cover and the blur's reach around it. Where they run past the frame
    // the canvas ends where the frame does, so the library cuts them exactly
    // as on the whole frame; elsewhere it holds them whole, and its edge rows
    // and columns, repeated by the blur, are 0 as the rest of the frame is.
    // A polygon wholly on the canvas needs no cutting: our own fill draws
    // the same pixels at a fraction of the library's cost per edge.
    const cv::Rect whole(cv::Point(0, 0), frame);
    const cv::Rect area = cv::Rect(drawn.x - kAcross, drawn.y - kDown, drawn.width + 2 * kAcross,
                                   drawn.height + 2 * kDown) &
                          whole;
    const cv::Rect blended = rect & whole;
    if (blended.empty()) {
        mask.release();
        return;
    }
    canvas.create(area.size(), CV_8UC1);
    canvas.setTo(0);
    PolygonFill fill;
    for (int i = 0; i <= steps; ++i) {
        const int grey = (255 - startGrey) * i / steps + startGrey;
        if (PolygonFill::Inside(polygons[i], area.tl(), area.size())) {
            fill.Fill(canvas, polygons[i], area.tl(), static_cast<uchar>(grey));
        } else {
            const cv::Point* vertices = polygons[i].data();
            const int count = static_cast<int>(polygons[i].size());
            cv::fillPoly(canvas, &vertices, &count, 1, cv::Scalar::all(grey), cv::LINE_8, 0, -area.tl());
        }
    }
    BlurFeather(canvas, blended - area.tl(), mask);
}
