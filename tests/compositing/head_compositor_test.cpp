#include "pipeline/HeadCompositor.h"

#include "ReferenceCompositor.h"
#include "support/HeadFixtures.h"

#include <gtest/gtest.h>

#include <opencv2/core/mat.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace {

using fixtures::Head;

struct Placement {
    double x, y, scale;
};

const Placement kIdentity{0, 0, 1};

CompositeParams With(Placement left, Placement right, bool useLeft = true, bool useRight = true)
{
    CompositeParams p;
    p.leftX = left.x;
    p.leftY = left.y;
    p.leftScale = left.scale;
    p.rightX = right.x;
    p.rightY = right.y;
    p.rightScale = right.scale;
    p.useLeft = useLeft;
    p.useRight = useRight;
    return p;
}

cv::Vec3b At(const cv::Mat& image, int x, int y)
{
    return image.at<cv::Vec3b>(y, x);
}

// Checks one head placed with `place`: in the core (half the head's radius,
// away from the frame edge) the result shows the camera picture, and beyond the grown outline and the
// feather's reach it shows the clip. Only pixels inside the frame count.
void ExpectHeadAt(const cv::Mat& result, const cv::Mat& camera, const cv::Mat& clip, const Head& head,
                  Placement place, const std::vector<cv::Rect>& elsewhere = {})
{
    const double cx = place.x + place.scale * head.centre.x, cy = place.y + place.scale * head.centre.y;
    // The dilation before keying grows a head by its step count.
    const double r = std::fabs(place.scale) * head.radius, grown = std::fabs(place.scale) * (head.radius + 2);
    int core = 0, coreMatches = 0, outside = 0, outsideMatches = 0;
    for (int y = 0; y < result.rows; ++y)
        for (int x = 0; x < result.cols; ++x) {
            double d = std::hypot(x - cx, y - cy);
            bool nearOther = false;
            for (const cv::Rect& r2 : elsewhere)
                nearOther = nearOther || r2.contains({x, y});
            // Where a head is cut by the frame edge its outline runs along
            // the edge and the feather with it.
            bool awayFromEdge = std::min({x, y, result.cols - 1 - x, result.rows - 1 - y}) >= 25;
            if (d < 0.5 * r && awayFromEdge) {
                int u = static_cast<int>(std::lround((x - place.x) / place.scale));
                int v = static_cast<int>(std::lround((y - place.y) / place.scale));
                ++core;
                coreMatches += At(result, x, y) == At(camera, u, v);
            } else if (d > 1.1 * grown + 9 && !nearOther) { // the blur reaches 7 columns further
                ++outside;
                outsideMatches += At(result, x, y) == At(clip, x, y);
            }
        }
    EXPECT_GT(core, 0);
    EXPECT_EQ(coreMatches, core) << "core pixels that are not the camera's";
    EXPECT_EQ(outsideMatches, outside) << "pixels away from the head that are not the clip's";
}

// 255 where two frames differ in any channel.
cv::Mat ChangedPixels(const cv::Mat& a, const cv::Mat& b)
{
    std::vector<cv::Mat> channels;
    cv::split(a != b, channels);
    return channels[0] | channels[1] | channels[2];
}

// Where a head placed with `place` can reach, for ExpectHeadAt's `elsewhere`.
cv::Rect Reach(const Head& head, Placement place)
{
    int cx = static_cast<int>(place.x + place.scale * head.centre.x);
    int cy = static_cast<int>(place.y + place.scale * head.centre.y);
    int r = static_cast<int>(std::fabs(place.scale) * (head.radius + 2) * 1.1) + 10;
    return cv::Rect(cx - r, cy - r, 2 * r + 1, 2 * r + 1);
}

// Counts the images OpenCV allocates while installed.
class CountingAllocator : public cv::MatAllocator {
public:
    explicit CountingAllocator(cv::MatAllocator* inner) : inner(inner) {}
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override
    {
        ++count;
        return inner->allocate(dims, sizes, type, data, step, flags, usage);
    }
    bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override
    {
        return inner->allocate(data, flags, usage);
    }
    void deallocate(cv::UMatData* data) const override { inner->deallocate(data); }

    mutable std::atomic<int> count{0};

private:
    cv::MatAllocator* inner;
};

struct InvalidCase {
    std::string name;
    cv::Mat clip, camera;
    bool allocatesNothing;
};

TEST(HeadCompositorTest, InvalidInputsYieldNoFrameAndNoException)
{
    const cv::Mat good = fixtures::GradientClip({64, 48});
    const std::vector<InvalidCase> cases = {
        {"empty clip", cv::Mat(), good, true},
        {"empty camera", good, cv::Mat(), true},
        {"grey clip", cv::Mat(48, 64, CV_8UC1, cv::Scalar(9)), good, true},
        {"four-channel camera", good, cv::Mat(48, 64, CV_8UC4, cv::Scalar::all(9)), true},
        {"16-bit camera", good, cv::Mat(48, 64, CV_16UC3, cv::Scalar::all(9)), true},
        // Valid frames, but too few rows to seed the keying: the frame is lost, nothing else.
        {"camera of four rows", good, cv::Mat(4, 64, CV_8UC3, fixtures::kScreen), false},
    };
    cv::MatAllocator* usual = cv::Mat::getDefaultAllocator();
    for (const InvalidCase& c : cases) {
        CountingAllocator counter(usual);
        cv::Mat::setDefaultAllocator(&counter);
        cv::Mat result;
        EXPECT_NO_THROW(result = CompositeHeads(c.clip, c.camera, CompositeParams())) << c.name;
        cv::Mat::setDefaultAllocator(usual);
        EXPECT_TRUE(result.empty()) << c.name;
        if (c.allocatesNothing) {
            EXPECT_EQ(counter.count, 0) << c.name;
        }
    }
}

TEST(HeadCompositorTest, BothHeadsOffGiveACopyOfTheClip)
{
    const cv::Mat camera = fixtures::TwoHeads();
    for (cv::Size clipSize : {cv::Size(640, 480), cv::Size(320, 200)}) {
        const cv::Mat clip = fixtures::GradientClip(clipSize);
        cv::Mat result = CompositeHeads(clip, camera, With(kIdentity, kIdentity, false, false));
        ASSERT_EQ(result.size(), clip.size());
        EXPECT_NE(result.data, clip.data);
        EXPECT_EQ(cv::norm(result, clip, cv::NORM_INF), 0) << clipSize;
    }
}

struct PlacementCase {
    std::string name;
    Placement left, right;
};

void PrintTo(const PlacementCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeadsPlacedTest : public testing::TestWithParam<PlacementCase> {};

// Each head shows the camera picture in its core, the clip everywhere away
// from both heads; a head that crosses the frame edge is cut there.
TEST_P(HeadsPlacedTest, HeadsShowTheCameraAndLeaveTheRestToTheClip)
{
    const PlacementCase& c = GetParam();
    const cv::Mat camera = fixtures::TwoHeads();
    const cv::Mat clip = fixtures::GradientClip();
    cv::Mat result;
    ASSERT_NO_THROW(result = CompositeHeads(clip, camera, With(c.left, c.right)));
    ASSERT_EQ(result.size(), clip.size());
    {
        SCOPED_TRACE("left head");
        ExpectHeadAt(result, camera, clip, fixtures::kLeftHead, c.left, {Reach(fixtures::kRightHead, c.right)});
    }
    {
        SCOPED_TRACE("right head");
        ExpectHeadAt(result, camera, clip, fixtures::kRightHead, c.right, {Reach(fixtures::kLeftHead, c.left)});
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, HeadsPlacedTest, testing::Values(
    PlacementCase{"AsCaptured", kIdentity, kIdentity},
    PlacementCase{"Defaults", {120, 50, 0.45}, {120, 50, 0.45}},
    PlacementCase{"Enlarged", {-60, -100, 1.4}, {60, 30, 0.8}},
    PlacementCase{"AcrossLeftAndRightEdges", {-150, 0, 1}, {160, 0, 1}},
    PlacementCase{"AcrossTopAndBottomEdges", {0, -210, 1}, {0, 230, 1}},
    PlacementCase{"MirroredByNegativeScale", {500, 400, -0.5}, {400, 300, -0.5}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST(HeadCompositorTest, RightHeadLiesOverTheLeft)
{
    const cv::Mat camera = fixtures::TwoHeads();
    const cv::Mat clip = fixtures::GradientClip();
    const Head& left = fixtures::kLeftHead;
    const Head& right = fixtures::kRightHead;
    // The right head is moved onto the left one's place.
    const Placement onLeft{double(left.centre.x - right.centre.x), double(left.centre.y - right.centre.y), 1};
    cv::Mat result = CompositeHeads(clip, camera, With(kIdentity, onLeft));
    ExpectHeadAt(result, camera, clip, right, onLeft, {Reach(left, kIdentity)});
}

TEST(HeadCompositorTest, BlendStopsShortOfTheGrownOutlinesLastColumnAndRow)
{
    // Undilated, the left disc's outline spans columns 90..230 and rows
    // 150..290; grown by a tenth about (160, 220) it spans 83..237 and
    // 143..297, and the blend covers 83..236 and 143..296 although the
    // blurred mask reaches further.
    const cv::Mat camera = fixtures::TwoHeads();
    const cv::Mat clip = fixtures::GradientClip();
    CompositeParams params = With(kIdentity, kIdentity, true, false);
    params.stepCount = 0;
    cv::Mat result = CompositeHeads(clip, camera, params);
    EXPECT_EQ(cv::boundingRect(ChangedPixels(result, clip)), cv::Rect(83, 143, 154, 154));
}

struct BandCase {
    int red;
    bool partOfHead;
};

// A dark collar hangs below the left head, joined to it; only a red value
// above 10 makes it part of the silhouette.
TEST(HeadCompositorTest, DarkPixelsAtTheThresholdAreLeftOut)
{
    const cv::Mat clip = fixtures::GradientClip();
    for (BandCase c : {BandCase{10, false}, BandCase{11, true}, BandCase{0, false}}) {
        cv::Mat camera = fixtures::GreenScreen();
        fixtures::DrawHead(camera, fixtures::kLeftHead);
        cv::rectangle(camera, cv::Rect(130, 280, 60, 140), cv::Scalar(30, 30, c.red), cv::FILLED);
        cv::Mat result = CompositeHeads(clip, camera, With(kIdentity, kIdentity, true, false));
        const cv::Point inCollar(160, 380);
        EXPECT_EQ(At(result, inCollar.x, inCollar.y) != At(clip, inCollar.x, inCollar.y), c.partOfHead)
            << "red " << c.red;
        EXPECT_EQ(At(result, 160, 220), At(camera, 160, 220)) << "the head itself, red " << c.red;
    }
}

struct TieCase {
    std::string name;
    int upperWidth, lowerWidth;
    bool upperChosen;
};

// Two squares in the left half; the outline search lists the lower one first.
TEST(HeadCompositorTest, LargestOutlineWinsAndTheFirstListedWinsATie)
{
    const cv::Mat clip = fixtures::GradientClip();
    const std::vector<TieCase> cases = {
        {"equal areas", 40, 40, false},
        {"upper larger", 41, 40, true},
        {"lower larger", 40, 41, false},
    };
    for (const TieCase& c : cases) {
        cv::Mat camera = fixtures::GreenScreen();
        cv::rectangle(camera, cv::Rect(60, 100, c.upperWidth, 40), cv::Scalar(60, 120, 200), cv::FILLED);
        cv::rectangle(camera, cv::Rect(60, 300, c.lowerWidth, 40), cv::Scalar(200, 90, 160), cv::FILLED);
        cv::Mat result = CompositeHeads(clip, camera, With(kIdentity, kIdentity, true, false));
        const cv::Point upper(80, 120), lower(80, 320);
        EXPECT_EQ(At(result, upper.x, upper.y) == At(camera, upper.x, upper.y), c.upperChosen) << c.name;
        EXPECT_EQ(At(result, upper.x, upper.y) == At(clip, upper.x, upper.y), !c.upperChosen) << c.name;
        EXPECT_EQ(At(result, lower.x, lower.y) == At(camera, lower.x, lower.y), !c.upperChosen) << c.name;
    }
}

TEST(HeadCompositorTest, HalfWithoutAShapeOfAreaDrawsNoHead)
{
    const cv::Mat clip = fixtures::GradientClip();
    cv::Mat camera = fixtures::GreenScreen();
    fixtures::DrawHead(camera, fixtures::kRightHead);
    cv::line(camera, {40, 300}, {200, 300}, cv::Scalar(60, 120, 200)); // a line has no area
    camera.at<cv::Vec3b>(100, 100) = cv::Vec3b(60, 120, 200);
    CompositeParams params = With(kIdentity, kIdentity);
    params.stepCount = 0; // dilation would give the line a width
    cv::Mat result = CompositeHeads(clip, camera, params);
    EXPECT_EQ(cv::norm(result.colRange(0, 320), clip.colRange(0, 320), cv::NORM_INF), 0);
    EXPECT_EQ(At(result, 470, 240), At(camera, 470, 240));
}

// Values no control gives are taken as the nearest one a control gives.
TEST(HeadCompositorTest, OutOfRangeStepCountsActAsTheNearestValidOne)
{
    const cv::Mat clip = fixtures::GradientClip();
    const cv::Mat camera = fixtures::TwoHeads();
    struct {
        int iterationBorder, stepCount, sameIterationBorder, sameStepCount;
    } cases[] = {{0, 2, 1, 2}, {-3, 2, 1, 2}, {10, -1, 10, 0}};
    for (const auto& c : cases) {
        CompositeParams odd, valid;
        odd.iterationBorder = c.iterationBorder;
        odd.stepCount = c.stepCount;
        valid.iterationBorder = c.sameIterationBorder;
        valid.stepCount = c.sameStepCount;
        cv::Mat result = CompositeHeads(clip, camera, odd);
        ASSERT_FALSE(result.empty());
        EXPECT_EQ(cv::norm(result, CompositeHeads(clip, camera, valid), cv::NORM_INF), 0)
            << c.iterationBorder << " " << c.stepCount;
    }
}

// Fingerprints of composites made by the plain whole-frame version before
// any speed-up; a change here changes what visitors see.
TEST(HeadCompositorTest, KnownFixturesGiveKnownFrames)
{
    const cv::Mat clip = fixtures::GradientClip();
    CompositeParams oneHead;
    oneHead.useRight = false;
    CompositeParams tuned = With({-40, 10, 0.8}, {-200, 60, 0.7});
    tuned.colorDiff = 30;
    tuned.stepCount = 4;
    tuned.transparentBorder = 0.35f;
    tuned.iterationBorder = 3;
    struct {
        const char* name;
        cv::Mat camera;
        CompositeParams params;
        uint64_t fingerprint;
    } cases[] = {
        {"typical", fixtures::TwoHeads(), CompositeParams(), 0xa2270d6b0b14f657ull},
        {"one head", fixtures::TwoHeads(), oneHead, 0xf65e1c2b9f921c4dull},
        {"noisy", fixtures::NoisyTwoHeads(), CompositeParams(), 0x19c25a55488c46a5ull},
        {"tuned", fixtures::TwoHeads(), tuned, 0x081f82d5b3b50d51ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixtures::Fingerprint(CompositeHeads(clip, c.camera, c.params)), c.fingerprint) << c.name;
}

} // namespace
