#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

// Fills a polygon in an 8-bit image exactly as the library's polygon fill
// with 8-connected edges and no sub-pixel bits does: each edge drawn as an
// 8-connected line, then the inside filled row by row between pairs of
// edges. It leaves out the library's clipping, so every point must lie
// inside the image; it spares the library's cost per edge, which the many
// short edges of a head's outline make most of a fill.
// Keep one for many fills: it holds its work space.
class PolygonFill {
public:
    // The polygon's points less `origin` are pixels of `image`.
    void Fill(cv::Mat& image, const std::vector<cv::Point>& points, cv::Point origin, uchar grey);

    // Whether every point less `origin` lies inside an image of `size`.
    static bool Inside(const std::vector<cv::Point>& points, cv::Point origin, cv::Size size);

private:
    struct Edge {
        int64_t x, dx; // column at the current row and per row, 16 fraction bits
        int end;       // the row below its last
        int next;      // the next edge starting on the same row, or -1
    };

    std::vector<Edge> edges;
    std::vector<int> firstOnRow;
    std::vector<int> active; // the edges crossing the current row
};
