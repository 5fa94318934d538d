/*
 * Wraps one libburn drive from acquisition to release. Acquire scans and grabs the drive at an
 * address to read its burn_drive_info, then lets it go at once, so the drive is known but free.
 * Grab and Release later open and give back exclusive access, and the grabbed flag keeps them from
 * acting twice. A failed call keeps libburn's queued messages in messages and returns the most
 * severe error number. DiscState polls only a grabbed drive, and Forget, run by Acquire and the
 * destructor, releases and frees the info.
 */
#include "delivery/BurnDrive.h"

#include "delivery/BurnLibrary.h"
#include "delivery/StdioAddress.h"

#include <libburn/libburn.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

namespace {

// How often an unready disc is asked after.
constexpr std::chrono::milliseconds kDiscPollInterval(100);

// The roles libburn gives a drive (burn_drive_get_drive_role).
constexpr int kRoleOptical = 1;
constexpr int kRoleFileReadWrite = 2;
constexpr int kRoleFileSequential = 3;
constexpr int kRoleFileWriteOnly = 5;

// Built here because the refusal comes before libburn is called, so nothing is queued; its
// severity is looked up by name, so MostSevere and Describe can rank and print it like libburn's
// own.
BurnMessage NotADisc(const std::string& address)
{
    char severityName[] = "SORRY";
    BurnMessage message;
    message.errorNumber = burn_messages::kNoErrorNumber;
    burn::burn_text_to_sev(severityName, &message.severity, 0);
    message.text = "A FIFO, a socket or a character device is no disc: " + address;
    return message;
}

} // namespace

BurnDrive::~BurnDrive()
{
    Forget();
}

int BurnDrive::Acquire(const std::string& address)
{
    // A second Acquire first drops the drive known before, so no info is leaked and no grab
    // outlives its address.
    Forget();
    // An address of exactly BURN_DRIVE_ADR_LEN characters is refused too: with its terminator it
    // would not fit libburn's address buffer of that size.
    if (address.size() >= BURN_DRIVE_ADR_LEN) {
        messages.clear();
        return burn_messages::kNoErrorNumber;
    }
    if (stdio_address::NamesNoDisc(address)) {
        messages = {NotADisc(address)};
        return burn_messages::kNoErrorNumber;
    }
    // burn_drive_scan_and_grab takes a non-const char*, so the address is copied with its
    // terminator.
    std::vector<char> writableAddress(address.begin(), address.end());
    writableAddress.push_back('\0');
    burn_messages::Clear();
    if (burn::burn_drive_scan_and_grab(&info, writableAddress.data(), 0) != 1) {
        // Reset on failure, so IsKnown stays false and Forget has nothing to free.
        info = nullptr;
        messages = burn_messages::Take();
        return burn_messages::MostSevere(messages);
    }
    messages.clear();
    grabbed = true;
    // The scan leaves the drive grabbed; marking it so first lets Release's check pass and free it
    // until Grab.
    Release(false);
    return 0;
}

burn::burn_drive* BurnDrive::Drive() const
{
    return info ? info->drive : nullptr;
}

bool BurnDrive::CanWrite() const
{
    return info && CanWrite(*info);
}

bool BurnDrive::CanWrite(const burn::burn_drive_info& drive)
{
    switch (burn::burn_drive_get_drive_role(drive.drive)) {
    case kRoleOptical:
        // An optical drive counts as a writer when it can write any of these media or offers any
        // block type for track-at-once or session-at-once writing.
        return drive.write_cdr || drive.write_cdrw || drive.write_dvdr || drive.write_dvdram
               || drive.tao_block_types != 0 || drive.sao_block_types != 0;
    case kRoleFileReadWrite:
    case kRoleFileSequential:
    case kRoleFileWriteOnly:
        return true;
    default:
        return false;
    }
}

std::string BurnDrive::DeviceAddress() const
{
    // Empty when no drive is known or libburn gives no address.
    char address[BURN_DRIVE_ADR_LEN];
    if (!info || burn::burn_drive_d_get_adr(info->drive, address) <= 0)
        return std::string();
    return address;
}

std::string BurnDrive::AddressOfDevice(const std::string& path)
{
    if (path.size() >= BURN_DRIVE_ADR_LEN)
        return path;
    std::vector<char> given(path.begin(), path.end());
    given.push_back('\0');
    char converted[BURN_DRIVE_ADR_LEN];
    // The converted address is used only when libburn returns one; otherwise the path comes back
    // as given.
    return burn::burn_drive_convert_fs_adr(given.data(), converted) > 0 ? std::string(converted) : path;
}

int BurnDrive::Grab(bool load)
{
    if (!info)
        return burn_messages::kNoErrorNumber;
    if (grabbed)
        return 0;
    burn_messages::Clear();
    if (burn::burn_drive_grab(info->drive, load ? 1 : 0) != 1) {
        messages = burn_messages::Take();
        return burn_messages::MostSevere(messages);
    }
    messages.clear();
    grabbed = true;
    return 0;
}

void BurnDrive::Release(bool eject)
{
    // A no-op when not grabbed, which Forget and Acquire rely on.
    if (!grabbed)
        return;
    burn::burn_drive_release(info->drive, eject ? 1 : 0);
    grabbed = false;
}

int BurnDrive::DiscState(std::chrono::milliseconds settle) const
{
    if (!grabbed)
        return burn::BURN_DISC_UNGRABBED;
    // With the default settle of zero the status is asked once; with 1000 ms an unready disc is
    // asked after about ten times, 100 ms apart.
    const auto deadline = std::chrono::steady_clock::now() + settle;
    burn::burn_disc_status state;
    while ((state = burn::burn_disc_get_status(info->drive)) == burn::BURN_DISC_UNREADY
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kDiscPollInterval);
    if (state == burn::BURN_DISC_BLANK && HoldsData())
        return burn::BURN_DISC_FULL;
    return state;
}

bool BurnDrive::HoldsData() const
{
    // Only a pseudo-drive is looked at on the file system; an optical drive's address is a device.
    if (burn::burn_drive_get_drive_role(info->drive) == kRoleOptical)
        return false;
    const std::string path = DeviceAddress();
    struct stat file;
    // An empty address, a missing or non-regular file, or a size of zero all leave the disc blank.
    return !path.empty() && stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) && file.st_size > 0;
}

void BurnDrive::Forget()
{
    if (!info)
        return;
    // Release needs info->drive, so it comes before the info is freed.
    Release(false);
    burn::burn_drive_info_free(info);
    info = nullptr;
}
