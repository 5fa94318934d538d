/*
 * Checks the clip and camera FrameSources from OpenClipSource and OpenCameraSource, then a set of
 * three MarkingJobs fed a real clip. It confirms that every composite made after the clip's end
 * shows the clip's last frame. ReadAll counts usable frames, SamePicture compares pictures
 * exactly, and PictureSink keeps the whole composites under a mutex so they can be read back.
 */
#include "LivePipeline.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testing_support;

namespace {

int ReadAll(FrameSource& source, int limit, cv::Mat* last = nullptr)
{
    int frames = 0;
    cv::Mat frame;
    // Counting stops at the limit, at a failed Read, or at a frame that IsUsableFrame rejects.
    while (frames < limit && source.Read(frame) && IsUsableFrame(frame)) {
        ++frames;
        if (last)
            *last = frame.clone();
    }
    return frames;
}

bool SamePicture(const cv::Mat& a, const cv::Mat& b)
{
    // Size and type are compared first because cv::norm needs them to match. A NORM_INF of 0 means
    // no channel of any pixel differs.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Composites with their whole pictures.
class PictureSink : public CompositeSink {
public:
    void AddImage(cv::Mat image, double timeMs) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        taken.push_back({std::move(image), timeMs});
    }
    struct Composite {
        cv::Mat image;
        double timeMs;
    };
    std::vector<Composite> Taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return taken;
    }

private:
    std::mutex mutex;
    std::vector<Composite> taken;
};

} // namespace

TEST(CaptureSourceTest, AClipIsReadOnceThroughAndACameraStandInLoops)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("five frames.avi");
    ASSERT_TRUE(WriteClip(file.toStdString(), 5, 25));

    std::unique_ptr<FrameSource> clip = OpenClipSource(file);
    ASSERT_TRUE(clip->IsOpened());
    EXPECT_EQ(clip->Fps(), 25.0);
    EXPECT_EQ(clip->FrameCount(), 5);
    // Skip uses up the first of the five frames, which leaves four to read before Skip fails at
    // the end.
    EXPECT_TRUE(clip->Skip());
    cv::Mat last;
    EXPECT_EQ(ReadAll(*clip, 100, &last), 4);
    EXPECT_FALSE(clip->Skip());
    // Past its end a clip still goes back to its last frame, and ends again.
    ASSERT_TRUE(clip->Seek(4));
    cv::Mat sought;
    ASSERT_TRUE(clip->Read(sought));
    EXPECT_TRUE(SamePicture(sought, last));
    EXPECT_FALSE(clip->Read(sought));

    ::setenv("MIRVELANTO_CAMERA", file.toStdString().c_str(), 1);
    std::unique_ptr<FrameSource> camera = OpenCameraSource(QString());
    ::unsetenv("MIRVELANTO_CAMERA");
    ASSERT_TRUE(camera->IsOpened());
    EXPECT_EQ(ReadAll(*camera, 12), 12) << "the stand-in starts over at its end";

    EXPECT_EQ(ReadAll(*OpenCameraSource(file), 100), 5) << "a file named for the camera is read once";
    EXPECT_FALSE(OpenClipSource(dir.filePath("missing.avi"))->IsOpened());
    EXPECT_EQ(OpenClipSource(dir.filePath("missing.avi"))->Fps(), 0.0);
}

TEST(CaptureSourceTest, EveryJobShowsARealClipsLastFrameOnceItHasEnded)
{
    LogCapture log;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("clip.avi");
    // Twenty frames at 25 fps end at 800 ms.
    const int clipFrames = 20; // 0.8 s at 25 fps
    ASSERT_TRUE(WriteClip(file.toStdString(), clipFrames, 25));
    cv::Mat last;
    ASSERT_EQ(ReadAll(*OpenClipSource(file), 100, &last), clipFrames);

    PictureSink sink;
    std::vector<JobThread*> jobs;
    for (int i = 0; i < 3; ++i) {
        jobs.push_back(new MarkingJob(&sink, OpenClipSource));
        jobs.back()->setIndex(i);
        jobs.back()->LoadVideo(file);
        jobs.back()->setActive(true);
    }
    // Camera frame k goes to job k % 3 at 50 * (k - 1) ms. Times of 800 ms or more belong to k =
    // 17 to 40, which gives the 24 composites counted below.
    for (int k = 1; k <= 40; ++k) {
        JobThread* job = jobs[k % 3];
        job->GetImage(NumberedFrame(k), 50.0 * (k - 1), job->index());
        job->Step();
    }

    int afterEnd = 0;
    for (const PictureSink::Composite& c : sink.Taken()) {
        if (c.timeMs < 800.0)
            continue;
        ++afterEnd;
        // The first row carries the camera frame's number.
        EXPECT_TRUE(SamePicture(c.image.rowRange(1, c.image.rows), last.rowRange(1, last.rows)))
            << "at " << c.timeMs << " ms";
    }
    EXPECT_EQ(afterEnd, 24);
    EXPECT_TRUE(log.LinesWith("Clip end: last frame sought").empty())
        << "the file's announced length spares the look-up";
    for (JobThread* job : jobs)
        EXPECT_TRUE(EndThread(job));
}
