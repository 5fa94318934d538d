#include "pipeline/BackgroundKey.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace {

// The keying as the library's dilation and fixed-range flood fill do it:
// 1 where the keyed pixel's red value exceeds 10, else 0.
cv::Mat LibraryKey(const cv::Mat& camera, int colorDiff, int stepCount)
{
    cv::Mat keyed = camera.clone();
    cv::dilate(keyed, keyed, cv::Mat(), cv::Point(-1, -1), std::max(stepCount, 0));
    cv::floodFill(keyed, cv::Point(keyed.cols / 2, 4), cv::Scalar(0, 255, 0), nullptr, cv::Scalar::all(40),
                  cv::Scalar(colorDiff, 250, colorDiff, colorDiff), 4 | cv::FLOODFILL_FIXED_RANGE);
    std::vector<cv::Mat> channels;
    cv::split(keyed, channels);
    return (channels[2] > 10) & 1;
}

// The box around the non-zero pixels of columns from to to - 1; the
// library's bounding box of a view of some columns is not always right.
cv::Rect Bounds(const cv::Mat& mask, int from, int to)
{
    cv::Rect box;
    for (int y = 0; y < mask.rows; ++y)
        for (int x = from; x < to; ++x)
            if (mask.at<uchar>(y, x))
                box |= cv::Rect(x, y, 1, 1);
    return box;
}

cv::Mat KeyedSilhouette(const BackgroundKey& key, cv::Size size)
{
    cv::Mat silhouette(size, CV_8UC1);
    for (int y = 0; y < size.height; ++y)
        key.SilhouetteRow(y, 0, size.width, silhouette.ptr<uchar>(y));
    return silhouette;
}

// A screen of a few close colours with noise, shapes of other colours and
// of colours near the screen's, some touching the edges, and speckles: the
// background is cut into regions and joined through narrow gaps.
cv::Mat RandomPicture(cv::RNG& random, cv::Size size)
{
    const cv::Scalar screen(random.uniform(0, 120), random.uniform(120, 256), random.uniform(0, 120));
    cv::Mat picture(size, CV_8UC3, screen);
    cv::Mat noise(size, CV_8UC3);
    random.fill(noise, cv::RNG::UNIFORM, 0, random.uniform(1, 30));
    picture += noise;
    for (int k = random.uniform(0, 12); k > 0; --k) {
        const cv::Scalar colour = random.uniform(0, 2) ? screen + cv::Scalar::all(random.uniform(-60, 60))
                                                       : cv::Scalar(random.uniform(0, 256), random.uniform(0, 256),
                                                                    random.uniform(0, 256));
        const cv::Point at(random.uniform(-10, size.width + 10), random.uniform(-10, size.height + 10));
        if (random.uniform(0, 2))
            cv::circle(picture, at, random.uniform(1, 40), colour, cv::FILLED);
        else
            cv::rectangle(picture, cv::Rect(at, cv::Size(random.uniform(1, 60), random.uniform(1, 30))), colour,
                          random.uniform(0, 2) ? cv::FILLED : 1);
    }
    for (int k = random.uniform(0, size.area() / 8); k > 0; --k)
        picture.at<cv::Vec3b>(random.uniform(0, size.height), random.uniform(0, size.width)) =
            cv::Vec3b(random.uniform(0, 256), random.uniform(0, 256), random.uniform(0, 256));
    return picture;
}

// The keying reads each pixel once and works on bits and runs of pixels;
// it must key every picture exactly as the library's dilation and flood
// fill do, whatever its size, tolerance and dilation, and bound what it
// keeps in any range of columns.
TEST(BackgroundKeyTest, SameAsTheLibraryDilationAndFloodFill)
{
    cv::RNG random(17);
    BackgroundKey key; // one key for all, as a compositing thread keeps it
    const int stepCounts[] = {0, 1, 2, 2, 3, 4, 7, 70};
    for (int t = 0; t < 400; ++t) {
        const cv::Size size(random.uniform(1, 150), random.uniform(5, 60));
        const cv::Mat camera = RandomPicture(random, size);
        const int colorDiff = t % 10 == 0 ? random.uniform(256, 400) : random.uniform(0, 100);
        const int stepCount = stepCounts[random.uniform(0, 8)];
        ASSERT_TRUE(key.Key(camera, colorDiff, stepCount));
        const cv::Mat expected = LibraryKey(camera, colorDiff, stepCount);
        const cv::Mat silhouette = KeyedSilhouette(key, size);
        ASSERT_EQ(cv::countNonZero(silhouette != expected), 0)
            << "picture " << t << ": " << size << ", tolerance " << colorDiff << ", " << stepCount << " steps";

        const int from = random.uniform(0, size.width), to = random.uniform(from + 1, size.width + 1);
        EXPECT_EQ(key.SilhouetteBounds(from, to), Bounds(expected, from, to))
            << "picture " << t << ", columns " << from << " to " << to;
    }
}

TEST(BackgroundKeyTest, SilhouetteRowWritesOnlyTheColumnsAsked)
{
    cv::Mat camera(20, 100, CV_8UC3, cv::Scalar(40, 200, 50));
    camera.colRange(10, 40).setTo(cv::Scalar(60, 120, 200)); // the seed, column 50, is on the screen
    BackgroundKey key;
    ASSERT_TRUE(key.Key(camera, 60, 0));
    std::vector<uchar> row(100, 7);
    key.SilhouetteRow(10, 25, 67, row.data());
    for (int x = 0; x < 100; ++x)
        EXPECT_EQ(row[x], x < 25 || x >= 67 ? 7 : x < 40) << x;
}

// The library's fill raises an error for these; the composite loses the frame.
TEST(BackgroundKeyTest, NoSeedRowOrANegativeToleranceKeysNothing)
{
    BackgroundKey key;
    EXPECT_FALSE(key.Key(cv::Mat(4, 30, CV_8UC3, cv::Scalar(40, 200, 50)), 60, 2));
    EXPECT_FALSE(key.Key(cv::Mat(30, 30, CV_8UC3, cv::Scalar(40, 200, 50)), -1, 2));
    EXPECT_TRUE(key.Key(cv::Mat(5, 1, CV_8UC3, cv::Scalar(40, 200, 50)), 0, 2));
}

} // namespace
