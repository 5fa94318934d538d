/*
 * Wraps an OpenCV capture of either a V4L2 device or a file read through FFmpeg as a FrameSource,
 * and picks what the camera and clip openers open. Each frame method first checks that the capture
 * is open. A failed read or grab of a looping file rewinds to frame 0 and tries once more.
 */
#include "pipeline/CaptureSource.h"

#include "core/RegularFile.h"

#include <climits>
#include <cmath>
#include <cstdlib>

CaptureSource::CaptureSource(int device)
{
    try {
        capture.open(device, cv::CAP_V4L2);
    } catch (const cv::Exception&) {
        // An exception from the open leaves the capture released, so IsOpened reports false
        // instead of the constructor throwing.
        capture.release();
    }
}

CaptureSource::CaptureSource(const std::string& path, bool loopAtEnd) : loop(loopAtEnd)
{
    try {
        // Naming the back end keeps a '%d' in a file name from being read as
        // an image sequence and keeps other readers out of the way.
        capture.open(path, cv::CAP_FFMPEG);
    } catch (const cv::Exception&) {
        capture.release();
    }
}

bool CaptureSource::IsOpened() const
{
    return capture.isOpened();
}

bool CaptureSource::Read(cv::Mat& frame)
{
    if (!capture.isOpened())
        return false;
    if (capture.read(frame) && !frame.empty())
        return true;
    // Without loop, Rewind fails, so the end of a file is a plain false; with loop, frame 0 is
    // read next.
    return Rewind() && capture.read(frame) && !frame.empty();
}

bool CaptureSource::Skip()
{
    if (!capture.isOpened())
        return false;
    if (capture.grab())
        return true;
    return Rewind() && capture.grab();
}

double CaptureSource::Fps() const
{
    if (!capture.isOpened())
        return 0.0;
    const double fps = capture.get(cv::CAP_PROP_FPS);
    // NaN, infinite, zero or negative properties all come out as 0, the interface's "none".
    return std::isfinite(fps) && fps > 0.0 ? fps : 0.0;
}

int CaptureSource::FrameCount() const
{
    if (!capture.isOpened())
        return 0;
    const double count = capture.get(cv::CAP_PROP_FRAME_COUNT);
    // Counts below 1 or beyond int's range count as none instead of overflowing the cast.
    return std::isfinite(count) && count >= 1.0 && count <= INT_MAX ? static_cast<int>(count) : 0;
}

bool CaptureSource::Seek(int index)
{
    if (!capture.isOpened() || index < 0)
        return false;
    return capture.set(cv::CAP_PROP_POS_FRAMES, index);
}

bool CaptureSource::Rewind()
{
    return loop && capture.set(cv::CAP_PROP_POS_FRAMES, 0);
}

std::unique_ptr<FrameSource> OpenCameraSource(const QString& name)
{
    if (!name.isEmpty())
        return std::make_unique<CaptureSource>(name.toStdString(), false);
    const char* standIn = std::getenv("MIRVELANTO_CAMERA");
    if (standIn && *standIn)
        return std::make_unique<CaptureSource>(std::string(standIn), true);
    return std::make_unique<CaptureSource>(0);
}

std::unique_ptr<FrameSource> OpenClipSource(const QString& path)
{
    // A clip that is not a regular file is missing: a FIFO would hold the
    // opening for good.
    if (!IsRegularFile(path))
        return std::make_unique<CaptureSource>();
    return std::make_unique<CaptureSource>(path.toStdString(), false);
}
