#pragma once

#include <sys/types.h>

namespace burn {
struct burn_source;
} // namespace burn

// A libburn data source that reads an open file through a 4 MB fifo, so that
// a slow read of the file does not starve the drive.
class BurnFileSource {
public:
    // Takes over the descriptor: libburn closes it with the source, and it is
    // closed at once when no source could be made of it.
    BurnFileSource(int fd, off_t size);
    ~BurnFileSource();
    BurnFileSource(const BurnFileSource&) = delete;
    BurnFileSource& operator=(const BurnFileSource&) = delete;

    // Null when libburn could not make the source.
    burn::burn_source* Get() const { return fifo; }

private:
    burn::burn_source* file = nullptr;
    burn::burn_source* fifo = nullptr;
};
