/*
 * Binds one helper to one libburn drive address and maps recorder operations onto grabbing and
 * releasing that drive. Initialize starts libburn once, acquires the drive and collects its volume
 * paths. Every later operation first checks that the drive is still bound. Ejecting and loading
 * work by releasing and grabbing again, and lastResult keeps the error number of the step last
 * tested.
 */
#include "delivery/DiscRecorderHelper.h"

#include <libburn/libburn.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kLongestClientName = 63;

bool IsAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A udev link such as /dev/cdrw that leads to the device, or empty.
std::string LinkTo(const std::string& device)
{
    if (device.empty())
        return std::string();
    // A writable, NUL-terminated copy, as the lookup takes a non-const char pointer; the search is
    // kept to /dev, and only a return of 1 counts as found.
    std::vector<char> deviceAddress(device.begin(), device.end());
    deviceAddress.push_back('\0');
    char link[BURN_DRIVE_ADR_LEN];
    char folder[] = "/dev";
    if (burn::burn_lookup_device_link(deviceAddress.data(), link, folder, nullptr, 0, 0) != 1)
        return std::string();
    return link;
}

} // namespace

DiscRecorderHelper::DiscRecorderHelper() = default;

DiscRecorderHelper::~DiscRecorderHelper()
{
    discRecorder.reset();
    library.reset();
}

bool DiscRecorderHelper::Initialize(const std::string& id)
{
    // The old owner and paths are cleared first, so a failed rebind leaves nothing from the
    // previous drive.
    uniqueId = id;
    exclusiveOwner.clear();
    volumePathNames.clear();
    if (!library) {
        library = std::make_unique<BurnLibrary>();
        if (!library->IsReady()) {
            library.reset();
            lastResult = burn_messages::kNoErrorNumber;
            return false;
        }
    }
    discRecorder = std::make_unique<BurnDrive>();
    lastResult = discRecorder->Acquire(uniqueId);
    if (lastResult != 0)
        return false;

    std::string device = discRecorder->DeviceAddress();
    if (!device.empty())
        volumePathNames.push_back(device);
    std::string link = LinkTo(device);
    // The link is added only when it differs from the device, so the list holds one or two
    // entries, or none when no device address is known.
    if (!link.empty() && link != device)
        volumePathNames.push_back(link);
    return true;
}

BurnDrive* DiscRecorderHelper::GetInterface()
{
    return Bound() ? discRecorder.get() : nullptr;
}

bool DiscRecorderHelper::IsValidClientName(const std::string& clientName)
{
    if (clientName.empty() || clientName.size() > kLongestClientName)
        return false;
    for (char c : clientName) {
        if (!IsAsciiLetterOrDigit(c) && !std::strchr(" .,:;-_", c))
            return false;
    }
    return true;
}

bool DiscRecorderHelper::AcquireExclusiveAccess(bool /*force*/, const std::string& clientName)
{
    // The name is checked before the drive is touched; a failed grab leaves the previous owner
    // name in place.
    if (!IsValidClientName(clientName) || !Bound())
        return false;
    lastResult = discRecorder->Grab(false);
    if (lastResult != 0)
        return false;
    exclusiveOwner = clientName;
    return true;
}

bool DiscRecorderHelper::ReleaseExclusiveAccess()
{
    if (!Bound() || !discRecorder->IsGrabbed())
        return false;
    discRecorder->Release(false);
    exclusiveOwner.clear();
    lastResult = 0;
    return true;
}

std::string DiscRecorderHelper::GetExclusiveAccessOwner()
{
    if (!Bound() || !discRecorder->IsGrabbed())
        return std::string();
    return exclusiveOwner;
}

bool DiscRecorderHelper::EjectMedia()
{
    if (!Bound())
        return false;
    // libburn ejects only when it gives a drive back: a held drive is given
    // back and taken again.
    bool held = discRecorder->IsGrabbed();
    if (!held) {
        lastResult = discRecorder->Grab(false);
        if (lastResult != 0)
            return false;
    }
    // A free drive is grabbed, released with eject and left free (lastResult 0). A held one is
    // grabbed again, and if that fails the owner is cleared, as access is lost.
    discRecorder->Release(true);
    lastResult = held ? discRecorder->Grab(false) : 0;
    if (lastResult != 0)
        exclusiveOwner.clear();
    return lastResult == 0;
}

bool DiscRecorderHelper::CloseTray()
{
    if (!Bound())
        return false;
    // libburn loads a disc only when it takes a drive.
    bool held = discRecorder->IsGrabbed();
    // Releasing first lets the load happen even for a held drive; afterwards a held drive stays
    // grabbed and a free one is given back.
    discRecorder->Release(false);
    lastResult = discRecorder->Grab(true);
    if (lastResult != 0) {
        exclusiveOwner.clear();
        return false;
    }
    if (!held)
        discRecorder->Release(false);
    return true;
}

bool DiscRecorderHelper::EnableMcn()
{
    if (!Bound())
        return false;
    // While bound, this always fails with the no-error-number code.
    lastResult = burn_messages::kNoErrorNumber;
    return false;
}

bool DiscRecorderHelper::DisableMcn()
{
    if (!Bound())
        return false;
    lastResult = burn_messages::kNoErrorNumber;
    return false;
}

int DiscRecorderHelper::GetLegacyDeviceNumber()
{
    if (!Bound())
        return 0;
    int number = 0;
    char rest = '\0';
    // Exactly one conversion must match: "/dev/sr1" gives 1, while "/dev/sr1x" fills the trailing
    // character as well and gives 0, as does any other address.
    if (std::sscanf(discRecorder->DeviceAddress().c_str(), "/dev/sr%d%c", &number, &rest) != 1)
        return 0;
    return number;
}

std::string DiscRecorderHelper::GetVendorId()
{
    // Info() is dereferenced only when the drive is bound.
    return Bound() ? discRecorder->Info()->vendor : std::string();
}

std::string DiscRecorderHelper::GetProductId()
{
    return Bound() ? discRecorder->Info()->product : std::string();
}

std::string DiscRecorderHelper::GetProductRevision()
{
    return Bound() ? discRecorder->Info()->revision : std::string();
}

std::string DiscRecorderHelper::GetVolumeName()
{
    return Bound() ? discRecorder->DeviceAddress() : std::string();
}

int DiscRecorderHelper::GetVolumePathCount()
{
    return static_cast<int>(volumePathNames.size());
}

std::string DiscRecorderHelper::GetVolumePath(unsigned index)
{
    // Out-of-range indexes give an empty path rather than failing.
    if (index >= volumePathNames.size())
        return std::string();
    return volumePathNames[index];
}
