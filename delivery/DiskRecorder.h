#pragma once

#include "delivery/BurnLibrary.h"
#include "delivery/DiscRecorderHelper.h"
#include "delivery/DriveList.h"

#include <memory>
#include <string>

namespace burn {
struct burn_source;
} // namespace burn

// Writes data as a closed data disc on a chosen writer in one call: checks
// the disc, writes, ejects, and leaves its steps in the trace log (tag
// "DiskRecorder"). Nothing in the kiosk uses it: discs are written by the
// burner command.
class DiskRecorder {
public:
    DiskRecorder();
    ~DiskRecorder();
    DiskRecorder(const DiskRecorder&) = delete;
    DiskRecorder& operator=(const DiskRecorder&) = delete;

    // libburn could not be started.
    bool IsNull() const;
    // Reads the list of drives anew; the indexes of the other operations
    // refer to the list as read last (read at first need when never read).
    // 0 when no drive can write, -1 on failure.
    int GetRecorderCount();
    // The drive's vendor identifier followed directly by its product
    // identifier; empty on failure.
    std::string GetRecorderName(int index);
    // Binds to the drive of that index; after a failure no writer is selected.
    bool SelectRecorder(int index);
    // The selected writer, borrowed; null before a successful SelectRecorder.
    DiscRecorderHelper* GetRecorder();

    // Writes the data (a libburn data source; read once, the caller keeps
    // its reference) and blocks until done. Returns a result code of
    // recorder_results (0: written and ejected). platformResult, when given,
    // receives libburn's disc state from the disc check or its error number
    // of the last step taken (0 when the write went well).
    int Write(burn::burn_source* data, int* platformResult);

private:
    DriveList* Drives();

    std::unique_ptr<BurnLibrary> library;
    std::unique_ptr<DiscRecorderHelper> recorder;
    std::unique_ptr<DriveList> discMaster;
};
