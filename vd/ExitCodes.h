#pragma once

// Exit codes of the video tool, so a caller or an operator can tell failures
// apart.
namespace vd {

enum ExitCode {
    kSuccess = 0,
    kUsageError = 1,    // the command line is not "/s <script>"
    kScriptError = 2,   // the script cannot be read, is not understood or would overwrite an input
    kMissingInput = 3,  // the picture or the sound file is not there
    kFfmpegFailed = 4,  // ffmpeg could not be started or failed
    kOutputFailed = 5,  // the finished file could not be put in place
    kStopped = 6,       // asked to stop before the join was finished
};

} // namespace vd
