#include "vd/FfmpegJoin.h"

#include "platform/ChildProcess.h"
#include "vd/PartialOutput.h"

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace vd {

namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(50);
constexpr auto kStopGrace = std::chrono::milliseconds(2000);
// Should this tool be killed outright, what it started goes with it: nothing
// may write after it is gone.
constexpr int kHelperDeathSignal = SIGKILL;

std::string AsFile(const std::string& path)
{
    return "file:" + path;
}

// Runs a program from PATH and collects its standard output.
bool RunAndRead(const std::string& program, const std::vector<std::string>& arguments, std::string& output)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    platform::ChildProcess child;
    platform::ChildProcess::Options options;
    options.searchPath = true;
    options.outputFd = ends[1];
    options.parentDeathSignal = kHelperDeathSignal;
    const bool started = child.Start(program, arguments, options);
    close(ends[1]);
    if (!started) {
        close(ends[0]);
        std::fprintf(stderr, "vdub: cannot start %s\n", child.Error().c_str());
        return false;
    }
    output.clear();
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(ends[0], chunk, sizeof chunk);
        if (got > 0)
            output.append(chunk, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(ends[0]);
    child.Wait();
    return child.ExitCode() == 0;
}

// "30/1" or "30000/1001" as frames per second; 0 when it is no usable rate.
double ParseRate(const std::string& text)
{
    const size_t slash = text.find('/');
    const double numerator = std::strtod(text.substr(0, slash).c_str(), nullptr);
    const double denominator = slash == std::string::npos ? 1.0 : std::strtod(text.c_str() + slash + 1, nullptr);
    return numerator > 0.0 && denominator > 0.0 ? numerator / denominator : 0.0;
}

} // namespace

std::vector<std::string> FfmpegJoinArguments(const JoinJob& job, double pictureSeconds, const std::string& target)
{
    // "-shortest" stops only at a packet of sound, up to a quarter of a
    // second after the picture; padding to the length and cutting there
    // ends the sound with the last frame.
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", pictureSeconds);
    return {
        "-nostdin", "-v", "error", "-y",
        "-i", AsFile(job.video),
        "-i", AsFile(job.audio),
        "-map", "0:v:0", "-map", "1:a:0",
        "-c:v", "copy",
        "-c:a", "pcm_s16le", "-af", std::string("apad=whole_dur=") + seconds, "-t", seconds,
        "-f", "avi", AsFile(target),
    };
}

bool ReadPictureSeconds(const std::string& video, double& seconds)
{
    // Counting the packets reads the file through instead of trusting a
    // header that an interrupted recording may have left unfinished.
    std::string report;
    if (!RunAndRead("ffprobe",
                    {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                     "stream=nb_read_packets,r_frame_rate", "-of", "default=nw=1", AsFile(video)},
                    report))
        return false;
    long frames = 0;
    double rate = 0.0;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("nb_read_packets=", 0) == 0)
            frames = std::strtol(line.c_str() + 16, nullptr, 10);
        else if (line.rfind("r_frame_rate=", 0) == 0)
            rate = ParseRate(line.substr(13));
    }
    if (frames <= 0 || rate <= 0.0)
        return false;
    seconds = static_cast<double>(frames) / rate;
    return true;
}

ExitCode RunFfmpegJoin(const JoinJob& job, const std::atomic<bool>& stopRequested)
{
    double pictureSeconds = 0.0;
    if (!ReadPictureSeconds(job.video, pictureSeconds)) {
        std::fprintf(stderr, "vdub: cannot read the length of the picture %s\n", job.video.c_str());
        return stopRequested.load() ? kStopped : kFfmpegFailed;
    }
    if (stopRequested.load())
        return kStopped;

    const std::string partial = PartialOutputPath(job.output);
    platform::ChildProcess ffmpeg;
    platform::ChildProcess::Options options;
    options.searchPath = true;
    options.parentDeathSignal = kHelperDeathSignal;
    // ffmpeg stays in our process group: whoever stops this tool's group
    // stops ffmpeg with it.
    if (!ffmpeg.Start("ffmpeg", FfmpegJoinArguments(job, pictureSeconds, partial), options)) {
        std::fprintf(stderr, "vdub: cannot start %s\n", ffmpeg.Error().c_str());
        return kFfmpegFailed;
    }
    while (!ffmpeg.WaitUntil(std::chrono::steady_clock::now() + kWaitSlice)) {
        if (stopRequested.load()) {
            ffmpeg.Stop(kStopGrace);
            std::remove(partial.c_str());
            std::fprintf(stderr, "vdub: stopped\n");
            return kStopped;
        }
    }
    if (ffmpeg.ExitCode() != 0) {
        std::remove(partial.c_str());
        std::fprintf(stderr, "vdub: ffmpeg failed (exit code %d)\n", ffmpeg.ExitCode());
        return kFfmpegFailed;
    }
    if (stopRequested.load()) {
        std::remove(partial.c_str());
        return kStopped;
    }
    if (std::rename(partial.c_str(), job.output.c_str()) != 0) {
        const int error = errno;
        std::remove(partial.c_str());
        std::fprintf(stderr, "vdub: cannot write %s: %s\n", job.output.c_str(), std::strerror(error));
        return kOutputFailed;
    }
    // A stop that came after the check above and before the rename was
    // handled by the time the rename returned: the video it put in place is
    // for nobody (whoever asked to stop may be gone already), so it goes.
    if (stopRequested.load()) {
        std::remove(job.output.c_str());
        std::fprintf(stderr, "vdub: stopped\n");
        return kStopped;
    }
    return kSuccess;
}

} // namespace vd
