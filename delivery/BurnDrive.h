#pragma once

#include "delivery/BurnLibrary.h"

#include <string>
#include <vector>

namespace burn {
struct burn_drive;
struct burn_drive_info;
} // namespace burn

// One libburn drive, acquired by its address. libburn knows the drive for as
// long as this object holds it, but opens it exclusively (grabs it) only
// between Grab and Release, so that the drive stays free for other programs
// in between.
class BurnDrive {
public:
    BurnDrive() = default;
    ~BurnDrive();
    BurnDrive(const BurnDrive&) = delete;
    BurnDrive& operator=(const BurnDrive&) = delete;

    // Acquires the drive at address (a device such as "/dev/sr0", or a
    // "stdio:" pseudo-drive), reads what it is, and lets it go again.
    // Returns 0, or libburn's error number.
    int Acquire(const std::string& address);
    bool IsKnown() const { return info != nullptr; }

    burn::burn_drive* Drive() const;
    const burn::burn_drive_info* Info() const { return info; }
    // The drive can write some medium: an optical writer, or a pseudo-drive
    // on a file or device that can be written.
    bool CanWrite() const;
    static bool CanWrite(const burn::burn_drive_info& drive);
    // libburn's own address of the drive: the device file, or the path of a
    // pseudo-drive without its "stdio:" prefix.
    std::string DeviceAddress() const;

    // Opens the drive exclusively; with load, the drive first closes its
    // tray. Returns 0, or libburn's error number.
    int Grab(bool load);
    bool IsGrabbed() const { return grabbed; }
    // Gives the drive back; with eject, the drive opens its tray.
    void Release(bool eject);

    // What libburn said about the last failed Acquire or Grab.
    const std::vector<BurnMessage>& Messages() const { return messages; }

private:
    void Forget();

    burn::burn_drive_info* info = nullptr;
    bool grabbed = false;
    std::vector<BurnMessage> messages;
};
