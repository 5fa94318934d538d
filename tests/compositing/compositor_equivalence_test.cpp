// The compositing touches only the pixels a head can reach and keeps its
// work images from frame to frame; these tests hold it to the plain
// whole-frame version, pixel for pixel.

#include "pipeline/HeadCompositor.h"
#include "pipeline/HeadPlacement.h"

#include "ReferenceCompositor.h"
#include "FrameStream.h"
#include "support/HeadFixtures.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <string>
#include <thread>
#include <vector>

namespace {

// One placement: camera pixel (u, v) goes to clip pixel (x + scale * u, y + scale * v), so a
// negative scale mirrors the camera; `camera` and `clip` are the two frame sizes.
struct PlaceCase {
    double x, y, scale;
    cv::Size camera, clip;
};

// Googletest calls this overload to show a failing parameter, so failures read as the placement
// and sizes.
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
    // Camera values are drawn from 1 to 254, as randu's upper bound is exclusive, so no camera
    // pixel can equal the key green (0, 255, 0); any green left in the warp then comes only from
    // the constant border.
    const PlaceCase& c = GetParam();
    cv::Mat camera(c.camera, CV_8UC3);
    cv::randu(camera, cv::Scalar::all(1), cv::Scalar::all(255)); // never key green
    const HeadPlacement place(c.x, c.y, c.scale, c.camera, c.clip);

    // The same single-precision matrix the whole-frame version builds: three points mapped, then
    // converted to CV_32F.
    const cv::Point2f source[3] = {{0, 0}, {1, 0}, {0, 1}};
    const cv::Point2f target[3] = {{float(c.x), float(c.y)}, {float(c.x + c.scale), float(c.y)},
                                   {float(c.x), float(c.y + c.scale)}};
    cv::Mat matrix, expected;
    cv::getAffineTransform(source, target).convertTo(matrix, CV_32F);
    cv::warpAffine(camera, expected, matrix, c.clip, cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                   fixtures::kKeyGreen);

    // Rebuilds the warp from the placement's per-column and per-row tables; a negative index means
    // no camera pixel reaches that column or row, and the pixel keeps the green it starts with.
    cv::Mat placed(c.clip, CV_8UC3, cv::Scalar(fixtures::kKeyGreen));
    for (int y = 0; y < c.clip.height; ++y)
        for (int x = 0; x < c.clip.width; ++x) {
            const int u = place.Columns()[x], v = place.Rows()[y];
            if (u >= 0 && v >= 0)
                placed.at<cv::Vec3b>(y, x) = camera.at<cv::Vec3b>(v, u);
        }
    // A NORM_INF of 0 means every channel of every pixel matches.
    EXPECT_EQ(cv::norm(placed, expected, cv::NORM_INF), 0);

    // Greening the reach must leave an all-green frame; since the camera has no green pixel, a
    // camera pixel placed outside Reach() makes this fail.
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

// `name` becomes the test name through the lambda on the instantiation, so it may hold only
// letters, digits and underscores.
struct EquivalenceCase {
    std::string name;
    cv::Mat camera;
    cv::Mat clip;
    CompositeParams params;
};

void PrintTo(const EquivalenceCase& c, std::ostream* os)
{
    *os << c.name;
}

// Only the two placements are set; every other setting stays as a default-constructed
// CompositeParams has it.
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

// Border and step count are what MakeFeatherMask takes as the ring shrink and the number of rings.
CompositeParams Feather(float border, int steps)
{
    CompositeParams p;
    p.transparentBorder = border;
    p.iterationBorder = steps;
    return p;
}

// Tolerance for blue and red in the flood fill, and the dilation count, which the whole-frame
// version raises to 0 when negative.
CompositeParams Keying(int colorDiff, int stepCount)
{
    CompositeParams p;
    p.colorDiff = colorDiff;
    p.stepCount = stepCount;
    return p;
}

// A visitor in the camera's bottom right corner: the blend takes the
// picture's very last pixel, here the last byte of its memory, as it may
// be in a capture driver's buffer.
cv::Mat VisitorInTheCorner()
{
    // Static, because a Mat made over outside memory does not own it and the camera is used after
    // this returns; the buffer holds exactly 640 * 480 * 3 bytes, so nothing follows the last
    // pixel.
    static std::vector<uchar> memory(640 * 480 * 3);
    cv::Mat camera(480, 640, CV_8UC3, memory.data());
    fixtures::GreenScreen().copyTo(camera);
    fixtures::DrawHead(camera, {{600, 440}, 70, {190, 90, 160}});
    return camera;
}

cv::Mat SeedOnVisitor()
{
    // The extra head sits at the top middle, where the flood fill takes its seed (middle column,
    // row 4).
    cv::Mat camera = fixtures::TwoHeads();
    fixtures::DrawHead(camera, {{320, 40}, 60, {90, 110, 190}});
    return camera;
}

// A camera picture of another size: the two heads scaled into it.
cv::Mat CameraOfSize(cv::Size size)
{
    cv::Mat camera;
    // Nearest-neighbour scaling copies pixels without mixing their colours, so no new in-between
    // colours reach the keying.
    cv::resize(fixtures::NoisyTwoHeads(0.05), camera, size, 0, 0, cv::INTER_NEAREST);
    return camera;
}

std::vector<EquivalenceCase> Cases()
{
    const cv::Mat heads = fixtures::TwoHeads(), noisy = fixtures::NoisyTwoHeads();
    const cv::Mat clip = fixtures::GradientClip();
    CompositeParams leftOnly, rightOnly, looseTolerance;
    leftOnly.useRight = false;
    rightOnly.useLeft = false;
    // 300 exceeds any byte difference, so blue and red differences no longer stop the fill.
    looseTolerance.colorDiff = 300;
    std::vector<EquivalenceCase> cases = {
        {"Defaults", heads, clip, CompositeParams()},
        {"LeftOnly", heads, clip, leftOnly},
        {"RightOnly", heads, clip, rightOnly},
        {"Noisy", noisy, clip, CompositeParams()},
        {"NoisyFullSize", noisy, clip, Placed(0, 0, 1, 0, 0, 1)},
        {"NoisyEnlarged", noisy, clip, Placed(-300, -200, 2.5, -500, -100, 1.7)},
        {"AcrossEdges", heads, clip, Placed(-150, -180, 1, 160, 230, 1)},
        {"Mirrored", heads, clip, Placed(500, 400, -0.5, 400, 300, -0.7)},
        {"Overlapping", heads, clip, Placed(0, 0, 1, -310, -20, 1)},
        {"Tiny", heads, clip, Placed(300, 200, 0.05, 100, 100, 0.02)},
        {"Degenerate", heads, clip, Placed(120, 50, 1e-9, 120, 50, 0.45)},
        {"FarOff", heads, clip, Placed(5000, -4000, 0.45, -900, 50, 0.45)},
        {"NoBorder", heads, clip, Feather(0.0f, 10)},
        {"WideBorderManySteps", heads, clip, Feather(0.5f, 15)},
        {"OneStep", heads, clip, Feather(0.2f, 1)},
        {"NegativeBorder", heads, clip, Feather(-0.3f, 4)},
        {"BorderBeyondOne", heads, clip, Feather(1.6f, 5)},
        {"TightKeyingNoDilation", noisy, clip, Keying(5, 0)},
        {"LooseKeyingMuchDilation", heads, clip, Keying(99, 4)},
        {"ToleranceBeyondAByte", heads, clip, looseTolerance},
        {"SeedOnVisitor", SeedOnVisitor(), clip, CompositeParams()},
        {"VisitorInTheCorner", VisitorInTheCorner(), clip, Placed(0, 0, 1, -200, -150, 1)},
        {"SmallerClip", heads, fixtures::GradientClip({320, 240}), Placed(10, 5, 0.5, -60, 20, 0.4)},
        {"LargerClip", fixtures::NoisyTwoHeads(0.05), fixtures::GradientClip({1280, 720}),
         Placed(40, 30, 2, 100, 20, 1.5)},
        {"OddSizes", fixtures::NoisyTwoHeads(0.1), fixtures::GradientClip({321, 237}),
         Placed(3.5, 2.25, 0.49, -11, 9, 0.51)},
        {"OddCamera", CameraOfSize({643, 479}), clip, CompositeParams()},
        {"CameraOfOneWord", CameraOfSize({64, 48}), clip, Placed(10, 10, 4, 200, 100, 5)},
        {"NarrowCamera", CameraOfSize({37, 29}), clip, Placed(20, 20, 9, 300, 40, 11)},
        {"CameraOfFiveRows", CameraOfSize({150, 5}), clip, Placed(0, 100, 3, 100, 300, 4)},
        {"DilationWiderThanAWord", CameraOfSize({200, 150}), clip, Keying(60, 70)},
    };
    // Distinct frames as the live pipeline deals them, over the whole stream.
    for (int i : {0, 37, 81, 150, 233, 301})
        cases.push_back({"Stream" + std::to_string(i), fixtures::StreamCamera(i), fixtures::StreamClip(i),
                         CompositeParams()});
    return cases;
}

class CompositorEquivalenceTest : public testing::TestWithParam<EquivalenceCase> {};

TEST_P(CompositorEquivalenceTest, SameFrameAsTheWholeFrameVersion)
{
    const EquivalenceCase& c = GetParam();
    const cv::Mat expected = reference::CompositeHeads(c.clip, c.camera, c.params);
    const cv::Mat result = CompositeHeads(c.clip, c.camera, c.params);
    // The whole-frame version returns an empty frame for bad input or an error; that must not
    // happen for any case here.
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(result.size(), expected.size());
    cv::Mat differs;
    // The comparison gives 255 in each differing channel; greying it keeps any difference nonzero
    // (at least 0.114 * 255, about 29, for blue alone) and gives the single channel countNonZero
    // needs.
    cv::cvtColor(result != expected, differs, cv::COLOR_BGR2GRAY);
    // The reported point is the top-left corner of the box around all differing pixels.
    EXPECT_EQ(cv::countNonZero(differs), 0) << "first at " << cv::boundingRect(differs).tl();
}

INSTANTIATE_TEST_SUITE_P(Cases, CompositorEquivalenceTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<EquivalenceCase>& info) { return info.param.name; });

// Random placements, feathers and keyings over frames of the stream: heads
// cross every edge of the frame, are mirrored, shrunk and enlarged.
TEST(CompositorEquivalenceTest, RandomSettingsOverTheStream)
{
    // A fixed seed makes every failing setting reproducible by its number.
    cv::RNG random(29);
    auto scale = [&] {
        const double s = random.uniform(0.05, 2.5);
        // One scale in four is negative, mirroring that head; magnitudes run from 0.05 to 2.5.
        return random.uniform(0, 4) == 0 ? -s : s;
    };
    for (int t = 0; t < 30; ++t) {
        const int frame = random.uniform(0, 400);
        CompositeParams p;
        p.leftX = random.uniform(-700.0, 700.0);
        p.leftY = random.uniform(-500.0, 500.0);
        p.leftScale = scale();
        p.rightX = random.uniform(-700.0, 700.0);
        p.rightY = random.uniform(-500.0, 500.0);
        p.rightScale = scale();
        // Each head is left out about one time in six.
        p.useLeft = random.uniform(0, 6) != 0;
        p.useRight = random.uniform(0, 6) != 0;
        p.colorDiff = random.uniform(0, 100);
        p.stepCount = random.uniform(0, 5);
        p.transparentBorder = static_cast<float>(random.uniform(0.0, 0.5));
        // At least one step, so the feather's rings never fall back to the clamped count.
        p.iterationBorder = random.uniform(1, 16);
        const cv::Mat camera = fixtures::StreamCamera(frame), clip = fixtures::StreamClip(frame);
        const cv::Mat expected = reference::CompositeHeads(clip, camera, p);
        const cv::Mat result = CompositeHeads(clip, camera, p);
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(result.size(), expected.size());
        cv::Mat differs;
        cv::cvtColor(result != expected, differs, cv::COLOR_BGR2GRAY);
        // ASSERT stops at the first differing setting, whose message carries everything needed to
        // repeat it.
        ASSERT_EQ(cv::countNonZero(differs), 0)
            << "setting " << t << ", frame " << frame << ": left (" << p.leftX << ", " << p.leftY << ") x"
            << p.leftScale << ", right (" << p.rightX << ", " << p.rightY << ") x" << p.rightScale
            << ", first at " << cv::boundingRect(differs).tl();
    }
}

// Compositing threads keep their own work space: several at once, on
// alternating inputs of different sizes, give what one alone gives.
TEST(CompositorEquivalenceTest, ThreadsAtOnceGiveTheSameFrames)
{
    const cv::Mat clip = fixtures::GradientClip();
    const std::vector<cv::Mat> cameras = {fixtures::TwoHeads(), fixtures::NoisyTwoHeads(), CameraOfSize({643, 479}),
                                          fixtures::StreamCamera(5)};
    const CompositeParams params;
    // Expected frames are made before any thread starts, by the reference alone.
    std::vector<cv::Mat> expected;
    for (const cv::Mat& camera : cameras)
        expected.push_back(reference::CompositeHeads(clip, camera, params));

    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Offsetting by t puts the threads on different cameras, and so different sizes,
                // at the same moment.
                const size_t k = (i + t) % cameras.size();
                cv::Mat result = CompositeHeads(clip, cameras[k], params);
                // Each thread writes only its own slot, so the counts need no lock; an empty
                // result counts as a mismatch.
                mismatches[t] += result.empty() || cv::norm(result, expected[k], cv::NORM_INF) != 0;
            }
        });
    for (std::thread& t : threads)
        t.join();
    // Comparing whole vectors shows which thread went wrong.
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
