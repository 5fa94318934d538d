#pragma once

#include "delivery/BurnDrive.h"
#include "delivery/BurnLibrary.h"

#include <memory>
#include <string>
#include <vector>

// One disc writer, bound to its libburn address. The drive stays free for
// other programs except while this helper holds exclusive access.
//
// What the operations do in libburn terms:
//   exclusive access    the drive is grabbed (opened exclusively) until released;
//                       libburn cannot name another holder, so the owner is only
//                       ever this helper's own client name, and "force" has
//                       nothing to force
//   EjectMedia          burn_drive_release with eject
//   CloseTray           burn_drive_grab with load
//   EnableMcn/DisableMcn  libburn has no media change notification: both fail
//   volume paths        the drive's device address, then a /dev link to it
//   legacy device number  N of a /dev/srN device, else 0
class DiscRecorderHelper {
public:
    DiscRecorderHelper();
    ~DiscRecorderHelper();
    DiscRecorderHelper(const DiscRecorderHelper&) = delete;
    DiscRecorderHelper& operator=(const DiscRecorderHelper&) = delete;

    bool Initialize(const std::string& uniqueId);
    // The bound drive, borrowed; null before a successful Initialize.
    BurnDrive* GetInterface();

    bool AcquireExclusiveAccess(bool force, const std::string& clientName);
    bool ReleaseExclusiveAccess();
    std::string GetExclusiveAccessOwner();
    bool EjectMedia();
    bool CloseTray();
    bool EnableMcn();
    bool DisableMcn();
    int GetLegacyDeviceNumber();
    std::string GetVendorId();
    std::string GetProductId();
    std::string GetProductRevision();
    std::string GetVolumeName();
    int GetVolumePathCount();
    std::string GetVolumePath(unsigned index);

    const std::string& GetUniqueId() const { return uniqueId; }
    // libburn's error number of the last failure the helper tested.
    int GetLastResult() const { return lastResult; }

    // The rule for client names: 1 to 63 characters, each a letter, a digit,
    // a blank or one of . , : ; - _
    static bool IsValidClientName(const std::string& clientName);

private:
    bool Bound() const { return discRecorder && discRecorder->IsKnown(); }

    std::unique_ptr<BurnLibrary> library;
    std::unique_ptr<BurnDrive> discRecorder;
    std::vector<std::string> volumePathNames;
    int lastResult = 0;
    std::string uniqueId;
    std::string exclusiveOwner;
};
