/*
 * Checks PolygonFill against OpenCV's fillPoly on random polygons and on outline-like polygons.
 * Both fills draw the value 200 into a zeroed single-channel image, and the two images are
 * compared pixel by pixel. Points are given in outer coordinates, and origin is the image's
 * top-left corner in those coordinates. One PolygonFill object is reused for every trial of a
 * test.
 */
#include "pipeline/PolygonFill.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

cv::Mat LibraryFill(cv::Size size, const std::vector<cv::Point>& points, cv::Point origin)
{
    cv::Mat image(size, CV_8UC1, cv::Scalar(0));
    const cv::Point* vertices = points.data();
    const int count = static_cast<int>(points.size());
    // fillPoly adds the offset to each point, so a point at origin plus (3, 4) is drawn at pixel
    // (3, 4), which is where Fill is expected to put it.
    cv::fillPoly(image, &vertices, &count, 1, cv::Scalar(200), cv::LINE_8, 0, -origin);
    return image;
}

cv::Mat OwnFill(PolygonFill& fill, cv::Size size, const std::vector<cv::Point>& points, cv::Point origin)
{
    cv::Mat image(size, CV_8UC1, cv::Scalar(0));
    fill.Fill(image, points, origin, 200);
    return image;
}

// Random polygons inside the image: scattered points that cross
// themselves, star shapes, and a few points or one.
TEST(PolygonFillTest, SameAsTheLibraryFill)
{
    cv::RNG random(23);
    PolygonFill fill;
    int mismatched = 0;
    for (int t = 0; t < 3000; ++t) {
        // OpenCV's integer uniform excludes its upper bound, so sizes run from 1x1 to 199x149, and
        // a point drawn with uniform(0, width) stays at or left of column width-1.
        const cv::Size size(random.uniform(1, 200), random.uniform(1, 150));
        const cv::Point origin(random.uniform(-300, 300), random.uniform(-300, 300));
        // Every third trial may take up to 199 points and the rest up to 11. A single point is
        // allowed.
        const int count = random.uniform(1, t % 3 == 0 ? 200 : 12);
        std::vector<cv::Point> points;
        for (int k = 0; k < count; ++k) {
            // Even trials place points round the centre at evenly spread angles, each with its own
            // random radius, which gives star shapes. The clamp keeps rounding from pushing a
            // point past the last row or column.
            if (t % 2 == 0) {
                const double angle = 2 * CV_PI * k / count;
                const double radius = random.uniform(0.2, 0.5) * std::min(size.width, size.height);
                const int x = static_cast<int>(size.width / 2 + radius * std::cos(angle));
                const int y = static_cast<int>(size.height / 2 + radius * std::sin(angle));
                points.push_back(origin + cv::Point(std::clamp(x, 0, size.width - 1), std::clamp(y, 0, size.height - 1)));
            } else {
                points.push_back(origin + cv::Point(random.uniform(0, size.width), random.uniform(0, size.height)));
            }
        }
        // Fill is only meant to be given polygons that lie Inside the image, so each generated
        // polygon is checked against that first.
        ASSERT_TRUE(PolygonFill::Inside(points, origin, size));
        // Only trials that have any differing pixel are counted, so one bad trial fails the test
        // without flooding the log.
        mismatched += cv::countNonZero(OwnFill(fill, size, points, origin) != LibraryFill(size, points, origin)) > 0;
    }
    EXPECT_EQ(mismatched, 0);
}

// Heads' outlines: traced round blobs and shoulders, shrunk step by step
// as the feather does it.
TEST(PolygonFillTest, SameAsTheLibraryFillOnShrunkOutlines)
{
    cv::RNG random(31);
    PolygonFill fill;
    for (int t = 0; t < 40; ++t) {
        cv::Mat blob(240, 240, CV_8UC1, cv::Scalar(0));
        for (int k = random.uniform(1, 5); k > 0; --k)
            cv::ellipse(blob, cv::Point(random.uniform(70, 170), random.uniform(70, 170)),
                        cv::Size(random.uniform(5, 50), random.uniform(5, 50)), random.uniform(0, 180), 0, 360,
                        cv::Scalar(255), cv::FILLED);
        std::vector<std::vector<cv::Point>> outlines;
        cv::findContours(blob, outlines, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
        for (const std::vector<cv::Point>& outline : outlines)
            for (float factor : {1.1f, 1.0f, 0.93f, 0.8f, 0.37f}) {
                std::vector<cv::Point> points;
                for (const cv::Point& p : outline)
                    points.push_back(cv::Point(static_cast<int>(120 + (p.x - 120) * factor),
                                               static_cast<int>(120 + (p.y - 120) * factor)));
                ASSERT_TRUE(PolygonFill::Inside(points, {0, 0}, blob.size()));
                ASSERT_EQ(cv::countNonZero(OwnFill(fill, blob.size(), points, {0, 0}) !=
                                           LibraryFill(blob.size(), points, {0, 0})),
                          0)
                    << "blob " << t << ", factor " << factor;
            }
    }
}

// Inside treats size as a half-open box starting at origin. With origin (0, 0), the point (19, 14)
// fits 20x15 but not 19x15 or 20x14. Origin (11, 0) puts (10, 10) at column -1.
TEST(PolygonFillTest, InsideOnlyWhenEveryPointIs)
{
    const std::vector<cv::Point> points = {{10, 10}, {19, 10}, {19, 14}};
    EXPECT_TRUE(PolygonFill::Inside(points, {0, 0}, {20, 15}));
    EXPECT_TRUE(PolygonFill::Inside(points, {10, 10}, {10, 5}));
    EXPECT_FALSE(PolygonFill::Inside(points, {0, 0}, {19, 15}));
    EXPECT_FALSE(PolygonFill::Inside(points, {0, 0}, {20, 14}));
    EXPECT_FALSE(PolygonFill::Inside(points, {11, 0}, {20, 20}));
}

} // namespace
