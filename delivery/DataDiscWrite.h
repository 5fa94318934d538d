#pragma once

#include "delivery/BurnLibrary.h"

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
    DataDiscWrite() = default;
    ~DataDiscWrite();
    DataDiscWrite(const DataDiscWrite&) = delete;
    DataDiscWrite& operator=(const DataDiscWrite&) = delete;

    // Describes a disc of one session. Write makes one itself when there is
    // none; each disc takes one write.
    bool CreateDisc();
    // Makes write options for the drive.
    bool SetDrive(burn::burn_drive* drive);
    // Closes the disc after the session (libburn's default), or leaves it
    // open for another session.
    void SetCloseDisc(bool close);
    // Writes the data as the session's one track on the drive, which must be
    // grabbed, and waits until libburn is done. The data is read once; the
    // caller keeps its own reference to it.
    bool Write(burn::burn_source* data);

    const std::vector<BurnMessage>& Messages() const { return messages; }

private:
    bool Failed();
    void FreeDisc();

    burn::burn_disc* disc = nullptr;
    burn::burn_session* session = nullptr;
    burn::burn_write_opts* options = nullptr;
    burn::burn_drive* drive = nullptr;
    std::vector<BurnMessage> messages;
};
