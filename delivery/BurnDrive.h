#pragma once

#include "delivery/BurnLibrary.h"

#include <chrono>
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
    // Returns 0, or libburn's error number. An address too long for libburn
    // is refused (kNoErrorNumber): libburn would take another drive for it;
    // so is a "stdio:" address of a file that can hold no disc (a FIFO, a
    // socket or a character device, see StdioAddress.h).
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
    // The address libburn knows the drive of a device file by, when the file
    // has another name (a link such as /dev/cdrom); else the path as given.
    static std::string AddressOfDevice(const std::string& path);

    // Opens the drive exclusively; with load, the drive first closes its
    // tray. Returns 0, or libburn's error number.
    int Grab(bool load);
    bool IsGrabbed() const { return grabbed; }
    // Gives the drive back; with eject, the drive opens its tray.
    void Release(bool eject);

    // libburn's state of the disc in the grabbed drive (a burn_disc_status).
    // A drive that has just closed its tray needs a while to know its disc:
    // an unready disc is asked after again until settle has passed.
    // libburn takes any regular file for a blank disc and writes over it; a
    // pseudo-drive on a file that already holds data has a written disc
    // (BURN_DISC_FULL) here. An empty file, or one not made yet, is blank.
    int DiscState(std::chrono::milliseconds settle = std::chrono::milliseconds(0)) const;

    // What libburn said about the last failed Acquire or Grab.
    const std::vector<BurnMessage>& Messages() const { return messages; }

private:
    void Forget();
    // A pseudo-drive on a regular file with something in it.
    bool HoldsData() const;

    burn::burn_drive_info* info = nullptr;
    bool grabbed = false;
    std::vector<BurnMessage> messages;
};
