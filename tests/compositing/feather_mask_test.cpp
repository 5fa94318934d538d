#include "pipeline/FeatherMask.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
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

// A 800 by 800 square in a larger frame makes rings several pixels tall, so
// that the vertical blur (3 rows) leaves the middle of each ring at its grey.
const std::vector<cv::Point> kSquare = {{100, 100}, {900, 100}, {900, 900}, {100, 900}};
const cv::Point kSquareCentre(500, 500);
const cv::Size kFrame(1000, 1000);

// Grey levels met on at least two consecutive rows along the middle column,
// from the top of the mask, which starts at the square's corner, to the centre.
std::vector<int> RingGreys(const cv::Mat& mask)
{
    const cv::Point middle = kSquareCentre - kSquare[0];
    std::vector<int> greys;
    for (int y = 1; y <= middle.y; ++y) {
        int above = mask.at<uchar>(y - 1, middle.x), here = mask.at<uchar>(y, middle.x);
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
    cv::Mat canvas, mask;
    cv::Rect rect(-1, -1, -1, -1);

    MakeFeatherMask(kSquareCentre, kSquare, c.border, c.steps, 10, kFrame, canvas, mask, rect);

    EXPECT_EQ(RingGreys(mask), c.greys);
    // The rectangle leaves out the outline's last column and row; the mask
    // covers it.
    EXPECT_EQ(rect, cv::Rect(100, 100, 800, 800));
    EXPECT_EQ(mask.size(), rect.size());
    // On the outline the blur takes in the 0 beyond it: the outer ring's
    // grey * (40 + 36 + 30 + 20 + 12 + 6 + 3 + 1) / 256 in the middle of the
    // left edge (5.8 for 10).
    EXPECT_EQ(mask.at<uchar>(400, 0), (c.greys.front() * 148 + 128) / 256);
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
    cv::Mat canvas, mask(5, 5, CV_8UC1, cv::Scalar(7));
    cv::Rect rect(1, 2, 3, 4);
    MakeFeatherMask({10, 10}, {}, 0.2f, 10, 10, {20, 20}, canvas, mask, rect);
    EXPECT_EQ(cv::countNonZero(mask != 7), 0);
    EXPECT_EQ(rect, cv::Rect(1, 2, 3, 4));
}

struct OutlineCase {
    std::string name;
    std::vector<cv::Point> points;
    float border;
    int steps;
};

void PrintTo(const OutlineCase& c, std::ostream* os)
{
    *os << c.name;
}

class FeatherOverFrameTest : public testing::TestWithParam<OutlineCase> {};

// The mask is drawn and blurred over the head's own part of the frame; it
// must be what drawing every polygon on the whole frame and blurring all
// of it gives, there too where the polygons run past the frame's edges.
TEST_P(FeatherOverFrameTest, SameAsOverTheWholeFrame)
{
    const OutlineCase& c = GetParam();
    const cv::Size frame(160, 120);
    cv::Point centre(0, 0);
    BoundingCenter(centre, c.points);

    cv::Mat whole(frame, CV_8UC1, cv::Scalar(0));
    const int steps = std::max(c.steps, 1);
    for (int i = 0; i <= steps; ++i) {
        std::vector<cv::Point> polygon = c.points;
        ScalePoints(polygon, centre, 1.0f - (static_cast<float>(i) * c.border) / static_cast<float>(steps));
        cv::fillPoly(whole, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar::all((255 - 10) * i / steps + 10));
    }
    cv::GaussianBlur(whole, whole, cv::Size(15, 3), 0, 0, cv::BORDER_REPLICATE);

    cv::Mat canvas, mask;
    cv::Rect rect;
    MakeFeatherMask(centre, c.points, c.border, c.steps, 10, frame, canvas, mask, rect);
    const cv::Rect inside = rect & cv::Rect(cv::Point(0, 0), frame);
    ASSERT_FALSE(inside.empty());
    ASSERT_EQ(mask.size(), inside.size());
    EXPECT_EQ(cv::countNonZero(mask != whole(inside)), 0);
}

INSTANTIATE_TEST_SUITE_P(Outlines, FeatherOverFrameTest, testing::Values(
    OutlineCase{"Inside", {{30, 20}, {120, 25}, {100, 90}, {40, 100}}, 0.2f, 10},
    OutlineCase{"AcrossTheLeftAndTopEdges", {{-40, -30}, {90, -10}, {70, 60}, {-20, 80}}, 0.3f, 6},
    OutlineCase{"AcrossTheRightAndBottomEdges", {{100, 50}, {230, 70}, {190, 170}, {120, 140}}, 0.2f, 10},
    OutlineCase{"WiderThanTheFrame", {{-50, 10}, {80, -40}, {210, 30}, {150, 160}, {10, 130}}, 0.5f, 15},
    OutlineCase{"Thin", {{5, 60}, {150, 61}, {151, 63}, {6, 62}}, 0.2f, 3},
    OutlineCase{"GrowingBorder", {{50, 40}, {110, 45}, {90, 80}}, -0.4f, 4}),
    [](const testing::TestParamInfo<OutlineCase>& info) { return info.param.name; });

// The blur is the library's Gaussian blur of 15 by 3 with repeated edges,
// to the pixel, on any image and any part of it.
TEST(BlurFeatherTest, SameAsTheLibraryBlur)
{
    cv::RNG random(5);
    int mismatches = 0;
    for (int t = 0; t < 300; ++t) {
        cv::Mat image(random.uniform(1, 40), random.uniform(1, 60), CV_8UC1);
        if (t % 2 == 0) {
            random.fill(image, cv::RNG::UNIFORM, 0, 256);
        } else {
            image.setTo(0);
            for (int k = 0; k < 4; ++k)
                cv::rectangle(image, cv::Rect(random.uniform(0, image.cols), random.uniform(0, image.rows),
                                              random.uniform(1, 30), random.uniform(1, 20)),
                              cv::Scalar(random.uniform(0, 256)), cv::FILLED);
        }
        cv::Mat expected;
        cv::GaussianBlur(image, expected, cv::Size(15, 3), 0, 0, cv::BORDER_REPLICATE);
        const int x = random.uniform(0, image.cols), y = random.uniform(0, image.rows);
        const cv::Rect area(x, y, random.uniform(1, image.cols - x + 1), random.uniform(1, image.rows - y + 1));
        cv::Mat blurred;
        BlurFeather(image, area, blurred);
        mismatches += cv::countNonZero(blurred != expected(area));
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
