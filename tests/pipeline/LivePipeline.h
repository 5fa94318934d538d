#pragma once

#include "PipelineTestSupport.h"
#include "pipeline/InputThread.h"
#include "pipeline/JobThread.h"
#include "pipeline/OutputThread.h"
#include "pipeline/StageStopper.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// Lets the event loop deliver what the threads post, for ms milliseconds.
inline void RunEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Lets the event loop run until the condition holds, or for at most
// boundMs: a bound far above the wait it is meant for, so that a slow
// machine (or a sanitizer) does not fail the test.
template <typename Condition>
bool RunEventLoopUntil(Condition condition, int boundMs = 30000)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > boundMs)
            return false;
        RunEventLoopFor(10);
    }
    return true;
}

// What a camera sees at the kiosk: a green backdrop with a head-sized disc
// in each half.
inline cv::Mat CameraPicture()
{
    cv::Mat picture(480, 640, CV_8UC3, cv::Scalar(30, 190, 40));
    cv::circle(picture, cv::Point(170, 250), 80, cv::Scalar(90, 130, 210), cv::FILLED);
    cv::circle(picture, cv::Point(470, 230), 80, cv::Scalar(70, 110, 190), cv::FILLED);
    return picture;
}

// Writes a 640x480 clip: a bluish picture with a bar that moves.
inline bool WriteClip(const std::string& path, int frames, double fps)
{
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                           cv::Size(640, 480), true);
    if (!writer.isOpened())
        return false;
    for (int i = 0; i < frames; ++i) {
        cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(200, 40, 30));
        cv::rectangle(frame, cv::Rect((i * 8) % 600, 400, 40, 60), cv::Scalar(255, 255, 255), cv::FILLED);
        writer.write(frame);
    }
    return true;
}

// The three stages set up and resumed the way the window does it.
class LivePipeline {
public:
    using JobFactory = std::function<JobThread*(OutputThread*)>;

    LivePipeline(QObject* receiver, const std::string& recording, int jobCount, FrameSourceOpener camera,
                 JobFactory makeJob = [](OutputThread* out) { return new JobThread(out); })
    {
        output = new OutputThread(receiver, recording);
        for (int i = 0; i < jobCount; ++i) {
            jobs.push_back(makeJob(output));
            jobs.back()->setIndex(i);
        }
        input = new InputThread(std::move(camera));
        input->SetJobThreads(jobCount, jobs.data());
        ended.push_back(input->Finished());
        for (JobThread* job : jobs)
            ended.push_back(job->Finished());
        ended.push_back(output->Finished());

        output->Resume();
        for (JobThread* job : jobs)
            job->Resume();
        input->Resume();
    }

    void Load(const QString& clip)
    {
        for (JobThread* job : jobs)
            job->LoadVideo(clip);
    }

    void SetRecord(bool record)
    {
        input->ResetTiming();
        for (JobThread* job : jobs)
            job->setActive(record);
        output->Reset(record);
    }

    void Stop(int pauseMs, const PauseFunction& pause)
    {
        StopLiveStages(input, jobs.data(), static_cast<int>(jobs.size()), output, pauseMs, pause);
        input = nullptr;
        output = nullptr;
        jobs.clear();
    }

    bool AllEnded()
    {
        for (const auto& latch : ended) {
            if (!latch->IsSet())
                return false;
        }
        return true;
    }

    InputThread* input = nullptr;
    std::vector<JobThread*> jobs;
    OutputThread* output = nullptr;

private:
    std::vector<std::shared_ptr<platform::Latch>> ended;
};

} // namespace testing_support
