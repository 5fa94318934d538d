#include "pipeline/OutputThread.h"

#include "core/FullLog.h"
#include "pipeline/FrameSource.h"
#include "pipeline/TraceTime.h"
#include "platform/Clock.h"

#include <opencv2/imgproc.hpp>

#include <unistd.h>

namespace {

const char* const kTag = "OutThread";

} // namespace

OutputThread::OutputThread(QObject* window, std::string path)
    : FonThread(true, 33)
    , receiver(window)
    , recordingPath(std::move(path))
    , log(FullLog::GetInstance())
    , frameMap(false)
    , startTime(platform::NowMs())
{
    SetName("OutputThread");
    frameMap.SetOwner(true);
}

OutputThread::~OutputThread()
{
    if (writer)
        writer->release();
    writer.reset();
    FullLog::Release(false);
}

void OutputThread::AddImage(cv::Mat image, double timeMs)
{
    const int t = TruncatedMs(timeMs);
    log->AddLine(kTag, t, 0, "AddImage start");
    if (!IsUsableFrame(image))
        return;
    {
        MutexLocker lock(mutex);
        ++addedCount;
        if (addedCount < 10 && timeMs > 1000.0) {
            log->AddLine(kTag, t, 0, "Пропуск события", addedCount, t);
            return;
        }
        frameMap.Add(t, std::move(image));
    }
    log->AddLine(kTag, t, 0, "AddImage");
}

bool OutputThread::Step()
{
    try {
        DrawImage();
    } catch (...) {
        // The next step draws afresh.
    }
    return false;
}

void OutputThread::DrawImage()
{
    MutexLocker lock(mutex);
    const int32_t elapsed = platform::ElapsedMs(startTime, platform::NowMs());
    // A time of 0 or less asks the buffer for its earliest frame, due or not.
    if (elapsed < 1)
        return;
    const cv::Mat frame = frameMap.Get(elapsed);
    if (frame.empty())
        return;

    if (writer)
        WriteDueFrames(frame, elapsed);

    cv::Mat copy;
    if (rgb.load())
        cv::cvtColor(frame, copy, cv::COLOR_BGR2RGB);
    else
        copy = frame.clone();
    if (liveGate.Post(receiver, std::move(copy), DrawEvent::LiveFrame))
        log->AddLine(kTag, elapsed, 0, "DrawImage");
}

void OutputThread::WriteDueFrames(const cv::Mat& frame, int32_t elapsed)
{
    // The recording keeps real time at its declared rate: slot k shows what
    // was due k/30 s after the reset, and a late step repeats the frame for
    // the slots it missed.
    const int64_t due = int64_t{elapsed} * kFramesPerSecond / 1000 + 1;
    if (writtenCount >= due)
        return;

    cv::Mat scaled;
    const cv::Mat* out = &frame;
    if (frame.cols != kFrameWidth || frame.rows != kFrameHeight) {
        // The writer drops frames of any other size without a word.
        cv::resize(frame, scaled, cv::Size(kFrameWidth, kFrameHeight));
        out = &scaled;
        if (!sizeReported) {
            sizeReported = true;
            log->AddLine(kTag, elapsed, writtenCount, "Frame is not 640x480, scaled", frame.cols, frame.rows);
        }
    }
    for (int n = 0; writtenCount < due && n < kMaxFramesPerStep; ++n) {
        writer->write(*out);
        ++writtenCount;
        log->AddLine(kTag, elapsed, writtenCount, "Write frame");
    }
}

void OutputThread::Reset(bool record)
{
    MutexLocker lock(mutex);
    if (writer) {
        // Fill the recording up to the moment it ends; a failure there must
        // not keep the file from being completed.
        std::unique_ptr<cv::VideoWriter> old;
        try {
            const int32_t elapsed = platform::ElapsedMs(startTime, platform::NowMs());
            if (elapsed >= 1) {
                const cv::Mat last = frameMap.Get(elapsed);
                if (!last.empty())
                    WriteDueFrames(last, elapsed);
            }
        } catch (...) {
        }
        old = std::move(writer);
        old->release();
    }

    if (record) {
        ::unlink(recordingPath.c_str()); // a file only, never a folder in its place
        auto opened = std::make_unique<cv::VideoWriter>();
        try {
            // FFmpeg by name: other back ends would be tried and warn first.
            opened->open(recordingPath, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('D', 'I', 'V', 'X'), kFramesPerSecond,
                         cv::Size(kFrameWidth, kFrameHeight), true);
        } catch (const cv::Exception&) {
        }
        if (opened->isOpened())
            writer = std::move(opened);
        else
            log->AddLine(kTag, 0, 0, "VideoWriter: cannot open " + recordingPath);
    }

    frameMap.Clear();
    addedCount = 0;
    writtenCount = 0;
    sizeReported = false;
    startTime = platform::NowMs();
}
