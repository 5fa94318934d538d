/*
 * Runs the camera worker. Each step reads one frame, stamps it with the shared camera clock and
 * hands it to the next compositing thread in turn. Reopening the camera first empties every job's
 * queue. ResetTiming restarts the clock and the counters that Step updates.
 */
#include "pipeline/InputThread.h"

#include "core/FullLog.h"
#include "core/UserMessages.h"
#include "pipeline/JobThread.h"
#include "pipeline/TraceTime.h"

#include <algorithm>

namespace {

const char* const kTag = "InputThread";

// Gives null when there is no opener, when it throws, or when the source it returns is not open;
// callers only test for null.
std::unique_ptr<FrameSource> TryOpen(const FrameSourceOpener& open, const QString& name)
{
    try {
        if (open) {
            std::unique_ptr<FrameSource> source = open(name);
            if (source && source->IsOpened())
                return source;
        }
    } catch (...) {
    }
    return nullptr;
}

} // namespace

InputThread::InputThread(FrameSourceOpener opener)
    : FonThread(true, 50)
    , openCamera(std::move(opener))
    , log(FullLog::GetInstance())
{
    SetName("InputThread");
    camera = TryOpen(openCamera, QString());
    if (!camera) {
        ReportFatalError(QStringLiteral(
            "Не удалось инициализироаить веб-камеру!\r\n Проверьте соединение и попробуйте "
            "переподключить камеру!"));
    }
    double fps = 0.0;
    try {
        fps = camera ? camera->Fps() : 0.0;
    } catch (...) {
    }
    log->AddLine(kTag, -1, TruncatedMs(fps), "Web-Cam FPS");
    // Restarted after opening, so camera time does not include the time the camera took to open.
    clock->Restart();
}

InputThread::~InputThread()
{
    camera.reset();
    FullLog::Release(false);
}

void InputThread::SetJobThreads(int count, JobThread* const* jobs)
{
    // Example: a count of 25 becomes 20, and a null array leaves no receivers.
    jobCount = std::clamp(count, 0, kMaxJobs);
    if (!jobs)
        jobCount = 0;
    for (int i = 0; i < jobCount; ++i)
        jobThreads[i] = jobs[i];
}

void InputThread::ResetTiming()
{
    clock->Restart();
    elapsedMs.store(0.0);
    frameCount.store(0);
    current.store(0);
}

void InputThread::ReinitCamera(const QString& source)
{
    // Queued frames from the old camera are dropped before the new one opens.
    for (int i = 0; i < jobCount; ++i) {
        if (jobThreads[i])
            jobThreads[i]->ClearFrames();
    }
    camera.reset();
    camera = TryOpen(openCamera, source);
    if (!camera) {
        ReportFatalError(QStringLiteral(
            "Не удалось переинициализироаить веб-камеру!\r\n Проверьте соединение и попробуйте "
            "переподключить камеру!"));
    }
}

bool InputThread::Step()
{
    try {
        const bool got = camera && camera->Read(frame) && IsUsableFrame(frame);
        const CameraClock::Reading taken = clock->Now();
        elapsedMs.store(taken.ms);
        // Counts every step, including failed reads.
        const int count = frameCount.fetch_add(1) + 1;
        if (got) {
            // Round robin: with 3 jobs and current at 2, next wraps to 0. Because current starts
            // at 0, the first frame goes to job 1.
            int next = current.load() + 1;
            if (next >= jobCount)
                next = 0;
            current.store(next);
            if (jobCount > 0 && jobThreads[next]) {
                jobThreads[next]->GetImage(frame, taken.ms, next, FrameStamp(clock, taken));
            }
            log->AddLine(kTag, TruncatedMs(taken.ms), count, "Input frame");
        }
    } catch (...) {
        // A failed capture or hand-over loses this frame only.
    }
    return false;
}
