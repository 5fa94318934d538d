#pragma once

#include "delivery/BurnLibrary.h"
#include "delivery/DriveList.h"

#include <memory>
#include <string>

// The list of disc writers, as libburn finds them (see DriveList for the
// "stdio:" pseudo-drives that tests write on).
class DiscMasterHelper {
public:
    DiscMasterHelper();
    ~DiscMasterHelper();
    DiscMasterHelper(const DiscMasterHelper&) = delete;
    DiscMasterHelper& operator=(const DiscMasterHelper&) = delete;

    // libburn is started and at least one drive can write.
    bool Initialize();
    // 0 when not initialised.
    int GetRecorderCount();
    // The drive's libburn address; empty on failure.
    std::string GetRecorderUniqueId(int index);

    // libburn's error number of the last failure the helper tested.
    int GetLastResult() const { return lastResult; }
    const std::string& GetErrorMessage() const { return errorMessage; }

private:
    void StoreError(const char* format, int result);
    void StoreError(const char* format, int index, int result);

    std::unique_ptr<BurnLibrary> library;
    std::unique_ptr<DriveList> discMaster;
    int lastResult = 0;
    std::string errorMessage;
};
