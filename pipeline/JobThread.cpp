#include "pipeline/JobThread.h"

#include "core/FullLog.h"
#include "core/UserMessages.h"
#include "pipeline/CompositeSink.h"
#include "pipeline/HeadCompositor.h"
#include "pipeline/TraceTime.h"

#include <climits>
#include <cmath>
#include <set>

namespace {

const char* const kTag = "JobThread";

} // namespace

JobThread::AtomicParams::AtomicParams(const CompositeParams& d)
    : leftX(d.leftX), leftY(d.leftY), leftScale(d.leftScale)
    , rightX(d.rightX), rightY(d.rightY), rightScale(d.rightScale)
    , useLeft(d.useLeft), useRight(d.useRight)
    , colorDiff(d.colorDiff), stepCount(d.stepCount)
    , transparentBorder(d.transparentBorder), iterationBorder(d.iterationBorder)
{
}

JobThread::JobThread(CompositeSink* sink, FrameSourceOpener opener)
    : FonThread(true, 30)
    , output(sink)
    , openClip(std::move(opener))
    , log(FullLog::GetInstance())
{
    SetName("JobThread");
}

JobThread::~JobThread()
{
    ReleaseAll();
    clip.reset();
    FullLog::Release(false);
}

void JobThread::setActive(bool value)
{
    active.store(value && clipOpen.load());
}

void JobThread::LoadVideo(const QString& path)
{
    MutexLocker lock(mutex);
    clip.reset();
    clipOpen.store(false);

    std::unique_ptr<FrameSource> opened;
    try {
        if (openClip)
            opened = openClip(path);
    } catch (...) {
        opened.reset();
    }
    if (opened && opened->IsOpened()) {
        clip = std::move(opened);
        clipOpen.store(true);
    } else {
        ReportFatalError(QStringLiteral(
            "Не загрузить видео!\r\n Проверьте наличие файла и наличие требуемых кодеков."));
    }

    videoPos = 0;
    clipEnd = ClipEnd();
    clipEnd.announced = clip ? clip->FrameCount() : 0;
    const double fps = clip ? clip->Fps() : 0.0;
    fpsPerMs = std::isfinite(fps) && fps > 0.0 ? fps / 1000.0 : 0.0;
    ClearFrames();
    if (clip && AddVideoFrame(true))
        CheckClipFrameSize(lastVideoFrame->image);
}

void JobThread::CheckClipFrameSize(const cv::Mat& frame)
{
    // The recording is 640x480; the writer scales other sizes, but the
    // clip is still not what the catalogue promises.
    if (frame.cols != 640 || frame.rows != 480)
        log->AddLine(kTag, -3, 0, "Clip frame is not 640x480", frame.cols, frame.rows);
}

void JobThread::GetImage(const cv::Mat& frame, double timeMs, int addressedTo, const FrameStamp& stamp)
{
    const int own = jobIndex.load();
    if (own >= 0 && own != addressedTo)
        return;
    if (!IsUsableFrame(frame))
        return;

    MutexLocker lock(mutex);
    inputFrames.push_back(InputFrame{frame.clone(), timeMs, stamp});

    // Read active before asking about the reset: the window restarts the
    // camera clock before it switches recording on, so a job seen recording
    // already sees that restart.
    if (clip && active.load()) {
        double time = timeMs;
        if (stamp.TakenBeforeReset()) {
            log->AddLine(kTag, TruncatedMs(timeMs), videoPos, "time=0", videoPos, TruncatedMs(timeMs));
            time = 0.0;
        }
        const int timeUsed = TruncatedMs(time);
        int target = DueClipFrame(time);
        if (target < videoPos)
            target = videoPos;
        SkipClipFrames(target, timeUsed);
        AddVideoFrame(target > videoPos);
        log->AddLine(kTag, timeUsed, videoPos, "GetImage", own, static_cast<int>(videoFrames.size()));
    }

    while (inputFrames.size() > static_cast<size_t>(kMaxQueuedCameraFrames))
        DropOldestCameraFrame();
}

// Clip frame n shows the clip at (n - 1) / fps: it is due from that time on,
// as the clip's sound is heard, and not a frame later.
int JobThread::DueClipFrame(double timeMs) const
{
    const double exact = fpsPerMs * timeMs;
    if (!(exact > 0.0))
        return 0;
    if (exact >= static_cast<double>(INT_MAX - 1))
        return INT_MAX;
    return static_cast<int>(exact) + 1;
}

void JobThread::SkipClipFrames(int target, int timeUsed)
{
    for (int skipped = 0; target > videoPos + 1 && skipped < kMaxSkipsPerFrame; ++skipped) {
        // From the announced end on, a frame skipped may be the clip's last,
        // which is wanted once the end is met: keep a copy. One frame
        // converted and copied costs far less than looking it up afterwards.
        bool got;
        if (clipEnd.announced > 0 && videoPos + 1 >= clipEnd.announced) {
            cv::Mat frame;
            got = clip->Read(frame);
            if (got && IsUsableFrame(frame)) {
                clipEnd.seen = frame.clone();
                clipEnd.seenNumber = videoPos + 1;
            }
        } else {
            got = clip->Skip();
        }
        if (!got)
            NoteClipEnd();
        ++videoPos;
        if (!got) {
            // The clip has ended and every further read gives nothing, so
            // go straight to where those reads would have led.
            videoPos = target - 1;
        }
        log->AddLine(kTag, timeUsed, videoPos, "Пропускаем frames", jobIndex.load());
        if (!got)
            break;
    }
}

void JobThread::DropOldestCameraFrame()
{
    // A clip entry goes with the camera frame, so every camera frame left is
    // still paired with the clip frame due at its own time.
    const double dropped = inputFrames.front().timeMs;
    inputFrames.pop_front();
    if (videoFrames.size() > 1)
        DeleteLastVideoFrame();
    log->AddLine(kTag, TruncatedMs(dropped), videoPos, "Drop frame: queue full", jobIndex.load(),
                 static_cast<int>(inputFrames.size()));
}

VideoFrame* JobThread::AddVideoFrame(bool next)
{
    MutexLocker lock(mutex);
    if (next) {
        cv::Mat frame;
        const bool came = clip && clip->Read(frame);
        if (clip && !came)
            NoteClipEnd();
        ++videoPos;
        if (came && IsUsableFrame(frame)) {
            auto record = std::make_unique<VideoFrame>();
            record->image = frame.clone();
            record->frameNumber = videoPos;
            AppendRecord(std::move(record));
            log->AddLine(kTag, -2, 1, "AddVideoFrame: add", lastVideoFrame->frameNumber,
                         lastVideoFrame->refCount);
            return lastVideoFrame;
        }
        if (!came) {
            if (std::unique_ptr<VideoFrame> last = ClipsLastFrame()) {
                AppendRecord(std::move(last));
                log->AddLine(kTag, -2, 0, "AddVideoFrame: frame == null", lastVideoFrame->frameNumber,
                             lastVideoFrame->refCount);
                return lastVideoFrame;
            }
        }
    }
    if (!lastVideoFrame)
        return nullptr;
    videoFrames.push_back(lastVideoFrame);
    ++lastVideoFrame->refCount;
    log->AddLine(kTag, -2, 0, next ? "AddVideoFrame: frame == null" : "AddVideoFrame: copy",
                 lastVideoFrame->frameNumber, lastVideoFrame->refCount);
    return lastVideoFrame;
}

void JobThread::AppendRecord(std::unique_ptr<VideoFrame> record)
{
    record->refCount = 1;
    videoFrames.push_back(record.get());
    lastVideoFrame = record.release();
}

void JobThread::NoteClipEnd()
{
    // Every read fails from the first failure on: the reads before it
    // counted the clip's frames.
    if (clipEnd.met)
        return;
    clipEnd.met = true;
    clipEnd.lastNumber = videoPos;
}

// A record of the clip's last frame when the record read last is another
// frame; null when there is none to be had, and the record read last stays.
std::unique_ptr<VideoFrame> JobThread::ClipsLastFrame()
{
    if (!clipEnd.met || clipEnd.lastNumber < 1)
        return nullptr;
    cv::Mat image;
    if (clipEnd.seenNumber == clipEnd.lastNumber)
        image = clipEnd.seen;
    clipEnd.seen.release();
    if (lastVideoFrame && lastVideoFrame->frameNumber == clipEnd.lastNumber)
        return nullptr;
    if (image.empty() && !clipEnd.sought) {
        clipEnd.sought = true;
        image = SeekClipsLastFrame();
    }
    if (image.empty())
        return nullptr;
    auto record = std::make_unique<VideoFrame>();
    record->image = image;
    record->frameNumber = clipEnd.lastNumber;
    return record;
}

// Only when the file's announced length was wrong: a seek decodes from the
// key frame before the target, up to some hundred milliseconds on the
// camera thread under this job's lock, once per load.
cv::Mat JobThread::SeekClipsLastFrame()
{
    cv::Mat frame;
    cv::Mat last;
    if (clip->Seek(clipEnd.lastNumber - 1)) {
        // Reading on to the end finds the last frame also when the seek
        // lands early, and leaves the clip at its end as before.
        while (clip->Read(frame)) {
            if (IsUsableFrame(frame))
                last = frame.clone();
        }
    }
    log->AddLine(kTag, -2, last.empty() ? 0 : 1, "Clip end: last frame sought", clipEnd.lastNumber);
    return last;
}

void JobThread::DeleteLastVideoFrame()
{
    MutexLocker lock(mutex);
    if (videoFrames.empty())
        return;
    VideoFrame* record = videoFrames.front();
    videoFrames.pop_front();
    --record->refCount;
    log->AddLine(kTag, -2, 0, "DeleteLastVideoFrame: dec", record->frameNumber, record->refCount);
    if (record->refCount < 1) {
        log->AddLine(kTag, -2, -1, "DeleteLastVideoFrame: delete", record->frameNumber);
        if (record->image.empty())
            log->AddLine(kTag, -2, 0, "DeleteLastVideoFrame: lost frame!!!", record->frameNumber);
        if (record == lastVideoFrame)
            lastVideoFrame = nullptr;
        delete record;
    }
}

void JobThread::ClearFrames()
{
    MutexLocker lock(mutex);
    inputFrames.clear();
    while (!videoFrames.empty())
        DeleteLastVideoFrame();
    lastVideoFrame = nullptr;
}

void JobThread::ReleaseAll()
{
    MutexLocker lock(mutex);
    inputFrames.clear();
    std::set<VideoFrame*> records(videoFrames.begin(), videoFrames.end());
    if (lastVideoFrame)
        records.insert(lastVideoFrame);
    videoFrames.clear();
    lastVideoFrame = nullptr;
    for (VideoFrame* record : records)
        delete record;
}

bool JobThread::Step()
{
    try {
        MutexLocker lock(mutex);
        if (inputFrames.empty())
            return false;
        // While recording, the oldest camera frame's own clip entry is the
        // second oldest: the oldest belongs to the frame before it. Paired
        // with that one, the picture would lag the clip's sound by one
        // camera period for every compositing thread.
        if (videoFrames.size() > 1)
            DeleteLastVideoFrame();
        if (!videoFrames.empty()) {
            try {
                const VideoFrame* entry = videoFrames.front();
                const InputFrame& camera = inputFrames.front();
                if (camera.stamp.TakenBeforeReset()) {
                    // Its time belongs to the clock before recording was
                    // switched; the writer would file it under that time.
                    log->AddLine(kTag, TruncatedMs(camera.timeMs), videoPos, "Drop frame: old camera time",
                                 jobIndex.load());
                } else if (!entry->image.empty()) {
                    cv::Mat result = CompositeFrame(entry->image, camera.image);
                    if (!result.empty() && output)
                        output->AddImage(std::move(result), camera.timeMs);
                }
            } catch (...) {
                // A failed composite loses this one frame only.
            }
        }
        inputFrames.pop_front();
    } catch (...) {
        // The next step starts afresh.
    }
    return false;
}

CompositeParams JobThread::Params() const
{
    CompositeParams p;
    p.leftX = params.leftX.load();
    p.leftY = params.leftY.load();
    p.leftScale = params.leftScale.load();
    p.rightX = params.rightX.load();
    p.rightY = params.rightY.load();
    p.rightScale = params.rightScale.load();
    p.useLeft = params.useLeft.load();
    p.useRight = params.useRight.load();
    p.colorDiff = params.colorDiff.load();
    p.stepCount = params.stepCount.load();
    p.transparentBorder = params.transparentBorder.load();
    p.iterationBorder = params.iterationBorder.load();
    return p;
}

cv::Mat JobThread::CompositeFrame(const cv::Mat& clipFrame, const cv::Mat& camera)
{
    return Composite(clipFrame, camera, Params());
}

cv::Mat JobThread::Composite(const cv::Mat& clipFrame, const cv::Mat& camera, const CompositeParams& snapshot)
{
    return CompositeHeads(clipFrame, camera, snapshot);
}

JobThread::QueueState JobThread::Queues()
{
    MutexLocker lock(mutex);
    QueueState state;
    for (const InputFrame& frame : inputFrames)
        state.cameraTimes.push_back(frame.timeMs);
    for (const VideoFrame* record : videoFrames) {
        state.clipFrames.push_back(record->frameNumber);
        state.refCounts.push_back(record->refCount);
    }
    state.videoPos = videoPos;
    return state;
}
