#pragma once

#include <unistd.h>

// A descriptor closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd(fd) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd; }
    bool IsOpen() const { return fd >= 0; }
    // Closes now, reporting what close says: a write the device could not
    // take may only show here.
    bool Close()
    {
        const int closing = fd;
        fd = -1;
        return close(closing) == 0;
    }
    // Gives the descriptor away: it is no longer closed here.
    int Release()
    {
        const int released = fd;
        fd = -1;
        return released;
    }
    // Closes the one held and holds another.
    void Reset(int other)
    {
        if (fd >= 0)
            close(fd);
        fd = other;
    }

private:
    int fd;
};
