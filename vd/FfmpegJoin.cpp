#include "vd/FfmpegJoin.h"

#include "platform/ChildProcess.h"
#include "vd/PartialOutput.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cerrno>

namespace vd {

namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(50);
constexpr auto kStopGrace = std::chrono::milliseconds(2000);

std::string AsFile(const std::string& path)
{
    return "file:" + path;
}

} // namespace

std::vector<std::string> FfmpegJoinArguments(const JoinJob& job, const std::string& target)
{
    return {
        "-nostdin", "-v", "error", "-y",
        "-i", AsFile(job.video),
        "-i", AsFile(job.audio),
        "-map", "0:v:0", "-map", "1:a:0",
        "-c:v", "copy",
        "-c:a", "pcm_s16le", "-af", "apad", "-shortest",
        "-f", "avi", AsFile(target),
    };
}

ExitCode RunFfmpegJoin(const JoinJob& job, const std::atomic<bool>& stopRequested)
{
    const std::string partial = PartialOutputPath(job.output);
    platform::ChildProcess ffmpeg;
    platform::ChildProcess::Options options;
    options.searchPath = true;
    // ffmpeg stays in our process group: whoever stops this tool's group
    // stops ffmpeg with it.
    if (!ffmpeg.Start("ffmpeg", FfmpegJoinArguments(job, partial), options)) {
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
    return kSuccess;
}

} // namespace vd
