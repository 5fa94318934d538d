/*
 * Makes small test media with ffmpeg and measures it with ffprobe and ffmpeg, each run as a child
 * process found through PATH. Run is the one way a program is started, and it counts only a zero
 * exit code as success. MakeRecording and MakeSound build inputs from lavfi test sources.
 * ProbeStream has ffprobe write a side report next to the media and reads it back, and NumberAfter
 * pulls a number out of that report. PictureSeconds and DecodedSoundSeconds turn the report, or a
 * raw decode, into seconds, and give -1 when the rate is missing.
 */
#pragma once

#include "platform/ChildProcess.h"

#include <cstdio>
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
    // searchPath lets a bare name such as "ffmpeg" be looked up in PATH.
    options.searchPath = true;
    if (!child.Start(program, arguments, options))
        return false;
    // The exit code is read only after Wait, and a failed start comes back as false too.
    child.Wait();
    return child.ExitCode() == 0;
}

// A DIVX AVI at 30 frames per second, as the kiosk records.
inline bool MakeRecording(const std::string& path, double seconds)
{
    // The file: prefix makes ffmpeg take the path as a plain file, so a name starting with '-' or
    // holding a colon is not read as an option or protocol; -nostdin keeps it from reading the
    // terminal.
    return Run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc2=s=160x120:r=30:d=" + std::to_string(seconds), "-c:v", "mpeg4",
                          "-vtag", "DIVX", "-f", "avi", "file:" + path});
}

inline bool MakeSound(const std::string& path, double seconds, int sampleRate = 44100, int channels = 1)
{
    // -ac sets the channel count of the WAV, so a stereo case holds two copies of the same 440 Hz
    // tone.
    return Run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=" + std::to_string(sampleRate) +
                              ":duration=" + std::to_string(seconds),
                          "-ac", std::to_string(channels), "-f", "wav", "file:" + path});
}

// What ffprobe prints for the first stream of a kind, one "key=value" a line.
inline std::string ProbeStream(const std::string& path, const std::string& stream, const std::string& entries)
{
    const std::string report = path + ".probe.txt";
    std::string text;
    // -count_packets fills nb_read_packets, and default=nw=1 drops the section wrappers so each
    // line is plain key=value.
    if (Run("ffprobe", {"-v", "error", "-select_streams", stream, "-count_packets", "-show_entries",
                        "stream=" + entries, "-of", "default=nw=1", "-o", "file:" + report, "file:" + path})) {
        std::ifstream in(report);
        std::stringstream content;
        content << in.rdbuf();
        text = content.str();
    }
    // The report is removed whether or not ffprobe succeeded; on failure the returned text stays
    // empty.
    std::remove(report.c_str());
    return text;
}

inline double NumberAfter(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key + "=");
    // stod parses from just after '=' and stops at the end of the number, so "sample_rate=44100\n"
    // gives 44100.
    return at == std::string::npos ? -1.0 : std::stod(text.substr(at + key.size() + 1));
}

// The picture's frames over its rate.
inline double PictureSeconds(const std::string& path)
{
    const std::string text = ProbeStream(path, "v:0", "nb_read_packets,r_frame_rate");
    const size_t rate = text.find("r_frame_rate=");
    if (rate == std::string::npos)
        return -1.0;
    // 13 is the length of "r_frame_rate=", so fraction starts at the numerator, e.g. "30/1\n...".
    const std::string fraction = text.substr(rate + 13);
    // stod stops at '/', so "30/1" gives 30 over 1, i.e. 30 frames per second.
    const double perSecond = std::stod(fraction) / std::stod(fraction.substr(fraction.find('/') + 1));
    // For example, 180 packets at 30 per second gives 6.0 seconds.
    return NumberAfter(text, "nb_read_packets") / perSecond;
}

// The sound's decoded samples over its rate: what is heard, which the
// container's duration does not tell.
inline double DecodedSoundSeconds(const std::string& path)
{
    const double rate = NumberAfter(ProbeStream(path, "a:0", "sample_rate"), "sample_rate");
    const std::string raw = path + ".raw";
    // Downmixed to one channel of 16-bit samples, so each sample frame takes exactly 2 bytes
    // whatever the source's channel count.
    if (rate <= 0 || !Run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", "file:" + path, "-map", "0:a:0", "-ac",
                                     "1", "-f", "s16le", "file:" + raw}))
        return -1.0;
    std::ifstream in(raw, std::ios::binary | std::ios::ate);
    // Opened at the end (ate), so tellg is the byte size; 264600 bytes is 132300 samples, which at
    // 44100 Hz is 3.0 s.
    const double samples = static_cast<double>(in.tellg()) / 2.0;
    std::remove(raw.c_str());
    return samples / rate;
}

} // namespace media
