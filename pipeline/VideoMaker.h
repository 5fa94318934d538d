#pragma once

#include <QString>

// Joins the raw recording with the clip's sound track into the finished
// video by running the video tool "vd/vdub" on a script filled from the
// template "vd/join.vcf". Everything is relative to the working directory,
// which is also the tool's current directory. Runs on the caller's thread
// and blocks for the whole join.
class VideoMaker {
public:
    static constexpr int kTimeLimitMs = 30000;
    static constexpr int kPauseMs = 1000;

    // True when the tool ended within the time limit and outVideo exists.
    // An old outVideo that cannot be deleted is reported in the failure box
    // and the join is not run, so that it is never taken for the new one.
    bool MakeVideo(const QString& inVideo, const QString& inAudio, const QString& outVideo);

    // Writes scriptFile from templateFile (CR LF line ends read as LF) with
    // "{IN_VIDEO}", "{IN_AUDIO}" and "{OUT_VIDEO}" replaced by the paths in
    // UTF-8, escaped for the script's double-quoted strings. Paths with
    // control characters are refused. A missing template gives an empty
    // script. False when a path is refused or scriptFile cannot be written.
    bool MakeScript(const QString& inVideo, const QString& inAudio, const QString& outVideo,
                    const QString& templateFile, const QString& scriptFile);

    // Removes the file if there is one; true when nothing is left by that name.
    bool RemoveFile(const QString& path);

    // For tests: the tool's time limit.
    void SetTimeLimitMs(int ms) { timeLimitMs = ms; }

private:
    int timeLimitMs = kTimeLimitMs;
};
