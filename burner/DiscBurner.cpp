#include "burner/DiscBurner.h"

#include "burner/DriveAddress.h"

#include <libburn/libburn.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace burner {

using namespace burn;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);
// A drive that has just closed its tray needs a while to know its disc.
constexpr auto kDiscSettleTime = std::chrono::seconds(15);
constexpr int kSectorSize = 2048;
constexpr int kFifoChunks = 2048; // 4 MB between the image file and the drive

// The library for the length of one burn.
class LibburnSession {
public:
    LibburnSession() : ready(burn_initialize() != 0)
    {
        // Failures are queued for Detail(), not printed by the library.
        burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"),
                                 const_cast<char*>("isoburn: "));
    }
    ~LibburnSession()
    {
        if (ready)
            burn_finish();
    }
    LibburnSession(const LibburnSession&) = delete;
    LibburnSession& operator=(const LibburnSession&) = delete;

    bool Ready() const { return ready; }

private:
    bool ready;
};

// A grabbed drive, released (and its disc ejected, when asked) on every way out.
class GrabbedDrive {
public:
    GrabbedDrive() = default;
    ~GrabbedDrive()
    {
        if (infos) {
            burn_drive_release(infos[0].drive, eject ? 1 : 0);
            burn_drive_info_free(infos);
        }
    }
    GrabbedDrive(const GrabbedDrive&) = delete;
    GrabbedDrive& operator=(const GrabbedDrive&) = delete;

    bool Grab(const std::string& address)
    {
        if (address.size() >= BURN_DRIVE_ADR_LEN)
            return false;
        char text[BURN_DRIVE_ADR_LEN];
        address.copy(text, address.size());
        text[address.size()] = '\0';
        burn_drive_info* grabbed = nullptr;
        if (burn_drive_scan_and_grab(&grabbed, text, 1) != 1) {
            if (grabbed)
                burn_drive_info_free(grabbed);
            return false;
        }
        infos = grabbed;
        return true;
    }
    burn_drive* Drive() const { return infos ? infos[0].drive : nullptr; }
    void EjectOnRelease() { eject = true; }

private:
    burn_drive_info* infos = nullptr;
    bool eject = false;
};

// The device address of the first drive the scan finds that writes some
// kind of optical disc; empty when there is none.
std::string FirstWriterAddress()
{
    burn_drive_info* infos = nullptr;
    unsigned count = 0;
    int scanned;
    while ((scanned = burn_drive_scan(&infos, &count)) == 0)
        std::this_thread::sleep_for(kPollInterval);
    std::string address;
    if (scanned > 0) {
        for (unsigned i = 0; i < count && address.empty(); ++i) {
            const burn_drive_info& info = infos[i];
            if (!(info.write_cdr || info.write_cdrw || info.write_dvdr || info.write_dvdram))
                continue;
            char text[BURN_DRIVE_ADR_LEN];
            if (burn_drive_d_get_adr(info.drive, text) > 0)
                address = text;
        }
    }
    if (infos)
        burn_drive_info_free(infos);
    return address;
}

// A device file given by another name (a link such as /dev/cdrom) becomes
// the address libburn knows the drive by.
std::string DeviceAddress(const std::string& path)
{
    if (path.size() >= BURN_DRIVE_ADR_LEN)
        return path;
    char given[BURN_DRIVE_ADR_LEN];
    path.copy(given, path.size());
    given[path.size()] = '\0';
    char converted[BURN_DRIVE_ADR_LEN];
    return burn_drive_convert_fs_adr(given, converted) > 0 ? std::string(converted) : path;
}

burn_disc_status SettledDiscStatus(burn_drive* drive)
{
    const auto deadline = std::chrono::steady_clock::now() + kDiscSettleTime;
    burn_disc_status status;
    while ((status = burn_disc_get_status(drive)) == BURN_DISC_UNREADY &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kPollInterval);
    return status;
}

// Everything a write needs, freed together.
struct WriteJob {
    burn_write_opts* options = nullptr;
    burn_disc* disc = nullptr;
    burn_session* session = nullptr;
    burn_track* track = nullptr;
    burn_source* file = nullptr;
    burn_source* fifo = nullptr;

    ~WriteJob()
    {
        if (fifo)
            burn_source_free(fifo);
        if (file)
            burn_source_free(file);
        if (track)
            burn_track_free(track);
        if (session)
            burn_session_free(session);
        if (disc)
            burn_disc_free(disc);
        if (options)
            burn_write_opts_free(options);
    }

    // One data track from the image, the disc closed after it.
    // The file source takes the image's descriptor and closes it when freed.
    bool Prepare(burn_drive* drive, int imageFd, off_t imageSize)
    {
        file = burn_fd_source_new(imageFd, -1, imageSize);
        if (!file) {
            close(imageFd);
            return false;
        }
        options = burn_write_opts_new(drive);
        disc = burn_disc_create();
        session = burn_session_create();
        track = burn_track_create();
        if (!options || !disc || !session || !track)
            return false;
        fifo = burn_fifo_source_new(file, kSectorSize, kFifoChunks, 0);
        if (!fifo)
            return false;
        burn_write_opts_set_perform_opc(options, 0);
        burn_write_opts_set_multi(options, 0);
        burn_write_opts_set_underrun_proof(options, 1);
        burn_write_opts_set_simulate(options, 0);
        burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
        if (burn_track_set_source(track, fifo) != BURN_SOURCE_OK)
            return false;
        if (burn_session_add_track(session, track, BURN_POS_END) <= 0)
            return false;
        return burn_disc_add_session(disc, session, BURN_POS_END) > 0;
    }
};

std::string QueuedFailures()
{
    std::string text;
    int code = 0;
    int osErrno = 0;
    char message[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, message, &osErrno, severity) > 0) {
        if (!text.empty())
            text += "\n";
        text += std::string(severity) + ": " + message;
    }
    return text;
}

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
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return errno == ENOENT || errno == ENOTDIR ? BurnOutcome::kImageMissing : BurnOutcome::kImageUnreadable;
        struct stat info;
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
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

    LibburnSession library;
    if (!library.Ready()) {
        detail = "libburn cannot be initialised";
        return BurnOutcome::kNoWriter;
    }

    std::string address = drive.address;
    if (drive.kind == DriveAddress::kFirstWriter)
        address = FirstWriterAddress();
    else if (drive.kind == DriveAddress::kDevice)
        address = DeviceAddress(address);
    GrabbedDrive writer;
    if (address.empty() || !writer.Grab(address)) {
        detail = QueuedFailures();
        return BurnOutcome::kNoWriter;
    }

    switch (SettledDiscStatus(writer.Drive())) {
    case BURN_DISC_BLANK:
        break;
    case BURN_DISC_EMPTY:
    case BURN_DISC_UNREADY:
        return BurnOutcome::kNoDisc;
    default:
        return BurnOutcome::kDiscNotBlank;
    }

    WriteJob job;
    if (!job.Prepare(writer.Drive(), image.TakeFd(), image.Size())) {
        detail = QueuedFailures();
        return BurnOutcome::kWriteFailed;
    }
    char reasons[BURN_REASONS_LEN] = "";
    if (burn_write_opts_auto_write_type(job.options, job.disc, reasons, 0) == BURN_WRITE_NONE) {
        detail = reasons;
        return BurnOutcome::kDiscNotBlank;
    }
    const off_t sectors = (image.Size() + kSectorSize - 1) / kSectorSize;
    if (burn_disc_available_space(writer.Drive(), job.options) < sectors * kSectorSize)
        return BurnOutcome::kDiscTooSmall;

    if (progress)
        progress(0);
    burn_disc_write(job.options, job.disc);
    while (burn_drive_get_status(writer.Drive(), nullptr) == BURN_DRIVE_SPAWNING)
        std::this_thread::sleep_for(kPollInterval);
    int shown = 0;
    burn_progress state;
    while (burn_drive_get_status(writer.Drive(), &state) != BURN_DRIVE_IDLE) {
        if (state.sectors > 0) {
            const int percent = static_cast<int>(std::min<long long>(99, 100LL * state.sector / state.sectors));
            if (percent > shown && progress)
                progress(percent);
            shown = std::max(shown, percent);
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    if (!burn_drive_wrote_well(writer.Drive())) {
        detail = QueuedFailures();
        return BurnOutcome::kWriteFailed;
    }
    if (progress)
        progress(100);
    writer.EjectOnRelease();
    return BurnOutcome::kWritten;
}

} // namespace burner
