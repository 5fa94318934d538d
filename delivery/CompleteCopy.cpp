#include "delivery/CompleteCopy.h"

#include "delivery/FileDescriptor.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr size_t kBlockSize = 1 << 20;
constexpr int kTemporaryNameTries = 100;

// What the final name is now, not followed: 0 with info, ENOENT when
// nothing is there, or why it cannot be looked at.
int LookAt(int folder, const QByteArray& name, struct stat& info)
{
    return fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// The copy may take a name that holds nothing or a regular file; never a
// link, a device, a FIFO, a socket or a folder.
bool MayTake(int state, const struct stat& info)
{
    return state == ENOENT || (state == 0 && S_ISREG(info.st_mode));
}

// A name beside the destination that no one else uses, created here (never
// through a link) and open for writing. It is short whatever the
// destination's name is: that one may already be as long as a name can be.
int CreateTemporary(int folder, QByteArray& temporary)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        temporary = ".mirvelanto-";
        for (int i = 0; i < 8; ++i)
            temporary += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
        const int fd = openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The whole source into out; false on any failed read or write, and when
// the source did not give exactly the size it had when it was opened.
bool CopyBytes(int in, off_t expected, int out)
{
    std::vector<char> block(kBlockSize);
    off_t copied = 0;
    for (;;) {
        const ssize_t got = read(in, block.data(), kBlockSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        if (!WriteAll(out, block.data(), static_cast<size_t>(got)))
            return false;
        copied += got;
    }
    struct stat after;
    return copied == expected && fstat(in, &after) == 0 && after.st_size == expected;
}

// Copies into the temporary file and gives it the destination's name;
// renamed tells whether the temporary name is gone.
bool CopyInto(int in, off_t size, int folder, const QByteArray& name, const QByteArray& temporary, FileDescriptor& out,
              const struct stat* existing, bool& renamed)
{
    // An existing destination keeps its permissions; a drive that keeps
    // none (FAT) refuses the change, which loses nothing. Its set-id and
    // sticky bits are not kept: they were the replaced file's. The kernel
    // drops only some of them, and not for every writer: on a write by an
    // ordinary account (no CAP_FSETID) it clears set-user-id, and set-group-id
    // where the group may execute; for root it clears neither; the sticky
    // bit it never clears. As root the video would become a set-id file of
    // root's.
    if (existing)
        (void)fchmod(out.Get(), existing->st_mode & 0777);
    if (!CopyBytes(in, size, out.Get()) || fsync(out.Get()) != 0 || !out.Close())
        return false;

    // Looked at again: something else may have taken the name while the
    // copy ran.
    struct stat now;
    if (!MayTake(LookAt(folder, name, now), now))
        return false;
    renamed = renameat(folder, temporary.constData(), folder, name.constData()) == 0;
    if (!renamed)
        return false;
    // Until the folder is synced the new name may still sit in memory; a
    // file system that cannot sync a folder says EINVAL, and has nothing
    // more to write.
    return fsync(folder) == 0 || errno == EINVAL;
}

} // namespace

bool CopyCompleteFile(const QString& source, const DestinationFolder& destination)
{
    if (!destination.IsOpen())
        return false;
    // Non-blocking, so that a FIFO in the source's place cannot hold the
    // window; only a regular file is copied.
    FileDescriptor in(open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat sourceInfo;
    if (!in.IsOpen() || fstat(in.Get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode))
        return false;

    const int folder = destination.Descriptor();
    const QByteArray& name = destination.Name();
    struct stat existing;
    const int state = LookAt(folder, name, existing);
    if (!MayTake(state, existing))
        return false;

    QByteArray temporary;
    FileDescriptor out(CreateTemporary(folder, temporary));
    if (!out.IsOpen())
        return false;
    bool renamed = false;
    if (CopyInto(in.Get(), sourceInfo.st_size, folder, name, temporary, out, state == 0 ? &existing : nullptr,
                 renamed))
        return true;
    if (!renamed)
        unlinkat(folder, temporary.constData(), 0);
    return false;
}
