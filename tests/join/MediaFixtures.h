#pragma once

#include "platform/ChildProcess.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Tiny media made and inspected with ffmpeg and ffprobe from PATH.
namespace media {

inline bool Run(const std::string& program, const std::vector<std::string>& arguments)
{
    platform::ChildProcess child;
    platform::ChildProcess::Options options;
    options.searchPath = true;
    if (!child.Start(program, arguments, options))
        return false;
    child.Wait();
    return child.ExitCode() == 0;
}

// A DIVX AVI at 30 frames per second, as the kiosk records.
inline bool MakeRecording(const std::string& path, double seconds)
{
    return Run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc2=s=160x120:r=30:d=" + std::to_string(seconds), "-c:v", "mpeg4",
                          "-vtag", "DIVX", "-f", "avi", "file:" + path});
}

inline bool MakeSound(const std::string& path, double seconds)
{
    return Run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "sine=frequency=440:duration=" + std::to_string(seconds), "-f", "wav",
                          "file:" + path});
}

struct Probe {
    std::vector<std::string> streams; // codec types in file order
    double seconds = 0.0;
};

inline Probe ProbeFile(const std::string& path)
{
    Probe probe;
    const std::string report = path + ".probe.txt";
    if (!Run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type:format=duration", "-of",
                         "default=nw=1", "-o", "file:" + report, "file:" + path}))
        return probe;
    std::ifstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("codec_type=", 0) == 0)
            probe.streams.push_back(line.substr(11));
        else if (line.rfind("duration=", 0) == 0)
            probe.seconds = std::stod(line.substr(9));
    }
    std::remove(report.c_str());
    return probe;
}

} // namespace media
