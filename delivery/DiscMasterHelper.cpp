/*
 * Starts libburn and its drive list on the first Initialize and rereads the list on every call.
 * Each failure's number and text are kept for GetLastResult and GetErrorMessage. Before a
 * successful Initialize, the lookups return 0 or empty.
 */
#include "delivery/DiscMasterHelper.h"

#include "delivery/ErrorText.h"

DiscMasterHelper::DiscMasterHelper() = default;

DiscMasterHelper::~DiscMasterHelper()
{
    // The drive list is dropped before the library it was made under.
    discMaster.reset();
    library.reset();
}

bool DiscMasterHelper::Initialize()
{
    // The library and list are made once, and later calls only refresh the list.
    if (!discMaster) {
        library = std::make_unique<BurnLibrary>();
        if (!library->IsReady()) {
            // A library that failed to start is dropped, so the next Initialize tries again.
            library.reset();
            StoreError("Unable to Initialize IDiscMaster2 - Error:0x%08x", burn_messages::kNoErrorNumber);
            return false;
        }
        discMaster = std::make_unique<DriveList>();
    }
    int result = discMaster->Refresh();
    if (result != 0) {
        StoreError("IDiscMaster2->get_IsSupportedEnvironment failed! - Error:0x%08x", result);
        return false;
    }
    // A list that was read but holds no writable drive still counts as a failure.
    if (!discMaster->HasWritableDrive()) {
        errorMessage = "There were no writable devices detected!";
        return false;
    }
    return true;
}

int DiscMasterHelper::GetRecorderCount()
{
    if (!discMaster || !discMaster->IsRefreshed())
        return 0;
    return discMaster->Count();
}

std::string DiscMasterHelper::GetRecorderUniqueId(int index)
{
    if (!discMaster)
        return std::string();
    std::string address = discMaster->Address(index);
    if (address.empty())
        StoreError("IDiscMaster2->get_Item(%d) failed! - Error:0x%08x", index, burn_messages::kNoErrorNumber);
    return address;
}

void DiscMasterHelper::StoreError(const char* format, int result)
{
    lastResult = result;
    // The number is printed as unsigned hex, so -1 appears as 0xffffffff.
    errorMessage = ErrorText(format, static_cast<unsigned>(result));
}

void DiscMasterHelper::StoreError(const char* format, int index, int result)
{
    lastResult = result;
    errorMessage = ErrorText(format, index, static_cast<unsigned>(result));
}
