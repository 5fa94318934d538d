#pragma once

#include "core/FonThread.h"
#include "core/Mutex.h"
#include "pipeline/CompositeSink.h"
#include "pipeline/DrawEvent.h"
#include "pipeline/FrameMap.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class FullLog;
class QObject;

// The end of the live pipeline. It buffers the composites by camera time,
// and every 33 ms takes the newest due one, writes it to the recording while
// recording is on, and posts an RGB copy to the window as a live DrawEvent.
class OutputThread : public FonThread, public CompositeSink {
public:
    static constexpr int kFramesPerSecond = 30;
    static constexpr int kFrameWidth = 640;
    static constexpr int kFrameHeight = 480;
    // A step that comes late repeats the frame for every slot it missed, but
    // never for more than ten seconds at once; the rest follow in the next
    // steps.
    static constexpr int kMaxFramesPerStep = 10 * kFramesPerSecond;

    // Frames are posted to receiver; the recording goes to recordingPath.
    explicit OutputThread(QObject* receiver, std::string recordingPath = "capture.avi");
    ~OutputThread() override;

    // From the compositing threads. Of the first nine frames offered after a
    // reset, those stamped later than one second are dropped: they were
    // made from camera frames taken before the camera clock was restarted.
    void AddImage(cv::Mat image, double timeMs) override;

    bool Step() override;
    void DrawImage();

    // Ends the recording in progress, if any, and with record starts a new
    // one; either way empties the buffer and restarts the writer's clock.
    void Reset(bool record);

    // Display copies in R, G, B order (default) or as the frames are.
    void SetRgb(bool value) { rgb.store(value); }

private:
    void WriteDueFrames(const cv::Mat& frame, int32_t elapsed);

    QObject* receiver;
    std::string recordingPath;
    Mutex mutex;
    FullLog* log;
    FrameMap frameMap;
    int addedCount = 0;
    int writtenCount = 0;
    uint32_t startTime;
    std::atomic<bool> rgb{true};
    std::unique_ptr<cv::VideoWriter> writer;
    bool sizeReported = false;
    DrawGate liveGate;
};
