#include "platform/ProcessWatch.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace platform {

ProcessWatch::~ProcessWatch()
{
    if (fd >= 0)
        close(fd);
}

ProcessWatch::ProcessWatch(ProcessWatch&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

ProcessWatch& ProcessWatch::operator=(ProcessWatch&& other) noexcept
{
    if (this != &other) {
        if (fd >= 0)
            close(fd);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

bool ProcessWatch::Running() const
{
    if (fd < 0)
        return false;
    // A process file descriptor turns readable once its process has ended.
    pollfd entry{fd, POLLIN, 0};
    int ready;
    while ((ready = poll(&entry, 1, 0)) < 0 && errno == EINTR) {
    }
    // An error says nothing about the process: reported as ended, so that
    // nothing waits on a process nobody can see any more.
    return ready == 0;
}

} // namespace platform
