#pragma once

namespace platform {

// Hands an open descriptor to another process (or thread) over a local
// socket, as one message of one byte. A copy arrives; the sender's own
// stays open. True when it was sent.
bool SendDescriptor(int socket, int fd);

// The descriptor that came in the next message on the socket, close-on-exec;
// -1 when none came (or, with wait false, none is there yet).
int ReceiveDescriptor(int socket, bool wait);

} // namespace platform
