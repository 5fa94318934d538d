// How long the camera thread waits at a compositing thread when that thread
// meets the clip's end, against an ordinary camera frame: three threads on a
// 20 s 640x480 DIVX clip at 25 fps (made with ffmpeg, a key frame every 12
// frames, or every 250 with B-frames), camera frames every 50 ms, dealt in
// turn. Once with the frame count the file announces, once with a file that
// announces none (the threads then look the clip's last frame up).
// Usage: clip_end_bench [clip seconds, default 20]

#include "join/MediaFixtures.h"
#include "pipeline/PipelineTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

bool MakeClip(const std::string& path, double seconds, const std::vector<std::string>& keyFrames)
{
    std::vector<std::string> arguments = {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=s=640x480:r=25:d=" + std::to_string(seconds),
                                          "-c:v", "mpeg4", "-vtag", "DIVX", "-q:v", "4"};
    arguments.insert(arguments.end(), keyFrames.begin(), keyFrames.end());
    arguments.push_back("file:" + path);
    return media::Run("ffmpeg", arguments);
}

// The file as one that announces no length.
class Unannounced : public FrameSource {
public:
    explicit Unannounced(std::unique_ptr<FrameSource> source) : inner(std::move(source)) {}
    bool IsOpened() const override { return inner->IsOpened(); }
    bool Read(cv::Mat& frame) override { return inner->Read(frame); }
    bool Skip() override { return inner->Skip(); }
    double Fps() const override { return inner->Fps(); }
    bool Seek(int index) override { return inner->Seek(index); }

private:
    std::unique_ptr<FrameSource> inner;
};

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    const double clipSeconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    QTemporaryDir dir;
    FullLog* log = FullLog::GetInstance();
    log->Open(dir.filePath("full_log.csv").toStdString(), 102400);
    struct Clip {
        const char* name;
        std::vector<std::string> keyFrames;
    } clips[] = {{"key frame every 12", {"-g", "12"}}, {"key frame every 250, B-frames", {"-g", "250", "-bf", "2"}}};

    for (const Clip& made : clips) {
        const QString clip = dir.filePath("clip.avi");
        if (!MakeClip(clip.toStdString(), clipSeconds, made.keyFrames)) {
            std::fprintf(stderr, "cannot make the clip with ffmpeg\n");
            return 1;
        }
        for (bool announced : {true, false}) {
            FrameSourceOpener opener = OpenClipSource;
            if (!announced)
                opener = [](const QString& path) { return std::make_unique<Unannounced>(OpenClipSource(path)); };
            RecordingSink sink;
            std::vector<JobThread*> jobs;
            for (int i = 0; i < 3; ++i) {
                jobs.push_back(new MarkingJob(&sink, opener));
                jobs.back()->setIndex(i);
                jobs.back()->LoadVideo(clip);
                jobs.back()->setActive(true);
            }
            const cv::Mat camera = NumberedFrame(1, cv::Size(640, 480));
            std::vector<double> ordinary;
            double atEnd = 0.0;
            const double endMs = clipSeconds * 1000.0;
            for (int k = 1; 50.0 * (k - 1) < endMs + 2000.0; ++k) {
                const double timeMs = 50.0 * (k - 1);
                JobThread* job = jobs[k % 3];
                const auto start = std::chrono::steady_clock::now();
                job->GetImage(camera, timeMs, job->index());
                const double took = Ms(std::chrono::steady_clock::now() - start);
                if (timeMs >= endMs - 200.0 && timeMs < endMs + 400.0)
                    atEnd = std::max(atEnd, took);
                else
                    ordinary.push_back(took);
                job->Step();
            }
            std::sort(ordinary.begin(), ordinary.end());
            std::printf("%s, %s: GetImage median=%.2f ms p99=%.2f ms; longest around the clip's end=%.2f ms\n",
                        made.name, announced ? "length announced" : "no length announced",
                        ordinary[ordinary.size() / 2], ordinary[ordinary.size() * 99 / 100], atEnd);
            for (JobThread* job : jobs)
                EndThread(job);
        }
    }
    FullLog::Release(true);
    return 0;
}
