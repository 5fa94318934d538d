#include "pipeline/FeatherMask.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace {

struct CentreCase {
    std::vector<cv::Point> points;
    cv::Point expected;
};

TEST(BoundingCenterTest, TruncatesTowardZero)
{
    const std::vector<CentreCase> cases = {
        {{{1, 2}, {4, 7}}, {2, 4}},
        {{{-3, -3}, {0, 0}}, {-1, -1}},     // -1.5: toward zero, not down to -2
        {{{-5, 2}, {-2, 9}, {-4, 5}}, {-3, 5}},
        {{{7, 8}}, {7, 8}},
        {{}, {42, 43}}, // no points: the centre stays as the caller set it
    };
    for (const CentreCase& c : cases) {
        cv::Point centre(42, 43);
        BoundingCenter(centre, c.points);
        EXPECT_EQ(centre, c.expected) << c.points.size() << " points";
    }
}

struct ScaleCase {
    cv::Point point, centre;
    float factor;
    cv::Point expected;
};

TEST(ScalePointsTest, SinglePrecisionTruncatedTowardZero)
{
    const std::vector<ScaleCase> cases = {
        {{10, 20}, {0, 0}, 1.1f, {11, 22}},
        {{-5, 5}, {0, 0}, 1.1f, {-5, 5}},        // +-5.5 truncate toward zero
        {{0, 0}, {3, 3}, 1.5f, {-1, -1}},        // -1.5 becomes -1, not -2
        {{130, 100}, {100, 100}, 0.7f, {121, 100}}, // 120.99999 in double, 121 in float
        {{90, 150}, {160, 220}, 1.1f, {83, 143}},
    };
    for (const ScaleCase& c : cases) {
        std::vector<cv::Point> points{c.point};
        ScalePoints(points, c.centre, c.factor);
        EXPECT_EQ(points[0], c.expected) << c.point << " about " << c.centre << " by " << c.factor;
    }
}

// A 800 by 800 square in a larger mask makes rings several pixels tall, so
// that the vertical blur (3 rows) leaves the middle of each ring at its grey.
const std::vector<cv::Point> kSquare = {{100, 100}, {900, 100}, {900, 900}, {100, 900}};
const cv::Point kSquareCentre(500, 500);

// Grey levels met on at least two consecutive rows along the middle column,
// from the top of the mask to the centre.
std::vector<int> RingGreys(const cv::Mat& mask)
{
    std::vector<int> greys;
    for (int y = 1; y <= kSquareCentre.y; ++y) {
        int above = mask.at<uchar>(y - 1, kSquareCentre.x), here = mask.at<uchar>(y, kSquareCentre.x);
        if (here == above && here != 0 && (greys.empty() || greys.back() != here))
            greys.push_back(here);
    }
    return greys;
}

struct FeatherCase {
    std::string name;
    float border;
    int steps;
    std::vector<int> greys;
};

void PrintTo(const FeatherCase& c, std::ostream* os)
{
    *os << c.name;
}

class FeatherMaskTest : public testing::TestWithParam<FeatherCase> {};

TEST_P(FeatherMaskTest, RingsRiseFromTheStartGreyTo255)
{
    const FeatherCase& c = GetParam();
    cv::Mat mask(1000, 1000, CV_8UC1, cv::Scalar(0));
    cv::Mat inverse(1000, 1000, CV_8UC1, cv::Scalar(0));
    cv::Rect rect(-1, -1, -1, -1);

    MakeFeatherMask(kSquareCentre, kSquare, c.border, c.steps, 10, mask, inverse, rect);

    EXPECT_EQ(RingGreys(mask), c.greys);
    // The rectangle leaves out the outline's last column and row.
    EXPECT_EQ(rect, cv::Rect(100, 100, 800, 800));
    // The outline itself is drawn; the blur reaches no further than 7
    // columns and 1 row beyond it.
    EXPECT_GT(mask.at<uchar>(500, 100), 0);
    EXPECT_GT(mask.at<uchar>(100, 500), 0);
    EXPECT_EQ(cv::countNonZero(mask.colRange(0, 93)), 0);
    EXPECT_EQ(cv::countNonZero(mask.rowRange(0, 99)), 0);
    cv::Mat expectedInverse = 255 - mask(rect);
    EXPECT_EQ(cv::countNonZero(inverse(rect) != expectedInverse), 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, FeatherMaskTest, testing::Values(
    FeatherCase{"Ten", 0.2f, 10, {10, 34, 59, 83, 108, 132, 157, 181, 206, 230, 255}},
    FeatherCase{"One", 0.2f, 1, {10, 255}},
    FeatherCase{"Three", 0.2f, 3, {10, 91, 173, 255}},
    FeatherCase{"Fifteen", 0.5f, 15, {10, 26, 42, 59, 75, 91, 108, 124, 140, 157, 173, 189, 206, 222, 238, 255}},
    FeatherCase{"ZeroCountsAsOne", 0.2f, 0, {10, 255}},
    FeatherCase{"NegativeCountsAsOne", 0.2f, -4, {10, 255}},
    FeatherCase{"NoBorderLeavesOnlyTheCore", 0.0f, 10, {255}}),
    [](const testing::TestParamInfo<FeatherCase>& info) { return info.param.name; });

TEST(FeatherMaskTest, NoPointsDrawNothing)
{
    cv::Mat mask(20, 20, CV_8UC1, cv::Scalar(0));
    cv::Mat inverse(20, 20, CV_8UC1, cv::Scalar(7));
    cv::Rect rect(1, 2, 3, 4);
    MakeFeatherMask({10, 10}, {}, 0.2f, 10, 10, mask, inverse, rect);
    EXPECT_EQ(cv::countNonZero(mask), 0);
    EXPECT_EQ(cv::countNonZero(inverse != 7), 0);
    EXPECT_EQ(rect, cv::Rect(1, 2, 3, 4));
}

} // namespace
