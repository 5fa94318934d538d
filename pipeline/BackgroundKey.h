#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

// Keys the background out of a camera picture and leaves what may belong
// to a head. The picture is first dilated: each channel takes its largest
// value over a square of 2 * stepCount + 1 pixels, cut at the picture's
// edges. The background is every pixel 4-connected to the seed, the pixel
// in the middle column of row 4, through pixels whose dilated colours lie
// within a fixed range of the seed's: blue and red from 40 below to
// colorDiff above, green from 40 below to 250 above. A pixel belongs to a
// silhouette when it is not background and its dilated red value exceeds 10.
//
// The picture is read once. A channel's largest value over the square
// reaches a bound exactly when one pixel of the square reaches it, and
// stays within a bound exactly when every pixel does, so each test is made
// on the pixels themselves, one bit each, and the bits are spread over the
// square; the background is then found over runs of pixels.
// Keep one key per thread: it holds its work space from one picture to the
// next, so that no picture faults in fresh memory.
class BackgroundKey {
public:
    // False, with nothing keyed, when the picture has no row 4 to seed the
    // keying or the tolerance is negative.
    bool Key(const cv::Mat& camera, int colorDiff, int stepCount);

    // Row y of the silhouette from column `from` to `to` - 1 into out[from]
    // to out[to - 1]: 1 where a pixel belongs to it, 0 elsewhere.
    void SilhouetteRow(int y, int from, int to, uchar* out) const;

    // The bounding box of the silhouette's pixels in columns `from` to
    // `to` - 1; empty when there are none.
    cv::Rect SilhouetteBounds(int from, int to) const;

private:
    // The tests made on every pixel, each spread over the square.
    static constexpr int kTests = 5;

    struct Run {
        int start, end; // columns start to end - 1
    };

    void FindRuns(int height);
    int Root(int run);
    void FillBackground(cv::Point seed);

    int words = 0; // 64-bit words per row: one column more than the picture, an even count
    std::vector<uint64_t> tests[kTests];
    std::vector<uint64_t> inRange;    // within the background's range
    std::vector<uint64_t> silhouette; // one bit per pixel, column x in bit x % 64 of word x / 64
    std::vector<Run> runs;            // of pixels in range, row after row
    std::vector<int> rowRuns;         // the first run of each row, and one past the last
    std::vector<int> parent;          // per run: an earlier run of the same region, or itself
    std::vector<uchar> background;    // per run
};
