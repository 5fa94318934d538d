#include "PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace testing_support;

namespace {

class PairingTest : public ::testing::Test {
protected:
    void Start(std::function<void()> hook = {})
    {
        SyntheticSource::Options clip;
        clip.fps = 25;
        job = new MarkingJob(&sink, OpenerOf(clip), std::move(hook));
        job->setIndex(0);
        job->LoadVideo("clip.avi");
    }
    void TearDown() override { EXPECT_TRUE(EndThread(job)); }

    std::vector<int> ClipFrames()
    {
        std::vector<int> frames;
        for (const Handed& h : sink.Taken())
            frames.push_back(h.clipFrame);
        return frames;
    }
    std::vector<int> CameraFrames()
    {
        std::vector<int> frames;
        for (const Handed& h : sink.Taken())
            frames.push_back(h.cameraFrame);
        return frames;
    }

    LogCapture log;
    RecordingSink sink;
    JobThread* job = nullptr;
};

} // namespace

TEST_F(PairingTest, EachCompositeUsesTheClipFrameDueAtItsOwnCameraFrame)
{
    Start();
    job->setActive(true);
    // Camera frame k at 50 (k - 1) ms; at 25 fps clip frame n shows the
    // clip at 40 (n - 1) ms, so the frames due at 0, 50, 100 ... 300 ms are
    // 1, 2, 3, 4, 6, 7, 8. The frame due at the previous camera frame would
    // put the picture behind the clip's sound.
    for (int k = 1; k <= 7; ++k) {
        job->GetImage(NumberedFrame(k), 50.0 * (k - 1), 0);
        job->Step();
    }
    EXPECT_EQ(ClipFrames(), (std::vector<int>{1, 2, 3, 4, 6, 7, 8}));
    EXPECT_EQ(CameraFrames(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(sink.Taken().back().timeMs, 300.0) << "a composite carries its camera frame's time";

    // Several frames waiting before the job gets to them pair the same way.
    for (int k = 8; k <= 10; ++k)
        job->GetImage(NumberedFrame(k), 50.0 * (k - 1), 0);
    for (int i = 0; i < 3; ++i)
        job->Step();
    const std::vector<int> clipFrames = ClipFrames();
    EXPECT_EQ(std::vector<int>(clipFrames.begin() + 7, clipFrames.end()), (std::vector<int>{9, 11, 12}));

    for (int k = 11; k <= 600; ++k) {
        job->GetImage(NumberedFrame(k), 50.0 * (k - 1), 0);
        job->Step();
    }
    const JobThread::QueueState queues = job->Queues();
    EXPECT_TRUE(queues.cameraTimes.empty());
    EXPECT_EQ(queues.clipFrames, std::vector<int>{749}) << "only the newest entry stays";
    EXPECT_EQ(queues.refCounts, std::vector<int>{1});
}

TEST_F(PairingTest, PositioningCompositesEveryFrameOntoOneClipFrame)
{
    Start();
    for (int k = 1; k <= 5; ++k) {
        job->GetImage(NumberedFrame(k), 1000.0 * k, 0);
        job->Step();
    }
    EXPECT_EQ(ClipFrames(), (std::vector<int>{1, 1, 1, 1, 1}));
    const JobThread::QueueState queues = job->Queues();
    EXPECT_EQ(queues.videoPos, 1);
    EXPECT_EQ(queues.refCounts, std::vector<int>{1});
}

TEST_F(PairingTest, AFullQueueDropsTheOldestFrameWithItsClipEntry)
{
    Start();
    job->setActive(true);
    for (int k = 1; k <= 15; ++k)
        job->GetImage(NumberedFrame(k), 50.0 * (k - 1), 0);

    const JobThread::QueueState queued = job->Queues();
    EXPECT_EQ(queued.cameraTimes.size(), static_cast<size_t>(JobThread::kMaxQueuedCameraFrames));
    EXPECT_EQ(queued.cameraTimes.front(), 250.0);
    EXPECT_EQ(queued.clipFrames.size(), queued.cameraTimes.size() + 1);
    const std::vector<std::string> drops = log.LinesWith("Drop frame: queue full");
    ASSERT_EQ(drops.size(), 5u);
    EXPECT_EQ(drops.front(), "JobThread;0;13;Drop frame: queue full;0;10;");

    while (!job->Queues().cameraTimes.empty())
        job->Step();
    // Still one to one: camera frame k (at 50 (k - 1) ms) with the clip
    // frame due at its own time.
    EXPECT_EQ(CameraFrames(), (std::vector<int>{6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(ClipFrames(), (std::vector<int>{7, 8, 9, 11, 12, 13, 14, 16, 17, 18}));
    EXPECT_EQ(job->Queues().refCounts, std::vector<int>{1});
}

TEST_F(PairingTest, AFailedCompositeLosesOnlyItsOwnFrame)
{
    int calls = 0;
    Start([&calls] {
        if (++calls == 2)
            throw std::runtime_error("composite failed");
    });
    job->setActive(true);
    for (int k = 1; k <= 4; ++k) {
        job->GetImage(NumberedFrame(k), 50.0 * (k - 1), 0);
        job->Step();
    }
    EXPECT_EQ(CameraFrames(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(ClipFrames(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(job->Queues().refCounts, std::vector<int>{1});
}

namespace {

struct ClipEndCase {
    const char* name;
    int announcedFrames; // negative: the true count
    bool seekable;
    int seekLines;       // jobs that had to look the last frame up
    bool lastFrameKept;  // every composite after the end shows the clip's last frame
};

} // namespace

TEST(ClipEndTest, EveryJobShowsTheClipsLastFrameOnceTheClipHasEnded)
{
    // A 20-frame clip at 25 fps ends at 800 ms; the camera runs on for
    // three seconds at 20 frames a second, dealt in turn to three jobs as
    // the camera thread deals them. Each job reads only the clip frames due
    // at its own camera frames, so without care each would stay on a
    // different one of the clip's last frames and the recording would
    // flicker among them.
    const int clipFrames = 20;
    const ClipEndCase cases[] = {
        {"the file announces its length", -1, true, 0, true},
        {"the file announces no length", 0, true, 3, true},
        {"the file announces more frames than it holds", 25, true, 3, true},
        {"the file announces fewer frames than it holds", 15, true, 0, true},
        {"a file that can neither tell nor seek still loses no composite", 0, false, 3, false},
    };
    for (const ClipEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        RecordingSink sink;
        SyntheticSource::Options clip;
        clip.fps = 25;
        clip.frameTotal = clipFrames;
        clip.announcedFrames = c.announcedFrames;
        clip.seekable = c.seekable;
        std::vector<JobThread*> jobs;
        for (int i = 0; i < 3; ++i) {
            jobs.push_back(new MarkingJob(&sink, OpenerOf(clip)));
            jobs.back()->setIndex(i);
            jobs.back()->LoadVideo("clip.avi");
            jobs.back()->setActive(true);
        }
        const int cameraFrames = 60;
        for (int k = 1; k <= cameraFrames; ++k) {
            JobThread* job = jobs[k % 3];
            job->GetImage(NumberedFrame(k), 50.0 * (k - 1), job->index());
            job->Step();
        }

        const std::vector<Handed> handed = sink.Taken();
        EXPECT_EQ(static_cast<int>(handed.size()), cameraFrames);
        for (const Handed& h : handed) {
            const int due = static_cast<int>(h.timeMs * 0.025) + 1;
            if (due <= clipFrames) {
                EXPECT_EQ(h.clipFrame, due) << "at " << h.timeMs << " ms";
            } else if (c.lastFrameKept) {
                EXPECT_EQ(h.clipFrame, clipFrames) << "at " << h.timeMs << " ms";
            }
        }
        EXPECT_EQ(static_cast<int>(log.LinesWith("Clip end: last frame sought").size()), c.seekLines);
        for (JobThread* job : jobs)
            EXPECT_TRUE(EndThread(job));
    }
}

namespace {

class ParamsProbe : public JobThread {
public:
    using JobThread::JobThread;
    CompositeParams seen;

protected:
    cv::Mat Composite(const cv::Mat& clip, const cv::Mat&, const CompositeParams& params) override
    {
        seen = params;
        return clip.clone();
    }
};

} // namespace

TEST(JobParamsTest, DefaultsAndStoredValuesReachTheCompositeAsOneSnapshot)
{
    LogCapture log;
    auto* probe = new ParamsProbe(nullptr, OpenerOf({}));
    const CompositeParams defaults;
    const CompositeParams initial = probe->Params();
    EXPECT_EQ(initial.leftX, defaults.leftX);
    EXPECT_EQ(initial.rightScale, 0.45);
    EXPECT_EQ(initial.colorDiff, 60);
    EXPECT_EQ(initial.stepCount, 2);
    EXPECT_EQ(initial.transparentBorder, 0.2f);
    EXPECT_EQ(initial.iterationBorder, 10);
    EXPECT_TRUE(initial.useLeft && initial.useRight);

    // Out-of-range values are stored unchanged.
    probe->setLeftX(-5);
    probe->setLeftY(7);
    probe->setLeftScale(-1);
    probe->setRightX(300);
    probe->setRightY(9);
    probe->setRightScale(2.5);
    probe->setUseLeft(false);
    probe->setUseRight(false);
    probe->setColorDiff(255);
    probe->setStepCount(4);
    probe->setTransparentBorder(0.9f);
    probe->setIterationBorder(0);
    probe->CompositeFrame(NumberedFrame(1), NumberedFrame(2));
    const CompositeParams& p = probe->seen;
    EXPECT_EQ(std::vector<double>({p.leftX, p.leftY, p.leftScale, p.rightX, p.rightY, p.rightScale}),
              std::vector<double>({-5, 7, -1, 300, 9, 2.5}));
    EXPECT_FALSE(p.useLeft || p.useRight);
    EXPECT_EQ(std::vector<int>({p.colorDiff, p.stepCount, p.iterationBorder}), std::vector<int>({255, 4, 0}));
    EXPECT_EQ(p.transparentBorder, 0.9f);
    EXPECT_TRUE(EndThread(probe));
}
