/*
 * Passes one descriptor as SCM_RIGHTS ancillary data beside a single data byte; sender and
 * receiver each build a DescriptorMessage whose header points into its own fields.
 */
#include "platform/DescriptorPassing.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace platform {

namespace {

// One byte of data with room for one descriptor beside it.
struct DescriptorMessage {
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};

    DescriptorMessage()
    {
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
    }
    // Copying is deleted because header points at data and control inside this object, so a copy
    // would point into the original.
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

} // namespace

bool SendDescriptor(int socket, int fd)
{
    DescriptorMessage message;
    cmsghdr* rights = CMSG_FIRSTHDR(&message.header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
    ssize_t sent;
    // Retries only when a signal interrupts the call; any other error, or nothing sent, returns
    // false.
    while ((sent = sendmsg(socket, &message.header, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent > 0;
}

int ReceiveDescriptor(int socket, bool wait)
{
    DescriptorMessage message;
    ssize_t got;
    while ((got = recvmsg(socket, &message.header, MSG_CMSG_CLOEXEC | (wait ? 0 : MSG_DONTWAIT))) < 0
           && errno == EINTR) {
    }
    if (got <= 0)
        return -1;
    cmsghdr* rights = CMSG_FIRSTHDR(&message.header);
    // Anything but exactly one int of SCM_RIGHTS is refused, so a byte that came without a
    // descriptor returns -1.
    if (!rights || rights->cmsg_level != SOL_SOCKET || rights->cmsg_type != SCM_RIGHTS
        || rights->cmsg_len != CMSG_LEN(sizeof(int)))
        return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(rights), sizeof fd);
    return fd;
}

} // namespace platform
