#include "delivery/FlashDriveMounts.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Where desktops (udisks: /media/<user>, /run/media/<user>) and operators
// mount a flash drive.
const char* const kDriveFolders[] = {"/media", "/run/media", "/mnt"};

QByteArray Canonical(const QByteArray& path)
{
    char resolved[PATH_MAX];
    return realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

bool Inside(const QByteArray& path, const QByteArray& folder)
{
    return path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

// The mount table writes a space, a tab, a line end and a backslash in a
// mount point as a backslash and three octal digits.
QByteArray Unescaped(const QByteArray& field)
{
    QByteArray plain;
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3'
            && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            plain += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            plain += field[i];
        }
    }
    return plain;
}

// The mount point of the file system a canonical path lies on: the longest
// one that holds it; of two at the same place the later one, mounted over
// the other.
QByteArray MountPointOf(const QByteArray& path)
{
    FILE* table = std::fopen("/proc/self/mountinfo", "re");
    if (!table)
        return QByteArray();
    QByteArray found;
    char* line = nullptr;
    size_t capacity = 0;
    while (getline(&line, &capacity, table) > 0) {
        const QList<QByteArray> fields = QByteArray(line).trimmed().split(' ');
        if (fields.size() < 5)
            continue;
        const QByteArray mountPoint = Unescaped(fields[4]);
        if (Inside(path, mountPoint) && mountPoint.size() >= found.size())
            found = mountPoint;
    }
    std::free(line);
    std::fclose(table);
    return found;
}

bool DeviceOf(const QByteArray& path, dev_t& device)
{
    struct stat info;
    if (stat(path.constData(), &info) != 0)
        return false;
    device = info.st_dev;
    return true;
}

} // namespace

bool OnFlashDriveMount(const QString& destination)
{
    const QByteArray path = QFile::encodeName(QDir::isAbsolutePath(destination)
                                                  ? destination
                                                  : QDir::currentPath() + '/' + destination);
    const int slash = path.lastIndexOf('/');
    const QByteArray name = path.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    const QByteArray folder = Canonical(slash == 0 ? QByteArray("/") : path.left(slash));
    if (folder.isEmpty())
        return false;

    const QByteArray mountPoint = MountPointOf(folder);
    bool whereDrivesGo = false;
    for (const char* drives : kDriveFolders) {
        const QByteArray canonical = Canonical(drives);
        if (!canonical.isEmpty() && Inside(mountPoint, canonical))
            whereDrivesGo = true;
    }
    if (!whereDrivesGo)
        return false;

    // A folder of the system or of the kiosk bound under one of those
    // places is still on their file system.
    dev_t folderDevice, mountDevice, systemDevice, kioskDevice;
    if (!DeviceOf(folder, folderDevice) || !DeviceOf(mountPoint, mountDevice) || !DeviceOf("/", systemDevice)
        || !DeviceOf(".", kioskDevice))
        return false;
    for (const dev_t device : {folderDevice, mountDevice}) {
        if (device == systemDevice || device == kioskDevice)
            return false;
    }
    return true;
}
