#include "pipeline/FeatherMask.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// Float arithmetic and truncation as a head's outline has always been
// scaled; flooring or double precision would move edge pixels.
int ScaleCoordinate(int value, int centre, float factor)
{
    return static_cast<int>(static_cast<float>(centre) + static_cast<float>(value - centre) * factor);
}

// The blur kernel: 15 columns by 3 rows.
const cv::Size kBlur(15, 3);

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

void MakeFeatherMask(const cv::Point& centre, const std::vector<cv::Point>& points, float border, int steps,
                     int startGrey, cv::Mat& mask, cv::Mat& inverse, cv::Rect& rect)
{
    if (points.empty())
        return;
    // No control gives fewer than one step, and fewer would leave the grey
    // ramp without a divisor.
    steps = std::max(steps, 1);

    std::vector<cv::Point> polygon(points.size());
    cv::Rect drawn;
    for (int i = 0; i <= steps; ++i) {
        const float factor = 1.0f - (static_cast<float>(i) * border) / static_cast<float>(steps);
        for (size_t j = 0; j < points.size(); ++j)
            polygon[j] = cv::Point(ScaleCoordinate(points[j].x, centre.x, factor),
                                   ScaleCoordinate(points[j].y, centre.y, factor));
        const int grey = (255 - startGrey) * i / steps + startGrey;
        const cv::Point* vertices = polygon.data();
        const int count = static_cast<int>(polygon.size());
        cv::fillPoly(mask, &vertices, &count, 1, cv::Scalar::all(grey), cv::LINE_8, 0);
        const cv::Rect box = BoundingBox(polygon);
        drawn |= cv::Rect(box.x, box.y, box.width + 1, box.height + 1);
    }
    // Without the last column and row: the blend has always stopped short of them.
    rect = BoundingBox(points);

    // Blurring the whole frame would give 0 wherever the kernel meets no
    // polygon, so only the polygons and the kernel's reach around them are
    // blurred. That part is blurred on its own, its edge repeated: around
    // the polygons the repeated edge is 0 as the real neighbours are, and at
    // the frame's edge it is the frame's edge. (A blur of a view that looks
    // at its neighbours takes another, rounding, code path in the library.)
    const cv::Rect frame(0, 0, mask.cols, mask.rows);
    const cv::Rect blurred =
        cv::Rect(drawn.x - kBlur.width / 2, drawn.y - kBlur.height / 2, drawn.width + kBlur.width - 1,
                 drawn.height + kBlur.height - 1) &
        frame;
    if (!blurred.empty()) {
        cv::Mat smooth;
        cv::GaussianBlur(mask(blurred), smooth, kBlur, 0, 0, cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
        smooth.copyTo(mask(blurred));
    }
    const cv::Rect blended = rect & frame;
    if (!blended.empty())
        cv::bitwise_not(mask(blended), inverse(blended));
}
