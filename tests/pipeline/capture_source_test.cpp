#include "LivePipeline.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testing_support;

namespace {

int ReadAll(FrameSource& source, int limit)
{
    int frames = 0;
    cv::Mat frame;
    while (frames < limit && source.Read(frame) && IsUsableFrame(frame))
        ++frames;
    return frames;
}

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
    EXPECT_TRUE(clip->Skip());
    EXPECT_EQ(ReadAll(*clip, 100), 4);
    EXPECT_FALSE(clip->Skip());

    ::setenv("MIRVELANTO_CAMERA", file.toStdString().c_str(), 1);
    std::unique_ptr<FrameSource> camera = OpenCameraSource(QString());
    ::unsetenv("MIRVELANTO_CAMERA");
    ASSERT_TRUE(camera->IsOpened());
    EXPECT_EQ(ReadAll(*camera, 12), 12) << "the stand-in starts over at its end";

    EXPECT_EQ(ReadAll(*OpenCameraSource(file), 100), 5) << "a file named for the camera is read once";
    EXPECT_FALSE(OpenClipSource(dir.filePath("missing.avi"))->IsOpened());
    EXPECT_EQ(OpenClipSource(dir.filePath("missing.avi"))->Fps(), 0.0);
}
