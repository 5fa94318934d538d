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
        for (int e = firstOnRow[y]; e >= 0; e = edges[e].next)
            active.push_back(e);
        // Where the edges cross this row, in order; the inside lies between
        // the first and second, the third and fourth, and so on.
        crossings.clear();
        size_t kept = 0;
        for (int e : active) {
            Edge& edge = edges[e];
            if (edge.end == y)
                continue;
            active[kept++] = e;
            crossings.push_back(edge.x);
            edge.x += edge.dx;
        }
        active.resize(kept);
        for (size_t k = 1; k < crossings.size(); ++k)
            for (size_t j = k; j > 0 && crossings[j - 1] > crossings[j]; --j)
                std::swap(crossings[j - 1], crossings[j]);
        uchar* row = image.ptr<uchar>(y);
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            const int left = static_cast<int>((crossings[k] + kOne / 2) >> kFraction);
            const int right = static_cast<int>(crossings[k + 1] >> kFraction);
            if (left <= right)
                std::fill(row + left, row + right + 1, grey);
        }
    }
}
