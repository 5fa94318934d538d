#include "delivery/BurnFileSource.h"

#include "delivery/DataDiscWrite.h"

#include <libburn/libburn.h>

#include <unistd.h>

namespace {

constexpr int kFifoChunks = 2048; // of one sector each: 4 MB between the file and the drive

} // namespace

BurnFileSource::BurnFileSource(int fd, off_t size)
{
    file = burn::burn_fd_source_new(fd, -1, size);
    if (!file) {
        close(fd);
        return;
    }
    fifo = burn::burn_fifo_source_new(file, static_cast<int>(DataDiscWrite::kSectorBytes), kFifoChunks, 0);
}

BurnFileSource::~BurnFileSource()
{
    if (fifo)
        burn::burn_source_free(fifo);
    if (file)
        burn::burn_source_free(file);
}
