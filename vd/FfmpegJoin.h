#pragma once

#include "vd/ExitCodes.h"
#include "vd/JoinScript.h"

#include <atomic>
#include <string>
#include <vector>

namespace vd {

// The ffmpeg arguments that write the job's picture, copied, with its sound
// as uncompressed PCM to target as an AVI. The sound is exactly
// pictureSeconds long: a short one padded with silence, a long one cut.
// Every path goes in with the "file:" prefix, so none can be read as an
// option or a protocol.
std::vector<std::string> FfmpegJoinArguments(const JoinJob& job, double pictureSeconds,
                                             const std::string& target);

// The length of a picture file: its frame count over its frame rate, as
// ffprobe (from PATH) reads them. False when it cannot be read or has no
// frames.
bool ReadPictureSeconds(const std::string& video, double& seconds);

// Runs ffmpeg from PATH on the job, writing the partial output and renaming
// it into place only when ffmpeg succeeded; nothing is left under either
// name otherwise. Setting stopRequested (from a signal handler) stops
// ffmpeg and ends the run with kStopped.
ExitCode RunFfmpegJoin(const JoinJob& job, const std::atomic<bool>& stopRequested);

} // namespace vd
