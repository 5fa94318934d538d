#include "burner/DiscBurner.h"

#include "burner/DiscFileLock.h"
#include "burner/DriveAddress.h"
#include "delivery/BurnDrive.h"
#include "delivery/BurnFileSource.h"
#include "delivery/BurnLibrary.h"
#include "delivery/DataDiscWrite.h"
#include "delivery/DriveList.h"

#include <libburn/libburn.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace burner {

namespace {

// A drive that has just closed its tray needs a while to know its disc.
constexpr auto kDiscSettleTime = std::chrono::seconds(15);

class OpenImage {
public:
    ~OpenImage()
    {
        if (fd >= 0)
            close(fd);
    }
    // The outcome when the image cannot be used, kWritten when it can.
    BurnOutcome Open(const std::string& path)
    {
        // Not waiting: a FIFO would hold the burn in open until a writer
        // came. Opened so, it is refused below with anything else that is
        // not a regular file.
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return errno == ENOENT || errno == ENOTDIR ? BurnOutcome::kImageMissing : BurnOutcome::kImageUnreadable;
        struct stat info;
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
            return BurnOutcome::kImageUnreadable;
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return BurnOutcome::kImageUnreadable;
        char probe;
        if (pread(fd, &probe, 1, 0) != 1)
            return BurnOutcome::kImageUnreadable;
        size = info.st_size;
        return BurnOutcome::kWritten;
    }
    // Hands the descriptor over to whoever closes it from then on.
    int TakeFd()
    {
        const int taken = fd;
        fd = -1;
        return taken;
    }
    off_t Size() const { return size; }

private:
    int fd = -1;
    off_t size = 0;
};

// libburn's address of the writer the drive text names; empty when there is
// none, with libburn's words on why in detail.
std::string WriterAddress(const DriveAddress& drive, std::string& detail)
{
    switch (drive.kind) {
    case DriveAddress::kFirstWriter: {
        DriveList drives;
        if (drives.Refresh() != 0) {
            detail = burn_messages::Describe(drives.Messages());
            return std::string();
        }
        return drives.FirstWritableAddress();
    }
    case DriveAddress::kDevice:
        return BurnDrive::AddressOfDevice(drive.address);
    case DriveAddress::kStdio:
    case DriveAddress::kInvalid:
        break;
    }
    return drive.address;
}

BurnOutcome OutcomeOfDiscState(int state)
{
    switch (state) {
    case burn::BURN_DISC_BLANK:
        return BurnOutcome::kWritten;
    case burn::BURN_DISC_EMPTY:
    case burn::BURN_DISC_UNREADY:
        return BurnOutcome::kNoDisc;
    default:
        return BurnOutcome::kDiscNotBlank;
    }
}

} // namespace

BurnOutcome DiscBurner::Burn(const std::string& driveText, const std::string& imagePath,
                             const ProgressFunction& progress)
{
    detail.clear();
    const DriveAddress drive = ParseDriveAddress(driveText);
    if (drive.kind == DriveAddress::kInvalid)
        return BurnOutcome::kBadDrive;

    OpenImage image;
    const BurnOutcome imageState = image.Open(imagePath);
    if (imageState != BurnOutcome::kWritten)
        return imageState;

    // Let go only once the library has given the disc back.
    DiscFileLock discLock;
    if (drive.kind == DriveAddress::kStdio && !discLock.Take(drive.address)) {
        detail = "Another burner is writing this disc.";
        return BurnOutcome::kDiscNotBlank;
    }

    BurnLibrary library;
    if (!library.IsReady()) {
        detail = "libburn cannot be initialised";
        return BurnOutcome::kNoWriter;
    }

    const std::string address = WriterAddress(drive, detail);
    BurnDrive writer;
    if (address.empty())
        return BurnOutcome::kNoWriter;
    if (writer.Acquire(address) != 0 || writer.Grab(true) != 0) {
        detail = burn_messages::Describe(writer.Messages());
        return BurnOutcome::kNoWriter;
    }

    const BurnOutcome discState = OutcomeOfDiscState(writer.DiscState(kDiscSettleTime));
    if (discState != BurnOutcome::kWritten)
        return discState;

    const off_t imageSize = image.Size();
    BurnFileSource data(image.TakeFd(), imageSize);
    DataDiscWrite write;
    if (!data.Get() || !write.SetDrive(writer.Drive())) {
        detail = burn_messages::Describe(write.Messages());
        return BurnOutcome::kWriteFailed;
    }
    write.SetCloseDisc(true);
    write.SetPowerCalibration(false);
    write.SetUnderrunProof(true);
    write.SetRequiredSpace(imageSize);
    write.SetProgress(progress);
    if (!write.Write(data.Get())) {
        switch (write.LastFailure()) {
        case DataDiscWrite::Failure::kNoWriteType:
            detail = write.Reasons();
            return BurnOutcome::kDiscNotBlank;
        case DataDiscWrite::Failure::kNoRoom:
            return BurnOutcome::kDiscTooSmall;
        default:
            detail = burn_messages::Describe(write.Messages());
            return BurnOutcome::kWriteFailed;
        }
    }
    writer.Release(true);
    return BurnOutcome::kWritten;
}

} // namespace burner
