#pragma once

#include "burner/BurnOutcome.h"

#include <functional>
#include <string>

namespace burner {

// Writes a disc image onto a blank disc with libburn: the drive text is
// turned into a writer (see DriveAddress.h) and grabbed, the disc in it is
// checked, the image is written as one data track with the disc closed, and
// the disc is ejected. No window: the burner program shows what this reports.
class DiscBurner {
public:
    using ProgressFunction = std::function<void(int percent)>;

    // Blocks until the burn has ended. progress is called on the calling
    // thread with 0..100 while the image is written.
    BurnOutcome Burn(const std::string& driveText, const std::string& imagePath,
                     const ProgressFunction& progress);

    // libburn's own words on the last failure, for the operator; may be empty.
    const std::string& Detail() const { return detail; }

private:
    std::string detail;
};

} // namespace burner
