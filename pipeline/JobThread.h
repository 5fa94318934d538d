#pragma once

#include "core/FonThread.h"
#include "core/Mutex.h"
#include "pipeline/CompositeParams.h"
#include "pipeline/FrameSource.h"
#include "pipeline/JobFrames.h"

#include <QString>
#include <opencv2/core.hpp>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class CompositeSink;
class FullLog;

// One compositing worker. The camera thread deals it camera frames; it
// queues each with, while recording, the clip frame due at the frame's time
// on its own clip clock, and on its own thread pairs the oldest camera frame
// with the clip frame due at its time (while positioning, with the clip
// entry queued last), composites the heads into the clip frame and hands the
// result to the writer. Once the clip has ended, it composites onto the
// clip's last frame, as every other compositing thread does. It also holds
// the compositing parameters that the window's controls write.
class JobThread : public FonThread {
public:
    // A job that composites more slowly than it is dealt frames drops its
    // oldest camera frames beyond this many (each is a full frame copy).
    static constexpr int kMaxQueuedCameraFrames = 10;
    // Clip frames skipped for one camera frame at most; a larger jump is
    // caught up over the following frames.
    static constexpr int kMaxSkipsPerFrame = 250;

    explicit JobThread(CompositeSink* output, FrameSourceOpener openClip = OpenClipSource);
    ~JobThread() override;

    void setIndex(int value) { jobIndex.store(value); }
    int index() const { return jobIndex.load(); }

    // Opens the clip and queues its first frame, dropping everything queued.
    // A clip that does not open is reported (the application then quits)
    // and leaves the job without a clip.
    void LoadVideo(const QString& path);

    // Recording on or off; stays off while no clip is open.
    void setActive(bool value);
    bool hasVideo() const { return clipOpen.load(); }
    bool isActive() const { return hasVideo() && active.load(); }

    // Queues a copy of a camera frame addressed to job addressedTo and,
    // while recording, the clip frame due at timeMs. The stamp tells whether
    // the camera clock was restarted after the frame was taken: such a frame
    // never moves the clip by its old time, and it is not composited.
    void GetImage(const cv::Mat& frame, double timeMs, int addressedTo, const FrameStamp& stamp = {});

    // Appends a clip entry: the next clip frame (next) or the last record again.
    VideoFrame* AddVideoFrame(bool next);
    // Removes the oldest clip entry.
    void DeleteLastVideoFrame();
    void ClearFrames();

    bool Step() override;

    // One composite with one snapshot of the parameters.
    cv::Mat CompositeFrame(const cv::Mat& clip, const cv::Mat& camera);
    CompositeParams Params() const;

    double leftX() const { return params.leftX.load(); }
    double leftY() const { return params.leftY.load(); }
    double leftScale() const { return params.leftScale.load(); }
    double rightX() const { return params.rightX.load(); }
    double rightY() const { return params.rightY.load(); }
    double rightScale() const { return params.rightScale.load(); }
    bool useLeft() const { return params.useLeft.load(); }
    bool useRight() const { return params.useRight.load(); }
    int colorDiff() const { return params.colorDiff.load(); }
    int stepCount() const { return params.stepCount.load(); }
    float transparentBorder() const { return params.transparentBorder.load(); }
    int iterationBorder() const { return params.iterationBorder.load(); }

    void setLeftX(double v) { params.leftX.store(v); }
    void setLeftY(double v) { params.leftY.store(v); }
    void setLeftScale(double v) { params.leftScale.store(v); }
    void setRightX(double v) { params.rightX.store(v); }
    void setRightY(double v) { params.rightY.store(v); }
    void setRightScale(double v) { params.rightScale.store(v); }
    void setUseLeft(bool v) { params.useLeft.store(v); }
    void setUseRight(bool v) { params.useRight.store(v); }
    void setColorDiff(int v) { params.colorDiff.store(v); }
    void setStepCount(int v) { params.stepCount.store(v); }
    void setTransparentBorder(float v) { params.transparentBorder.store(v); }
    void setIterationBorder(int v) { params.iterationBorder.store(v); }

    // What is queued, oldest first, for diagnostics and tests.
    struct QueueState {
        std::vector<double> cameraTimes;
        std::vector<int> clipFrames; // frame number of each clip entry
        std::vector<int> refCounts;  // reference count of each clip entry's record
        int videoPos = -1;
    };
    QueueState Queues();

protected:
    // The compositing itself; tests replace it.
    virtual cv::Mat Composite(const cv::Mat& clip, const cv::Mat& camera, const CompositeParams& params);

private:
    struct AtomicParams {
        std::atomic<double> leftX, leftY, leftScale, rightX, rightY, rightScale;
        std::atomic<bool> useLeft, useRight;
        std::atomic<int> colorDiff, stepCount;
        std::atomic<float> transparentBorder;
        std::atomic<int> iterationBorder;
        explicit AtomicParams(const CompositeParams& d);
    };

    int DueClipFrame(double timeMs) const;
    void SkipClipFrames(int target, int timeUsed);
    void NoteClipEnd();
    std::unique_ptr<VideoFrame> ClipsLastFrame();
    cv::Mat SeekClipsLastFrame();
    void AppendRecord(std::unique_ptr<VideoFrame> record);
    void DropOldestCameraFrame();
    void CheckClipFrameSize(const cv::Mat& frame);
    void ReleaseAll();

    Mutex mutex;
    CompositeSink* output;
    FrameSourceOpener openClip;
    std::deque<InputFrame> inputFrames;
    std::deque<VideoFrame*> videoFrames;
    AtomicParams params{CompositeParams()};
    std::atomic<bool> active{false};
    VideoFrame* lastVideoFrame = nullptr;
    int videoPos = -1;
    double fpsPerMs = 0.0;
    ClipEnd clipEnd;
    std::unique_ptr<FrameSource> clip;
    std::atomic<bool> clipOpen{false};
    FullLog* log;
    std::atomic<int> jobIndex{-1};
};
