#include "pipeline/FrameMap.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// One call on the buffer. For Add, `time` is the frame's time; for Get and
// GetAndAdvance, `expect` is the number of the Add whose frame comes back
// (-1: none).
struct Op {
    char kind; // 'A' Add, 'G' Get, 'V' GetAndAdvance, 'C' Clear
    int time;
    int expect = -1;
};

struct Case {
    std::string name;
    std::vector<Op> ops;
    std::set<int> dropped; // numbers of the Adds whose frames the buffer let go
    int size;
    int firstTime;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

cv::Mat Tagged(int tag)
{
    return cv::Mat(1, 1, CV_32SC1, cv::Scalar(tag));
}

int TagOf(const cv::Mat& frame)
{
    return frame.empty() ? -1 : frame.at<int>(0, 0);
}

// The test keeps one reference to every frame it adds; a count of one left
// means the buffer has dropped its own.
bool HeldByBuffer(const cv::Mat& kept)
{
    return kept.u->refcount > 1;
}

class FrameMapSequence : public testing::TestWithParam<Case> {};

TEST_P(FrameMapSequence, KeepsReturnsAndDropsTheRightFrames)
{
    const Case& c = GetParam();
    FrameMap map(true);
    std::vector<cv::Mat> added;
    for (size_t i = 0; i < c.ops.size(); ++i) {
        const Op& op = c.ops[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (op.kind) {
        case 'A':
            added.push_back(Tagged(static_cast<int>(added.size())));
            map.Add(op.time, added.back());
            break;
        case 'G':
            EXPECT_EQ(TagOf(map.Get(op.time)), op.expect);
            break;
        case 'V':
            EXPECT_EQ(TagOf(map.GetAndAdvance(op.time)), op.expect);
            break;
        case 'C':
            map.Clear();
            break;
        }
    }
    for (size_t i = 0; i < added.size(); ++i)
        EXPECT_EQ(!HeldByBuffer(added[i]), c.dropped.count(static_cast<int>(i)) == 1) << "frame " << i;
    EXPECT_EQ(map.Size(), c.size);
    EXPECT_EQ(map.IsEmpty(), c.size == 0);
    EXPECT_EQ(map.FirstTime(), c.firstTime);
}

INSTANTIATE_TEST_SUITE_P(Rules, FrameMapSequence, testing::Values(
    Case{"EmptyGetAndClear", {{'G', 100}, {'G', 0}, {'C', 0}}, {}, 0, -1},
    Case{"LoneEntryDropsSameAndEarlierTimes",
         {{'A', 100}, {'A', 100}, {'A', 90}, {'A', 101}}, {1, 2}, 2, 100},
    Case{"FirstAddIsNeverLate", {{'A', -20}}, {}, 1, -20},
    Case{"TwoEntriesAcceptEarlierButNotStoredTimes",
         {{'A', 100}, {'A', 200}, {'A', 50}, {'A', 200}}, {3}, 3, 50},
    Case{"GetReturnsNewestDueAndDropsOlder",
         {{'A', 100}, {'A', 200}, {'A', 300},
          {'G', 250, 1}, {'G', 250, 1}, {'G', 300, 2}},
         {0, 1}, 1, 300},
    Case{"GetBeforeEverythingChangesNothing",
         {{'A', 100}, {'A', 200}, {'G', 99, -1}}, {}, 2, 100},
    Case{"GetAtExactTimeIsDue", {{'A', 100}, {'A', 200}, {'G', 200, 1}}, {0}, 1, 200},
    Case{"GetAtZeroKeepsALoneEntry", {{'A', 100}, {'G', 0, 0}, {'G', -5, 0}}, {}, 1, 100},
    Case{"GetAtZeroOrBelowAdvancesPastTheFirst",
         {{'A', 100}, {'A', 200}, {'A', 300}, {'G', -7, 1}, {'G', 0, 2}, {'G', 0, 2}},
         {0, 1}, 1, 300},
    Case{"LoneEntryLeftByGetRejectsLateFrames",
         {{'A', 100}, {'A', 200}, {'G', 250, 1}, {'A', 150}, {'A', 260}}, {0, 2}, 2, 200},
    Case{"GetAndAdvanceMovesToTheLaterFrame",
         {{'A', 100}, {'A', 200}, {'A', 300}, {'V', 150, 1}}, {0}, 2, 200},
    Case{"GetAndAdvanceKeepsTheOnlyFrame", {{'A', 100}, {'V', 150, 0}}, {}, 1, 100},
    Case{"GetAndAdvanceWithNothingDueStillAdvances",
         {{'A', 100}, {'A', 200}, {'V', 50, 1}}, {0}, 1, 200},
    Case{"ClearDropsEverything",
         {{'A', 100}, {'A', 200}, {'C', 0}, {'G', 300, -1}}, {0, 1}, 0, -1}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(FrameMapTest, ResultSharesTheStoredFrame)
{
    FrameMap map(true);
    cv::Mat frame = Tagged(7);
    map.Add(10, frame);
    cv::Mat got = map.Get(10);
    EXPECT_EQ(got.data, frame.data);
}

TEST(FrameMapTest, DestructorDropsStoredFrames)
{
    cv::Mat a = Tagged(1), b = Tagged(2);
    {
        FrameMap map(true);
        map.Add(1, a);
        map.Add(2, b);
        ASSERT_TRUE(HeldByBuffer(a) && HeldByBuffer(b));
    }
    EXPECT_FALSE(HeldByBuffer(a));
    EXPECT_FALSE(HeldByBuffer(b));
}

// Compositing threads add out of order while the writer takes frames: what
// the writer gets is always due and never older than what it got before.
TEST(FrameMapTest, ConcurrentAddsAndGetsStayOrdered)
{
    FrameMap map(true);
    constexpr int kThreads = 4, kPerThread = 500, kLast = kThreads * kPerThread;
    std::vector<std::thread> adders;
    for (int t = 0; t < kThreads; ++t)
        adders.emplace_back([&map, t] {
            for (int i = 0; i < kPerThread; ++i) {
                int time = 1 + i * kThreads + t;
                map.Add(time, Tagged(time));
            }
        });
    int lastTaken = -1;
    for (int time = 1; time <= kLast; time += 3) {
        int taken = TagOf(map.Get(time));
        if (taken == -1)
            continue;
        EXPECT_LE(taken, time);
        EXPECT_GE(taken, lastTaken);
        lastTaken = taken;
    }
    for (auto& t : adders)
        t.join();
    EXPECT_EQ(TagOf(map.Get(kLast)), kLast);
    EXPECT_EQ(map.Size(), 1);
}

} // namespace
