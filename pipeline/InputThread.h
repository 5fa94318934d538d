#pragma once

#include "core/FonThread.h"
#include "pipeline/CameraClock.h"
#include "pipeline/FrameSource.h"

#include <QString>
#include <opencv2/core.hpp>

#include <array>
#include <atomic>
#include <memory>

class FullLog;
class JobThread;

// The camera worker: takes one camera frame per 50 ms step and deals it,
// with its time on the camera clock, to the compositing threads in turn.
class InputThread : public FonThread {
public:
    static constexpr int kMaxJobs = 20;

    // Opens the camera through openCamera (with an empty name). A camera
    // that does not open is reported (the application then quits); the
    // thread then runs without frames.
    explicit InputThread(FrameSourceOpener openCamera = OpenCameraSource);
    ~InputThread() override;

    // Before resuming: the receivers in the window's order, at most 20.
    void SetJobThreads(int count, JobThread* const* jobs);
    int GetJobThreadCount() const { return jobCount; }

    // Restarts the camera clock and the dealing; safe while a step runs.
    void ResetTiming();

    // Reopens the camera, or the video file named by source in its place,
    // dropping what the jobs have queued. The caller makes sure no step
    // runs meanwhile (by suspending the thread, say).
    void ReinitCamera(const QString& source);

    bool Step() override;

    // Camera time of the latest step and steps since construction or reset.
    double ElapsedMs() const { return elapsedMs.load(); }
    int FrameCount() const { return frameCount.load(); }

private:
    std::unique_ptr<FrameSource> camera;
    FrameSourceOpener openCamera;
    std::atomic<double> elapsedMs{0.0};
    FullLog* log;
    std::atomic<int> frameCount{0};
    std::array<JobThread*, kMaxJobs> jobThreads{};
    int jobCount = 0;
    std::atomic<int> current{0};
    std::shared_ptr<CameraClock> clock = std::make_shared<CameraClock>();
    cv::Mat frame; // reused by every capture
};
