#include "session/StreamCopy.h"

#include "session/VisibleText.h"

#include <cerrno>
#include <poll.h>
#include <string>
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

StreamCopy::StreamCopy(int pipe, int output, int doneNotice)
    : worker(&StreamCopy::Run, this, pipe, output, doneNotice)
{
}

void StreamCopy::Run(int pipe, int output, int doneNotice)
{
    VisibleText text;
    bool takes = true;
    char bytes[65536];
    for (;;) {
        const ssize_t got = read(pipe, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const std::string shown = text.Take(bytes, size_t(got));
        if (takes)
            takes = WriteAll(output, shown);
    }
    if (takes)
        WriteAll(output, text.Flush());
    close(pipe);
    done.store(true);
    const char byte = 1;
    while (write(doneNotice, &byte, 1) < 0 && errno == EINTR) {
    }
}
