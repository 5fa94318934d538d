#include "burner/DiscFileLock.h"

#include "delivery/StdioAddress.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace burner {

DiscFileLock::~DiscFileLock()
{
    if (fd >= 0)
        close(fd);
}

bool DiscFileLock::Take(const std::string& driveAddress)
{
    const std::string file = stdio_address::FileOf(driveAddress);
    if (file.empty())
        return true;
    // Only a file that is there or is still to be made: opening a device
    // may do something of its own.
    struct stat info;
    if (stat(file.c_str(), &info) == 0 ? !S_ISREG(info.st_mode) : errno != ENOENT)
        return true;
    // A blank disc not made yet is made empty here, which is still blank,
    // so that both burners hold one and the same file.
    fd = open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0)
        return true;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        fd = -1;
        return true;
    }
    return flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

} // namespace burner
