#pragma once

#include "delivery/BurnLibrary.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace burn {
struct burn_disc;
struct burn_drive;
struct burn_session;
struct burn_source;
struct burn_write_opts;
} // namespace burn

// One data disc for libburn: a session that takes the data as one track
// (2048-byte sectors, the last one padded with zeros), and the write options
// for the drive it goes to. Each step returns true or leaves libburn's
// messages about its failure in Messages().
class DataDiscWrite {
public:
    static constexpr off_t kSectorBytes = 2048;

    // Why the last Write failed.
    enum class Failure {
        kNone,
        kSetUp,       // the disc description or the track could not be made
        kNoWriteType, // no way of writing suits the disc in the drive (see Reasons)
        kNoRoom,      // less room on the disc than SetRequiredSpace asks for
        kWrite,       // libburn's write went wrong
    };
    // 0 when the write starts, rising percentages below 100 while the data
    // goes onto the disc, 100 once it has been written well.
    using ProgressFunction = std::function<void(int percent)>;

    DataDiscWrite() = default;
    ~DataDiscWrite();
    DataDiscWrite(const DataDiscWrite&) = delete;
    DataDiscWrite& operator=(const DataDiscWrite&) = delete;

    // Describes a disc of one session. Write makes one itself when there is
    // none; each disc takes one write.
    bool CreateDisc();
    // Makes write options for the drive, with libburn's defaults.
    bool SetDrive(burn::burn_drive* drive);
    // Closes the disc after the session (libburn's default), or leaves it
    // open for another session.
    void SetCloseDisc(bool close);
    // Whether the drive calibrates its laser before writing (libburn's
    // default: it does).
    void SetPowerCalibration(bool perform);
    // Whether the drive guards against buffer underruns (libburn's default:
    // when the drive can).
    void SetUnderrunProof(bool on);
    // Makes Write refuse, before anything is written, a disc with room for
    // fewer whole sectors than bytes of data take; 0 (the default) checks
    // nothing.
    void SetRequiredSpace(off_t bytes) { requiredBytes = bytes; }
    // Called on the writing thread during each Write from now on.
    void SetProgress(ProgressFunction function) { progress = std::move(function); }
    // Writes the data as the session's one track on the drive, which must be
    // grabbed, and waits until libburn is done. The data is read once; the
    // caller keeps its own reference to it.
    bool Write(burn::burn_source* data);

    const std::vector<BurnMessage>& Messages() const { return messages; }
    Failure LastFailure() const { return failure; }
    // libburn's words on why no way of writing suits the disc.
    const std::string& Reasons() const { return reasons; }

private:
    bool Failed(Failure why);
    void FreeDisc();
    bool HasRoom();
    // Until libburn's write thread has ended (or, when threadStarted is
    // false, briefly, as libburn may have refused to start one).
    void WaitUntilWritten(bool threadStarted);

    burn::burn_disc* disc = nullptr;
    burn::burn_session* session = nullptr;
    burn::burn_write_opts* options = nullptr;
    burn::burn_drive* drive = nullptr;
    off_t requiredBytes = 0;
    ProgressFunction progress;
    std::vector<BurnMessage> messages;
    // Failures libburn reported while the write thread was awaited.
    std::vector<BurnMessage> heard;
    Failure failure = Failure::kNone;
    std::string reasons;
};
