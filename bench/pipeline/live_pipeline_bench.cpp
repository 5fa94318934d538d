// CPU time the live pipeline spends per second of recording at 640x480:
// a synthetic camera, a generated clip, the real compositing and writer,
// with 1 and with 3 compositing threads.
// Usage: live_pipeline_bench [seconds of recording, default 5]

#include "pipeline/LivePipeline.h"
#include "support/DrawRecorder.h"
#include "support/RecordingFile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace testing_support;

namespace {

// CPU time of every thread in the process, in seconds.
double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Monotonic wall time, which setting the clock does not move.
double WallSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    FullLog* log = FullLog::GetInstance();
    log->Open(dir.filePath("full_log.csv").toStdString(), 102400);
    const std::string clip = dir.filePath("clip.avi").toStdString();
    const std::string recording = dir.filePath("capture.avi").toStdString();
    // The clip runs two seconds past the recording at 25 fps, so it does not end during the
    // measurement: with 5 s that is 175 frames.
    if (!WriteClip(clip, static_cast<int>(25 * (seconds + 2)), 25)) {
        std::fprintf(stderr, "cannot write the clip\n");
        return 1;
    }

    // Each round builds its own pipeline and writes over the same recording file.
    for (int jobs : {1, 3}) {
        SyntheticSource::Options camera;
        camera.fps = 30;
        camera.picture = CameraPicture();
        DrawRecorder receiver;
        LivePipeline pipeline(&receiver, recording, jobs, OpenerOf(camera));
        // A first load and 500 ms of running without recording keep start-up out of the figures.
        pipeline.Load(QString::fromStdString(clip));
        pipeline.SetRecord(false);
        RunEventLoopFor(500);

        pipeline.Load(QString::fromStdString(clip));
        // Both clocks cover only the recording span. Stop comes after they are read, so teardown
        // is not counted.
        const double cpuStart = ProcessCpuSeconds();
        const double wallStart = WallSeconds();
        pipeline.SetRecord(true);
        RunEventLoopFor(static_cast<int>(seconds * 1000));
        pipeline.SetRecord(false);
        const double wall = WallSeconds() - wallStart;
        const double cpu = ProcessCpuSeconds() - cpuStart;
        // The wait function keeps the event loop running while Stop waits.
        pipeline.Stop(100, [](int ms) { RunEventLoopFor(ms); });

        // cpu/wall is the share of one core: 0.9 s of CPU over 5 s is 0.18 s per second, 18%. With
        // 3 threads it can pass 100%.
        std::printf("jobs=%d recorded=%.2f s cpu=%.2f s cpu_per_recorded_second=%.3f s (%.1f%% of one core) "
                    "frames_written=%d frames_drawn=%d\n",
                    jobs, wall, cpu, cpu / wall, 100.0 * cpu / wall, ReadRecording(recording).frames, static_cast<int>(receiver.frames.size()));
    }
    FullLog::Release(true);
    return 0;
}
