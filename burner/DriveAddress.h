#pragma once

#include <string>

namespace burner {

// Which writer the drive text names. The kiosk's drive setting keeps the
// meaning "the disc writer": a bare letter (the default "d") is the first
// optical writer the drive scan finds, a device path ("/dev/sr1") that
// writer, and a libburn "stdio:" address a file that stands in for a blank
// disc.
struct DriveAddress {
    enum Kind { kInvalid, kFirstWriter, kDevice, kStdio };
    Kind kind = kInvalid;
    // The device path or the "stdio:" address as given; empty for a letter.
    std::string address;
};

// Anything else (empty, a leading "-", control characters, a relative path,
// more than one letter) is invalid.
DriveAddress ParseDriveAddress(const std::string& text);

} // namespace burner
