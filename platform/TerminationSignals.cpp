#include "platform/TerminationSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "used from a signal handler");

std::atomic<bool> requested{false};
std::atomic<int> pipeRead{-1};
std::atomic<int> pipeWrite{-1};

void OnTerminationSignal(int)
{
    const int savedErrno = errno;
    RequestTermination();
    errno = savedErrno;
}

} // namespace

bool InstallTerminationHandlers(std::string& error)
{
    if (pipeWrite.load() < 0) {
        int ends[2];
        // Not blocking: a handler must never wait on a full pipe, and one
        // byte waiting is as good as many.
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            error = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        pipeRead.store(ends[0]);
        pipeWrite.store(ends[1]);
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: the request is honoured where the
    // program looks for it, not by a failed read somewhere.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        if (sigaction(signalNumber, &action, nullptr) != 0) {
            error = std::string("sigaction: ") + std::strerror(errno);
            return false;
        }
    }
    error.clear();
    return true;
}

bool TerminationRequested()
{
    return requested.load();
}

int TerminationNotifier()
{
    return pipeRead.load();
}

void DrainTerminationNotifier()
{
    const int fd = pipeRead.load();
    if (fd < 0)
        return;
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
}

void RequestTermination()
{
    requested.store(true);
    const int fd = pipeWrite.load();
    if (fd >= 0) {
        const char byte = 1;
        ssize_t ignored = write(fd, &byte, 1);
        (void)ignored;
    }
}

void ClearTerminationRequest()
{
    requested.store(false);
    DrainTerminationNotifier();
}

} // namespace platform
