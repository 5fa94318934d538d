#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

// A file system mounted at a folder made for it, for as long as this lives:
// a small tmpfs standing for a visitor's flash drive, or (bindFrom) another
// folder bound there. Needs root; Error() tells why it is not mounted. The
// folder is unmounted (lazily, should something still be open in it) and
// removed at the end, also when a test failed.
class MountedDrive {
public:
    explicit MountedDrive(QString at, const QString& bindFrom = QString()) : path(std::move(at))
    {
        const QByteArray where = QFile::encodeName(path);
        if (geteuid() != 0) {
            error = "not run as root";
            return;
        }
        if (!QDir().mkpath(path)) {
            error = "cannot make " + path.toStdString();
            return;
        }
        const int result = bindFrom.isEmpty()
                               ? ::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64m")
                               : ::mount(QFile::encodeName(bindFrom).constData(), where.constData(), nullptr, MS_BIND,
                                         nullptr);
        if (result != 0)
            error = "cannot mount at " + path.toStdString() + ": " + std::strerror(errno);
        else
            mounted = true;
    }
    ~MountedDrive()
    {
        if (mounted)
            ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
        QDir().rmdir(path);
    }
    MountedDrive(const MountedDrive&) = delete;
    MountedDrive& operator=(const MountedDrive&) = delete;

    bool IsMounted() const { return mounted; }
    const std::string& Error() const { return error; }
    QString Path() const { return path; }
    QString File(const QString& name) const { return path + "/" + name; }

private:
    QString path;
    bool mounted = false;
    std::string error;
};
