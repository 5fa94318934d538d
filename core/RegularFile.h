#pragma once

#include <QString>

// Whether path names a regular file (through links), judged without opening
// it. A catalogue file that is anything else (a FIFO, a device, a folder)
// counts as missing: opening a FIFO waits for a writer that never comes,
// and a device may read for ever.
bool IsRegularFile(const QString& path);
