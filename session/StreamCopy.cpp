#include "session/StreamCopy.h"

#include "session/VisibleText.h"

#include <cerrno>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// False once the output takes nothing more.
bool WriteAll(int output, const std::string& text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t got = write(output, text.data() + written, text.size() - written);
        if (got >= 0) {
            written += size_t(got);
        } else if (errno == EAGAIN) {
            // Someone made the output non-blocking (it may be a terminal
            // shared with a shell): wait until it takes more.
            pollfd writable = {output, POLLOUT, 0};
            poll(&writable, 1, 100);
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

} // namespace

StreamCopy::StreamCopy(int pipe, int output, int notice)
    : wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), notice(notice), worker(&StreamCopy::Run, this, pipe, output)
{
}

StreamCopy::~StreamCopy()
{
    if (wake >= 0)
        close(wake);
}

void StreamCopy::CommandEnded()
{
    ended.store(true);
    const uint64_t one = 1;
    while (wake >= 0 && write(wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void StreamCopy::Tell(std::atomic<bool>& state)
{
    if (state.exchange(true))
        return;
    const char byte = 1;
    while (write(notice, &byte, 1) < 0 && errno == EINTR) {
    }
}

void StreamCopy::Run(int pipe, int output)
{
    VisibleText text;
    bool takes = true;
    // Bytes still to copy from the pipe before we have caught up with the
    // command's end; unknown (-1) until it ended. We are the pipe's only
    // reader, so what it holds is there to read.
    long owed = -1;
    char bytes[65536];
    for (;;) {
        if (owed < 0 && ended.load()) {
            int held = 0;
            owed = ioctl(pipe, FIONREAD, &held) == 0 ? held : 0;
            if (owed == 0)
                Tell(caughtUp);
        }
        // Until the end is known we also wait for the word of it; without
        // a wake-up (none could be made) we look every tenth of a second.
        const bool endUnknown = owed < 0;
        pollfd ready[] = {{pipe, POLLIN, 0}, {wake, POLLIN, 0}};
        const nfds_t watched = endUnknown && wake >= 0 ? 2 : 1;
        const int timeoutMs = endUnknown && wake < 0 ? 100 : -1;
        if (poll(ready, watched, timeoutMs) < 0 && errno != EINTR)
            break;
        if (ready[1].revents & POLLIN) {
            uint64_t drained;
            ssize_t ignored = read(wake, &drained, sizeof drained);
            (void)ignored;
            continue;
        }
        if (ready[0].revents == 0)
            continue;
        const ssize_t got = read(pipe, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const std::string shown = text.Take(bytes, size_t(got));
        if (takes)
            takes = WriteAll(output, shown);
        if (owed > 0 && (owed -= got) <= 0)
            Tell(caughtUp);
    }
    if (takes)
        WriteAll(output, text.Flush());
    close(pipe);
    caughtUp.store(true);
    Tell(done);
}
