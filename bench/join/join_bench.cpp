// Times the join of a 60 s 640x480 DIVX recording at 30 fps with a sound
// track, the way the kiosk runs it when the visitor leaves the recording:
// the whole MakeVideo call (its fixed 1000 ms pause included) and the tool
// run alone. Usage: join_bench [runs]
#include "core/FullLog.h"
#include "join/MediaFixtures.h"
#include "pipeline/ExecuteAndWait.h"
#include "pipeline/VideoMaker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every ffmpeg call of this benchmark goes through here, and its success is media::Run's success.
bool Run(const std::vector<std::string>& arguments)
{
    return media::Run("ffmpeg", arguments);
}

// The three inputs are written to the current folder, which main has already made the temporary
// one. The && stops at the first ffmpeg run that fails. Both sound tracks last 60 s, as long as
// the 1800-frame recording.
bool MakeInputs()
{
    return Run({"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x480:r=30:d=60", "-c:v",
                "mpeg4", "-vtag", "DIVX", "-q:v", "4", "-f", "avi", "file:capture.avi"})
        && Run({"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=60", "-ac",
                "2", "-f", "wav", "file:clip.wav"})
        && Run({"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=60", "-ac",
                "2", "-b:a", "192k", "-f", "mp3", "file:clip.mp3"});
}

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts its own copy. The median is the element at size/2: with 5 runs that is index 2, and with
// an even count the upper middle. The sample must not be empty, which runs >= 1 ensures.
void Report(const char* what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%-34s min %8.1f ms   median %8.1f ms   max %8.1f ms\n", what, times.front(),
                times[times.size() / 2], times.back());
}

} // namespace

int main(int argc, char** argv)
{
    // A missing, non-numeric or negative count is raised to 1, since atoi gives 0 for text that is
    // not a number.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir folder;
    // Every relative file name below depends on this change of folder. The folder and its files go
    // when folder leaves scope at the return.
    if (!folder.isValid() || !QDir::setCurrent(folder.path()))
        return 1;
    // The link lets "vd/join.vcf" and "vd/vdub" resolve from inside the temporary folder.
    if (!QFile::link(QStringLiteral(MIRVELANTO_BUILD_DIR "/vd"), "vd")) {
        std::fprintf(stderr, "cannot link the tool's folder\n");
        return 1;
    }
    FullLog::GetInstance()->Open("full_log.csv", 102400);
    if (!MakeInputs()) {
        std::fprintf(stderr, "cannot make the inputs with ffmpeg\n");
        return 1;
    }
    std::printf("recording: 60 s, 640x480, DIVX, 30 fps, %lld bytes\n",
                static_cast<long long>(QFile("capture.avi").size()));

    for (const char* sound : {"clip.wav", "clip.mp3"}) {
        std::vector<double> whole;
        std::vector<double> tool;
        for (int i = 0; i < runs; ++i) {
            VideoMaker maker;
            auto start = std::chrono::steady_clock::now();
            // This figure includes MakeVideo's fixed 1000 ms pause.
            if (!maker.MakeVideo("capture.avi", sound, "Mirvelanto.avi")) {
                std::fprintf(stderr, "the join failed\n");
                return 1;
            }
            whole.push_back(Ms(std::chrono::steady_clock::now() - start));

            // The output is removed so that the tool's own run starts with no output file, just as
            // MakeVideo's did.
            QFile::remove("Mirvelanto.avi");
            // The script is written from the template before the clock starts, so the second
            // figure is the tool's run alone.
            if (!maker.MakeScript("capture.avi", sound, "Mirvelanto.avi", "vd/join.vcf", "tmp.vcf"))
                return 1;
            start = std::chrono::steady_clock::now();
            if (!ExecuteAndWait("vd/vdub", {"/s", "tmp.vcf"}, VideoMaker::kTimeLimitMs))
                return 1;
            tool.push_back(Ms(std::chrono::steady_clock::now() - start));
            QFile::remove("tmp.vcf");
            QFile::remove("Mirvelanto.avi");
        }
        Report((std::string("MakeVideo with ") + sound).c_str(), whole);
        Report((std::string("tool run alone with ") + sound).c_str(), tool);
    }
    FullLog::Release(true);
    return 0;
}
