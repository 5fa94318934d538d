/*
 * Plays a video file on a clock anchored at the first frame after an open or a seek. OpenFile
 * derives the frame interval from the file's rate plus the correction. Each Step reads one frame,
 * posts it, and sets the period to the time left until the next frame is due. SetPosition seeks
 * and drops the anchor. One mutex serialises these calls against the window's thread.
 */
#include "pipeline/VideoThread.h"

#include "pipeline/UsableFrame.h"
#include "platform/Clock.h"

#include <QMetaObject>
#include <QObject>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// A rate that gives no usable interval (a file that did not open reads 0)
// falls back to the constructed period.
double FrameIntervalMs(double framesPerSecond)
{
    // NaN, infinity, 0 and -5 all give 30 ms; 25 fps gives 40 ms.
    if (!std::isfinite(framesPerSecond) || framesPerSecond <= 0.0)
        return VideoThread::kDefaultPeriodMs;
    return 1000.0 / framesPerSecond;
}

int IdlePeriod(double intervalMs)
{
    // The interval is truncated and kept at least 1: 40.0 gives 40, and 0.5 (2000 fps) gives 1.
    return std::max(1, static_cast<int>(intervalMs));
}

} // namespace

VideoThread::VideoThread(QObject* receiverObject)
    : FonThread(true, kDefaultPeriodMs)
    , receiver(receiverObject)
{
}

VideoThread::~VideoThread() = default;

void VideoThread::OpenFile(const QString& fileName)
{
    MutexLocker lock(mutex);
    endReported = false;
    anchored = false;
    double framesPerSecond = 0.0;
    try {
        // The old file is released first, so it is closed even when the new one fails to open and
        // the rate stays 0.
        capture.release();
        if (capture.open(fileName.toStdString(), cv::CAP_FFMPEG))
            framesPerSecond = capture.get(cv::CAP_PROP_FPS);
    } catch (...) {
        capture.release();
    }
    // The correction is added before the rate is checked. For example, 25 fps with a correction of
    // 0.5 gives a 39.2 ms interval and a period of 39.
    frameIntervalMs = FrameIntervalMs(framesPerSecond + fpsCorrection);
    period = IdlePeriod(frameIntervalMs);
}

bool VideoThread::Step()
{
    // Read before the lock: a seek holding it must not shift the schedule.
    const uint32_t now = platform::NowMs();
    MutexLocker lock(mutex);
    try {
        if (!capture.isOpened() || endReported)
            return false;
        // The first frame is due now, so it is posted at once.
        if (!anchored) {
            anchored = true;
            anchorMs = now;
            framesSinceAnchor = 0;
        }
        cv::Mat frame;
        // A failed read and an unusable frame are both taken as the end of the file.
        if (!capture.read(frame) || !IsUsableFrame(frame)) {
            ReportEnd();
            return false;
        }
        cv::Mat rgb;
        cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
        gate.Post(receiver, std::move(rgb), DrawEvent::PreviewFrame);

        ++framesSinceAnchor;
        // Each offset is computed from the anchor rather than summed, so a 33.33 ms interval does
        // not drift. At 25 fps, anchored at 10000, the third frame makes due 10120.
        const auto dueOffset = static_cast<int64_t>(std::llround(framesSinceAnchor * frameIntervalMs));
        const uint32_t due = anchorMs + static_cast<uint32_t>(dueOffset);
        // Behind the clock the next frame follows at once and catches up.
        period = std::max(0, platform::ElapsedMs(now, due));
    } catch (...) {
        period = IdlePeriod(frameIntervalMs);
    }
    return false;
}

void VideoThread::ReportEnd()
{
    endReported = true;
    period = IdlePeriod(frameIntervalMs);
    // The slot is queued, so it never runs inside this thread's lock.
    if (receiver)
        QMetaObject::invokeMethod(receiver, "VideoFinished", Qt::QueuedConnection);
}

void VideoThread::SetPosition(qint64 ms)
{
    if (ms < 1)
        ms = 1;
    MutexLocker lock(mutex);
    if (!capture.isOpened())
        return;
    try {
        capture.set(cv::CAP_PROP_POS_MSEC, static_cast<double>(ms) + positionOffset);
    } catch (...) {
    }
    // With the anchor dropped, the next step posts the frame at the new position at once and
    // restarts the schedule from it.
    anchored = false;
}

void VideoThread::SetCorrection(double correction, int offset)
{
    MutexLocker lock(mutex);
    fpsCorrection = correction;
    positionOffset = offset;
}
