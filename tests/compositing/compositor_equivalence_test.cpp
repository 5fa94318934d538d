// The compositing touches only the pixels a head can reach and keeps its
// work images from frame to frame; these tests hold it to the plain
// whole-frame version, pixel for pixel.

#include "pipeline/HeadCompositor.h"
#include "pipeline/HeadPlacement.h"

#include "ReferenceCompositor.h"
#include "support/HeadFixtures.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <string>
#include <thread>
#include <vector>

namespace {

struct PlaceCase {
    double x, y, scale;
    cv::Size camera, clip;
};

void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << "(" << c.x << ", " << c.y << ") x" << c.scale << " camera " << c.camera << " clip " << c.clip;
}

const cv::Size kVga(640, 480);

class HeadPlacementTest : public testing::TestWithParam<PlaceCase> {};

// The placement samples exactly the pixels the library's nearest-neighbour
// warp samples, and nothing of the camera lands outside its reach.
TEST_P(HeadPlacementTest, MatchesTheLibraryWarp)
{
    const PlaceCase& c = GetParam();
    cv::Mat camera(c.camera, CV_8UC3);
    cv::randu(camera, cv::Scalar::all(1), cv::Scalar::all(255)); // never key green
    const HeadPlacement place(c.x, c.y, c.scale, c.camera, c.clip);

    const cv::Point2f source[3] = {{0, 0}, {1, 0}, {0, 1}};
    const cv::Point2f target[3] = {{float(c.x), float(c.y)}, {float(c.x + c.scale), float(c.y)},
                                   {float(c.x), float(c.y + c.scale)}};
    cv::Mat matrix, expected;
    cv::getAffineTransform(source, target).convertTo(matrix, CV_32F);
    cv::warpAffine(camera, expected, matrix, c.clip, cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                   fixtures::kKeyGreen);

    cv::Mat placed;
    place.Warp(camera, cv::Rect(cv::Point(0, 0), c.clip), fixtures::kKeyGreen, placed);
    EXPECT_EQ(cv::norm(placed, expected, cv::NORM_INF), 0);

    cv::Mat outsideReach = expected.clone();
    outsideReach(place.Reach()).setTo(cv::Scalar(fixtures::kKeyGreen));
    const cv::Mat allGreen(c.clip, CV_8UC3, cv::Scalar(fixtures::kKeyGreen));
    EXPECT_EQ(cv::norm(outsideReach, allGreen, cv::NORM_INF), 0) << place.Reach();
}

INSTANTIATE_TEST_SUITE_P(Placements, HeadPlacementTest, testing::Values(
    PlaceCase{120, 50, 0.45, kVga, kVga},
    PlaceCase{0, 0, 1, kVga, kVga},
    PlaceCase{-37.3, 12.71, 1.37, kVga, kVga},
    PlaceCase{600, -100, 0.8, kVga, kVga},
    PlaceCase{500, 400, -0.55, kVga, kVga},
    PlaceCase{-200, -300, 3.05, kVga, kVga},
    PlaceCase{300, 200, 0.05, kVga, kVga},
    PlaceCase{300, 200, -0.05000000000000002, kVga, kVga},
    PlaceCase{5000, 5000, 0.45, kVga, kVga},
    PlaceCase{120, 50, 1e-9, kVga, kVga}, // no inverse: every pixel takes the first camera pixel
    PlaceCase{10.5, 3.25, 0.5, {643, 479}, {321, 237}},
    PlaceCase{-5, 7, 2.2, {320, 240}, kVga}));

struct EquivalenceCase {
    std::string name;
    cv::Mat camera;
    cv::Size clip;
    CompositeParams params;
};

void PrintTo(const EquivalenceCase& c, std::ostream* os)
{
    *os << c.name;
}

CompositeParams Placed(double lx, double ly, double ls, double rx, double ry, double rs)
{
    CompositeParams p;
    p.leftX = lx;
    p.leftY = ly;
    p.leftScale = ls;
    p.rightX = rx;
    p.rightY = ry;
    p.rightScale = rs;
    return p;
}

CompositeParams Feather(float border, int steps)
{
    CompositeParams p;
    p.transparentBorder = border;
    p.iterationBorder = steps;
    return p;
}

CompositeParams Keying(int colorDiff, int stepCount)
{
    CompositeParams p;
    p.colorDiff = colorDiff;
    p.stepCount = stepCount;
    return p;
}

cv::Mat SeedOnVisitor()
{
    cv::Mat camera = fixtures::TwoHeads();
    fixtures::DrawHead(camera, {{320, 40}, 60, {90, 110, 190}});
    return camera;
}

std::vector<EquivalenceCase> Cases()
{
    const cv::Mat heads = fixtures::TwoHeads(), noisy = fixtures::NoisyTwoHeads();
    CompositeParams leftOnly, rightOnly;
    leftOnly.useRight = false;
    rightOnly.useLeft = false;
    return {
        {"Defaults", heads, kVga, CompositeParams()},
        {"LeftOnly", heads, kVga, leftOnly},
        {"RightOnly", heads, kVga, rightOnly},
        {"Noisy", noisy, kVga, CompositeParams()},
        {"NoisyFullSize", noisy, kVga, Placed(0, 0, 1, 0, 0, 1)},
        {"NoisyEnlarged", noisy, kVga, Placed(-300, -200, 2.5, -500, -100, 1.7)},
        {"AcrossEdges", heads, kVga, Placed(-150, -180, 1, 160, 230, 1)},
        {"Mirrored", heads, kVga, Placed(500, 400, -0.5, 400, 300, -0.7)},
        {"Overlapping", heads, kVga, Placed(0, 0, 1, -310, -20, 1)},
        {"Tiny", heads, kVga, Placed(300, 200, 0.05, 100, 100, 0.02)},
        {"Degenerate", heads, kVga, Placed(120, 50, 1e-9, 120, 50, 0.45)},
        {"FarOff", heads, kVga, Placed(5000, -4000, 0.45, -900, 50, 0.45)},
        {"NoBorder", heads, kVga, Feather(0.0f, 10)},
        {"WideBorderManySteps", heads, kVga, Feather(0.5f, 15)},
        {"OneStep", heads, kVga, Feather(0.2f, 1)},
        {"NegativeBorder", heads, kVga, Feather(-0.3f, 4)},
        {"BorderBeyondOne", heads, kVga, Feather(1.6f, 5)},
        {"TightKeyingNoDilation", noisy, kVga, Keying(5, 0)},
        {"LooseKeyingMuchDilation", heads, kVga, Keying(99, 4)},
        {"SeedOnVisitor", SeedOnVisitor(), kVga, CompositeParams()},
        {"SmallerClip", heads, {320, 240}, Placed(10, 5, 0.5, -60, 20, 0.4)},
        {"LargerClip", fixtures::NoisyTwoHeads(0.05), {1280, 720}, Placed(40, 30, 2, 100, 20, 1.5)},
        {"OddSizes", fixtures::NoisyTwoHeads(0.1), {321, 237}, Placed(3.5, 2.25, 0.49, -11, 9, 0.51)},
    };
}

class CompositorEquivalenceTest : public testing::TestWithParam<EquivalenceCase> {};

TEST_P(CompositorEquivalenceTest, SameFrameAsTheWholeFrameVersion)
{
    const EquivalenceCase& c = GetParam();
    const cv::Mat clip = fixtures::GradientClip(c.clip);
    const cv::Mat expected = reference::CompositeHeads(clip, c.camera, c.params);
    const cv::Mat result = CompositeHeads(clip, c.camera, c.params);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(result.size(), expected.size());
    cv::Mat differs;
    cv::cvtColor(result != expected, differs, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(cv::countNonZero(differs), 0) << "first at " << cv::boundingRect(differs).tl();
}

INSTANTIATE_TEST_SUITE_P(Cases, CompositorEquivalenceTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<EquivalenceCase>& info) { return info.param.name; });

// Compositing threads keep their own work images: several at once, on
// alternating inputs, give what one alone gives.
TEST(CompositorEquivalenceTest, ThreadsAtOnceGiveTheSameFrames)
{
    const cv::Mat clip = fixtures::GradientClip();
    const std::vector<cv::Mat> cameras = {fixtures::TwoHeads(), fixtures::NoisyTwoHeads()};
    const CompositeParams params;
    std::vector<cv::Mat> expected;
    for (const cv::Mat& camera : cameras)
        expected.push_back(reference::CompositeHeads(clip, camera, params));

    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const size_t k = (i + t) % cameras.size();
                cv::Mat result = CompositeHeads(clip, cameras[k], params);
                mismatches[t] += result.empty() || cv::norm(result, expected[k], cv::NORM_INF) != 0;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
