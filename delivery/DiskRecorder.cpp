#include "delivery/DiskRecorder.h"

#include "core/FullLog.h"
#include "delivery/DataDiscWrite.h"
#include "delivery/RecorderResults.h"

#include <libburn/libburn.h>

namespace {

const char kTag[] = "DiskRecorder";

// Holds the shared trace log for one write and gives it back on every way out.
class HeldLog {
public:
    HeldLog() : log(FullLog::GetInstance()) {}
    ~HeldLog() { FullLog::Release(false); }
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;

    void Line(const char* text, int value) { log->AddLine(kTag, 0, 0, text, value); }
    void Flush() { log->Flush(); }

private:
    FullLog* log;
};

// The selected drive for the length of one write: grabbed for it unless the
// caller holds exclusive access already, and given back afterwards as it
// was found.
class DriveForWrite {
public:
    explicit DriveForWrite(DiscRecorderHelper& recorder)
        : recorder(recorder), drive(*recorder.GetInterface()), heldBefore(drive.IsGrabbed())
    {
    }
    ~DriveForWrite()
    {
        if (!heldBefore)
            drive.Release(false);
    }
    DriveForWrite(const DriveForWrite&) = delete;
    DriveForWrite& operator=(const DriveForWrite&) = delete;

    int Grab() { return drive.Grab(false); }
    BurnDrive& Drive() { return drive; }
    void Eject()
    {
        if (heldBefore)
            recorder.EjectMedia();
        else
            drive.Release(true);
    }

private:
    DiscRecorderHelper& recorder;
    BurnDrive& drive;
    bool heldBefore;
};

} // namespace

DiskRecorder::DiskRecorder() : library(std::make_unique<BurnLibrary>())
{
    if (library->IsReady())
        discMaster = std::make_unique<DriveList>();
    else
        library.reset();
}

DiskRecorder::~DiskRecorder()
{
    recorder.reset();
    discMaster.reset();
    library.reset();
}

bool DiskRecorder::IsNull() const
{
    return !discMaster;
}

DriveList* DiskRecorder::Drives()
{
    if (discMaster && !discMaster->IsRefreshed() && discMaster->Refresh() != 0)
        return nullptr;
    return discMaster.get();
}

int DiskRecorder::GetRecorderCount()
{
    if (!discMaster || discMaster->Refresh() != 0)
        return -1;
    if (!discMaster->HasWritableDrive())
        return 0;
    return discMaster->Count();
}

std::string DiskRecorder::GetRecorderName(int index)
{
    DriveList* drives = Drives();
    if (!drives)
        return std::string();
    std::string address = drives->Address(index);
    if (address.empty())
        return std::string();
    // libburn acquires an optical drive only once per process: the selected
    // writer answers for itself.
    if (recorder && recorder->GetUniqueId() == address)
        return recorder->GetVendorId() + recorder->GetProductId();
    DiscRecorderHelper named;
    if (!named.Initialize(address))
        return std::string();
    return named.GetVendorId() + named.GetProductId();
}

bool DiskRecorder::SelectRecorder(int index)
{
    recorder.reset();
    DriveList* drives = Drives();
    if (!drives)
        return false;
    std::string address = drives->Address(index);
    if (address.empty())
        return false;
    auto chosen = std::make_unique<DiscRecorderHelper>();
    if (!chosen->Initialize(address))
        return false;
    recorder = std::move(chosen);
    return true;
}

DiscRecorderHelper* DiskRecorder::GetRecorder()
{
    return recorder.get();
}

int DiskRecorder::Write(burn::burn_source* data, int* platformResult)
{
    using namespace recorder_results;
    HeldLog log;
    if (!recorder)
        return kNoRecorder;
    if (!data)
        return kOtherFailure;
    auto report = [platformResult](int value) {
        if (platformResult)
            *platformResult = value;
    };

    // Disc check: libburn tells the state of the disc only to the holder of
    // the drive, so the drive is grabbed here and kept for the write.
    DriveForWrite target(*recorder);
    BurnDrive& drive = target.Drive();
    int checked;
    int discCheckValue;
    if (target.Grab() != 0) {
        Mapped failure = ForFailure(drive.Messages(), Stage::DiscCheck);
        discCheckValue = failure.platformResult;
        // A drive that could not be taken cannot be written, whatever it said.
        checked = failure.code == kGoOn ? kOtherFailure : failure.code;
    } else {
        discCheckValue = burn::burn_disc_get_status(drive.Drive());
        checked = ForDiscState(discCheckValue);
    }
    report(discCheckValue);
    log.Line("GetDiscInformation", discCheckValue);
    log.Flush();
    if (checked != kGoOn)
        return checked;

    DataDiscWrite writer;
    bool created = writer.CreateDisc();
    int createResult = created ? 0 : burn_messages::MostSevere(writer.Messages());
    log.Line("Create writer", createResult);
    if (!created)
        return kOtherFailure;

    bool put = writer.SetDrive(drive.Drive());
    log.Line("Put recorder", put ? 0 : burn_messages::MostSevere(writer.Messages()));
    if (!put)
        return kOtherFailure;

    bool written = writer.Write(data);
    Mapped outcome = written ? Mapped{kWritten, 0} : ForFailure(writer.Messages(), Stage::Write);
    log.Line("Write", outcome.platformResult);
    log.Flush();
    report(outcome.platformResult);
    if (outcome.code == kWritten)
        target.Eject();
    return outcome.code;
}
