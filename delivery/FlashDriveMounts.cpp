#include "delivery/FlashDriveMounts.h"

#include "delivery/DestinationFolder.h"
#include "delivery/MountTable.h"

#include <QByteArray>
#include <QByteArrayList>

#include <climits>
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

bool WhereDrivesGo(const QByteArray& mountPoint, const QByteArrayList& driveFolders)
{
    for (const QByteArray& drives : driveFolders) {
        if (Inside(mountPoint, drives))
            return true;
    }
    return false;
}

bool DeviceOf(const char* path, dev_t& device)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return false;
    device = info.st_dev;
    return true;
}

} // namespace

bool OnFlashDriveMount(const DestinationFolder& destination)
{
    if (!destination.IsOpen())
        return false;
    QByteArrayList driveFolders;
    for (const char* drives : kDriveFolders) {
        const QByteArray canonical = Canonical(drives);
        if (!canonical.isEmpty())
            driveFolders << canonical;
    }

    const int mountId = MountIdOf(destination.Descriptor());
    const QList<MountEntry> table = ReadMountTable();
    const MountEntry* mount = nullptr;
    for (const MountEntry& entry : table) {
        if (entry.id == mountId)
            mount = &entry;
    }
    if (!mount || !WhereDrivesGo(mount->mountPoint, driveFolders))
        return false;

    // A folder of the system or of the kiosk bound under one of those
    // places is still on their file system.
    struct stat folder;
    dev_t systemDevice, kioskDevice;
    if (fstat(destination.Descriptor(), &folder) != 0 || !DeviceOf("/", systemDevice) || !DeviceOf(".", kioskDevice))
        return false;
    for (const dev_t device : {folder.st_dev, mount->device}) {
        if (device == systemDevice || device == kioskDevice)
            return false;
    }
    // So is a file system of the system bound there: one that is also
    // mounted anywhere else (/boot, /home, /var, /dev, /dev/shm).
    for (const MountEntry& entry : table) {
        if ((entry.device == folder.st_dev || entry.device == mount->device)
            && !WhereDrivesGo(entry.mountPoint, driveFolders))
            return false;
    }
    return true;
}
