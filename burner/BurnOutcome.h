#pragma once

#include <string>

namespace burner {

// How a burn ended. The exit code of the burner program tells them apart
// for a caller or an operator; the message is what the visitor reads.
enum class BurnOutcome {
    kWritten,
    kBadArguments,   // the command line is not "[/Q] <drive> <image>"
    kBadDrive,       // the drive text names no kind of writer
    kImageMissing,
    kImageUnreadable,
    kNoWriter,       // no writer found, or the one named cannot be used
    kNoDisc,
    kDiscNotBlank,
    kDiscTooSmall,
    kWriteFailed,
};

int ExitCodeOf(BurnOutcome outcome);
// In Russian, UTF-8.
std::string MessageOf(BurnOutcome outcome);

} // namespace burner
