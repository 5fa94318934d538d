#include "pipeline/PolygonFill.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kFraction = 16;
constexpr int64_t kOne = int64_t(1) << kFraction;

// The library's 8-connected line: from the left end to the right, one step
// along the longer axis each pixel and a step across it where the error
// goes below 0.
void Line(cv::Mat& image, cv::Point a, cv::Point b, uchar grey)
{
    if (b.x < a.x)
        std::swap(a, b);
    const int across = b.x - a.x, down = std::abs(b.y - a.y);
    const ptrdiff_t rowStep = b.y < a.y ? -static_cast<ptrdiff_t>(image.step) : static_cast<ptrdiff_t>(image.step);
    const bool steep = down > across;
    const int major = steep ? down : across, minor = steep ? across : down;
    const ptrdiff_t alongStep = steep ? rowStep : 1, diagonalStep = rowStep + 1;
    uchar* pixel = image.ptr<uchar>(a.y) + a.x;
    int error = major - 2 * minor;
    for (int i = 0; i <= major; ++i) {
        *pixel = grey;
        if (error < 0) {
            error += 2 * (major - minor);
            pixel += diagonalStep;
        } else {
            error -= 2 * minor;
            pixel += alongStep;
        }
    }
}

} // namespace

bool PolygonFill::Inside(const std::vector<cv::Point>& points, cv::Point origin, cv::Size size)
{
    const cv::Rect image(origin, size);
    return std::all_of(points.begin(), points.end(), [&](const cv::Point& p) { return image.contains(p); });
}

void PolygonFill::Fill(cv::Mat& image, const std::vector<cv::Point>& points, cv::Point origin, uchar grey)
{
    if (points.empty())
        return;
    edges.clear();
    firstOnRow.assign(image.rows, -1);
    int top = image.rows, bottom = 0;
    cv::Point from = points.back() - origin;
    for (const cv::Point& point : points) {
        const cv::Point to = point - origin;
        Line(image, from, to, grey);
        // Rows are filled from an edge's upper end down to the row above
        // its lower end; level edges fill nothing.
        if (from.y != to.y) {
            const cv::Point& upper = from.y < to.y ? from : to;
            const int lower = std::max(from.y, to.y);
            const int64_t perRow = (static_cast<int64_t>(to.x) - from.x) * kOne / (to.y - from.y);
            edges.push_back({upper.x * kOne, perRow, lower, firstOnRow[upper.y]});
            firstOnRow[upper.y] = static_cast<int>(edges.size()) - 1;
            top = std::min(top, upper.y);
            bottom = std::max(bottom, lower);
        }
        from = to;
    }
    if (edges.size() < 2)
        return;

    active.clear();
    for (int y = top; y < bottom; ++y) {
        size_t kept = 0;
        for (int e : active)
            if (edges[e].end != y)
                active[kept++] = e;
        active.resize(kept);
        for (int e = firstOnRow[y]; e >= 0; e = edges[e].next)
            active.push_back(e);
        // In the order they cross this row, which changes little from row
        // to row; the inside lies between the first and second crossing, the
        // third and fourth, and so on.
        for (size_t k = 1; k < active.size(); ++k)
            for (size_t j = k; j > 0 && edges[active[j - 1]].x > edges[active[j]].x; --j)
                std::swap(active[j - 1], active[j]);
        uchar* row = image.ptr<uchar>(y);
        for (size_t k = 0; k + 1 < active.size(); k += 2) {
            const int left = static_cast<int>((edges[active[k]].x + kOne / 2) >> kFraction);
            const int right = static_cast<int>(edges[active[k + 1]].x >> kFraction);
            if (left <= right)
                std::fill(row + left, row + right + 1, grey);
        }
        for (int e : active)
            edges[e].x += edges[e].dx;
    }
}
