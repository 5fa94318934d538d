/*
 * Writes a data disc through libburn behind an interface shaped like a recorder's. Initialize
 * starts libburn through a BurnLibrary owned here, binds a fresh DataDiscWrite to the helper's
 * BurnDrive and records the drive's profile numbers. Write hands a data source to that writer,
 * grabbing the drive around it only when the helper has not already. Failures set errorMessage
 * and, through Fail, lastResult with libburn's most severe error number. Write does nothing until
 * an Initialize has succeeded.
 */
#include "delivery/CDiscFormatData.h"

#include "delivery/DiscRecorderHelper.h"
#include "delivery/ErrorText.h"

#include <libburn/libburn.h>

CDiscFormatData::CDiscFormatData() = default;

CDiscFormatData::~CDiscFormatData()
{
    // The writer goes before the library, so its libburn objects are freed while libburn still
    // runs.
    discFormatData.reset();
    library.reset();
}

bool CDiscFormatData::Fail(const char* format, int result)
{
    lastResult = result;
    // The number is printed as unsigned, so kNoErrorNumber (-1) shows as 0xffffffff.
    errorMessage = ErrorText(format, static_cast<unsigned>(result));
    return false;
}

bool CDiscFormatData::Initialize(DiscRecorderHelper* discRecorder, const std::string& /*clientName*/)
{
    if (!discRecorder) {
        errorMessage = "Error - CDiscFormatData::Initialize - pDiscRecorder is NULL";
        return false;
    }
    // Cleared first, so a failed Initialize leaves no writer behind and a later Write returns
    // false.
    discFormatData.reset();
    mediaTypes.clear();
    recorder = nullptr;

    // Started once per object and kept across repeated Initialize calls.
    if (!library) {
        library = std::make_unique<BurnLibrary>();
        if (!library->IsReady()) {
            library.reset();
            return Fail("Unable to Initialize IDiscFormat2Data - Error:0x%08x", burn_messages::kNoErrorNumber);
        }
    }
    auto format = std::make_unique<DataDiscWrite>();
    if (!format->CreateDisc())
        return Fail("Unable to Initialize IDiscFormat2Data - Error:0x%08x", burn_messages::MostSevere(format->Messages()));

    BurnDrive* drive = discRecorder->GetInterface();
    if (!drive || !drive->CanWrite()) {
        errorMessage = "Recorder not supported";
        return false;
    }
    if (!format->SetDrive(drive->Drive()))
        return Fail("IDiscFormat2Data->put_Recorder Failed - Error:0x%08x", burn_messages::MostSevere(format->Messages()));
    // libburn has no client name for a write: the name is not used.

    int count = 0;
    int profiles[64];
    char current[64];
    // Any result other than 1 fails Initialize with no libburn error number.
    if (burn::burn_drive_get_all_profiles(drive->Drive(), &count, profiles, current) != 1)
        return Fail("IDiscFormat2Data->get_SupportedMediaTypes Failed - Error:0x%08x", burn_messages::kNoErrorNumber);
    mediaTypes.assign(profiles, profiles + count);

    recorder = discRecorder;
    discFormatData = std::move(format);
    return true;
}

unsigned CDiscFormatData::GetMediaTypeCount()
{
    return static_cast<unsigned>(mediaTypes.size());
}

int CDiscFormatData::GetMediaType(unsigned index)
{
    return index < mediaTypes.size() ? mediaTypes[index] : 0;
}

bool CDiscFormatData::Write(burn::burn_source* data)
{
    // Without a successful Initialize, or without data, nothing is written and lastResult keeps
    // its value.
    if (!discFormatData || !data)
        return false;
    dataStream = data;
    // closeMedia starts true, so the disc is closed after the write unless it is changed.
    discFormatData->SetCloseDisc(closeMedia);

    BurnDrive* drive = recorder->GetInterface();
    bool grabbedHere = false;
    if (!drive->IsGrabbed()) {
        int grabbed = drive->Grab(false);
        if (grabbed != 0)
            return Fail("IDiscFormat2Data->Write Failed! Error:0x%08x", grabbed);
        grabbedHere = true;
    }
    bool written = discFormatData->Write(dataStream);
    // Released only when this call grabbed it, so exclusive access the helper already held stays
    // held.
    if (grabbedHere)
        drive->Release(false);
    if (!written)
        return Fail("IDiscFormat2Data->Write Failed! Error:0x%08x", burn_messages::MostSevere(discFormatData->Messages()));
    // Cleared only on success, so it keeps the number of the last failure until a write succeeds.
    lastResult = 0;
    return true;
}
