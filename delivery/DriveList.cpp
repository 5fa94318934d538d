#include "delivery/DriveList.h"

#include "delivery/BurnLibrary.h"
#include "delivery/BurnDrive.h"

#include <libburn/libburn.h>

#include <mutex>

namespace {

std::mutex listMutex;
std::vector<std::string> extraAddresses;
// The drives of the last scan that libburn carried out.
std::vector<DriveList::Drive> scannedDrives;

// libburn's "A drive operation is still going on (want to scan)": drives of
// this process are still acquired.
constexpr int kScanRefusedWhileDrivesHeld = 0x00020102;

// Scans the bus. Every drive the scan opens is given back at once, so that
// nothing stays locked that no one is going to write on.
int ScanBus(std::vector<DriveList::Drive>& found)
{
    // An acquisition by address leaves that address as the only one allowed
    // to be scanned.
    burn::burn_drive_clear_whitelist();
    burn_messages::Clear();
    burn::burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    int done;
    while ((done = burn::burn_drive_scan(&infos, &count)) == 0) {
    }
    if (done < 0)
        return burn_messages::MostSevere(burn_messages::Take());
    for (unsigned int i = 0; i < count; ++i) {
        char address[BURN_DRIVE_ADR_LEN];
        if (burn::burn_drive_d_get_adr(infos[i].drive, address) > 0)
            found.push_back({address, BurnDrive::CanWrite(infos[i])});
    }
    burn::burn_drive_info_free(infos);
    return 0;
}

} // namespace

void DriveList::SetExtraAddresses(const std::vector<std::string>& addresses)
{
    std::lock_guard<std::mutex> lock(listMutex);
    extraAddresses = addresses;
}

int DriveList::Refresh()
{
    std::lock_guard<std::mutex> lock(listMutex);
    std::vector<Drive> found;
    int result = ScanBus(found);
    if (result == 0)
        scannedDrives = found;
    else if (result == kScanRefusedWhileDrivesHeld)
        result = 0;
    else
        return result;

    drives = scannedDrives;
    for (const std::string& address : extraAddresses) {
        BurnDrive probe;
        probe.Acquire(address);
        drives.push_back({address, probe.IsKnown() && probe.CanWrite()});
    }
    refreshed = true;
    return 0;
}

bool DriveList::HasWritableDrive() const
{
    for (const Drive& drive : drives) {
        if (drive.writable)
            return true;
    }
    return false;
}

std::string DriveList::Address(int index) const
{
    if (index < 0 || index >= Count())
        return std::string();
    return drives[static_cast<size_t>(index)].address;
}
