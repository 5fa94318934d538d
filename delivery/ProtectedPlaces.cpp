/*
 * Keeps the files and folders a write must not reach, each described by its cleaned absolute path,
 * its fully resolved path and, when it exists, its device and inode. Covers first compares names,
 * then identities: the target's own, and those of every folder above it. For a path the ancestors
 * are found by cutting the resolved string; for an open folder they are reached through "..".
 * OfKiosk fills both lists from the working directory at the time of the call.
 */
#include "delivery/ProtectedPlaces.h"

#include "delivery/BurnerStarter.h"
#include "delivery/DestinationFolder.h"
#include "delivery/FileDescriptor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kKioskFiles[] = {"Mirvelanto.avi", "settings.ini", "statistic.csv", "full_log.csv",
                                   "capture.avi",    "Mirvelanto.iso", "tmp.vcf"};
const char* const kToolFolder = "vd";
// Steps of the resolution below, each a link or a folder that does not
// exist: as many as the kernel follows links in one path, so that a loop of
// links ends.
constexpr int kMaxSteps = 40;

// Relative paths are taken against the current directory at the time of the call: "a.txt" in
// "/srv" gives "/srv/a.txt".
QString Absolute(const QString& path)
{
    return path.startsWith('/') ? path : QDir::currentPath() + "/" + path;
}

QString Parent(const QString& path)
{
    const int slash = path.lastIndexOf('/');
    // "/srv" gives "/", "/srv/a" gives "/srv", and a path with no slash also gives "/".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString Join(const QString& folder, const QString& name)
{
    // Keeps the root from producing "//name".
    return folder == "/" ? folder + name : folder + "/" + name;
}

// The path the kernel would reach, with every link followed at every level,
// also where the end does not exist yet: a write there would create the
// file that the last link names.
QString Resolved(const QString& path, int& stepsLeft)
{
    const QString absolute = Absolute(path);
    char resolved[PATH_MAX];
    if (realpath(QFile::encodeName(absolute).constData(), resolved))
        return QFile::decodeName(resolved);
    // The budget is spent only where realpath fails and the path is taken apart; once it runs out,
    // the path is merely cleaned, not resolved.
    if (absolute == "/" || --stepsLeft < 0)
        return QDir::cleanPath(absolute);

    const int slash = absolute.lastIndexOf('/');
    const QString folder = Resolved(slash == 0 ? QStringLiteral("/") : absolute.left(slash), stepsLeft);
    const QString name = absolute.mid(slash + 1);
    // A trailing slash leaves an empty name, which stands for the folder itself.
    if (name.isEmpty() || name == ".")
        return folder;
    // ".." is applied to the folder already resolved, so it leads to the parent of the real
    // folder, as the kernel would.
    if (name == "..")
        return Parent(folder);
    const QString candidate = Join(folder, name);
    char target[PATH_MAX];
    const ssize_t length = readlink(QFile::encodeName(candidate).constData(), target, sizeof target);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target))
        return candidate; // not a link (or one no path can follow)
    const QString next = QFile::decodeName(QByteArray(target, static_cast<int>(length)));
    // A relative link target is read against the folder that holds the link.
    return Resolved(next.startsWith('/') ? next : Join(folder, next), stepsLeft);
}

QString Resolved(const QString& path)
{
    int stepsLeft = kMaxSteps;
    return Resolved(path, stepsLeft);
}

bool Identify(const QString& path, dev_t& device, ino_t& inode)
{
    struct stat info;
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    device = info.st_dev;
    inode = info.st_ino;
    return true;
}

bool Inside(const QString& name, const QString& folder)
{
    return name == folder || name.startsWith(folder == "/" ? folder : folder + "/");
}

} // namespace

ProtectedPlaces::Place ProtectedPlaces::Describe(const QString& path)
{
    Place place;
    // After duplicates are removed the last name is the resolved one (or the only one), so
    // identity is taken from where the path really leads.
    place.names << QDir::cleanPath(Absolute(path)) << Resolved(path);
    place.names.removeDuplicates();
    place.known = Identify(place.names.last(), place.device, place.inode);
    return place;
}

void ProtectedPlaces::AddFile(const QString& path)
{
    if (!path.isEmpty())
        files << Describe(path);
}

void ProtectedPlaces::AddFolder(const QString& path)
{
    if (!path.isEmpty())
        folders << Describe(path);
}

// A folder name matches only whole components: "/srv/vd" covers "/srv/vd/x" but not "/srv/vdx".
bool ProtectedPlaces::CoversByName(const Place& target) const
{
    for (const QString& name : target.names) {
        for (const Place& file : files) {
            if (file.names.contains(name))
                return true;
        }
        for (const Place& folder : folders) {
            for (const QString& folderName : folder.names) {
                if (Inside(name, folderName))
                    return true;
            }
        }
    }
    return false;
}

bool ProtectedPlaces::IsFile(dev_t device, ino_t inode) const
{
    for (const Place& file : files) {
        if (file.known && file.device == device && file.inode == inode)
            return true;
    }
    return false;
}

bool ProtectedPlaces::IsFolder(dev_t device, ino_t inode) const
{
    for (const Place& folder : folders) {
        if (folder.known && folder.device == device && folder.inode == inode)
            return true;
    }
    return false;
}

bool ProtectedPlaces::Covers(const QString& destination) const
{
    if (destination.isEmpty())
        return false;
    const Place target = Describe(destination);
    if (CoversByName(target))
        return true;

    // By identity: the file itself, and every folder it lies in.
    if (target.known && IsFile(target.device, target.inode))
        return true;
    // Ancestors that do not exist fail Identify and are passed over, and the walk goes on up to
    // "/".
    for (QString place = target.names.last();; place = Parent(place)) {
        dev_t device;
        ino_t inode;
        if (Identify(place, device, inode) && IsFolder(device, inode))
            return true;
        if (place == "/")
            return false;
    }
}

bool ProtectedPlaces::Covers(const DestinationFolder& destination) const
{
    if (!destination.IsOpen())
        return false;
    const QString folderPath = destination.Path();
    const QString name = QFile::decodeName(destination.Name());
    // Without a folder path the name check is skipped and only identities decide.
    if (!folderPath.isEmpty() && CoversByName(Describe(Join(folderPath, name))))
        return true;

    struct stat info;
    // Flags 0 follow a link at the name, so a link to a protected file counts as that file; a name
    // that does not exist yet fails here and only its folders are checked.
    if (fstatat(destination.Descriptor(), destination.Name().constData(), &info, 0) == 0
        && (IsFile(info.st_dev, info.st_ino) || IsFolder(info.st_dev, info.st_ino)))
        return true;
    // The folder and its ancestors, each reached from the one below, up to
    // the root (whose ".." is itself). An ancestor that cannot be reached
    // leaves the rest unknown: that is refused.
    FileDescriptor folder(fcntl(destination.Descriptor(), F_DUPFD_CLOEXEC, 0));
    if (!folder.IsOpen() || fstat(folder.Get(), &info) != 0)
        return true;
    for (;;) {
        if (IsFolder(info.st_dev, info.st_ino))
            return true;
        // A descriptor opened with O_PATH is enough for fstat and for the next openat of "..".
        FileDescriptor parent(openat(folder.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat parentInfo;
        if (!parent.IsOpen() || fstat(parent.Get(), &parentInfo) != 0)
            return true;
        if (parentInfo.st_dev == info.st_dev && parentInfo.st_ino == info.st_ino)
            return false;
        // The parent becomes the folder, and Reset closes the one below.
        folder.Reset(parent.Release());
        info = parentInfo;
    }
}

ProtectedPlaces ProtectedPlaces::OfKiosk(const QStringList& catalogueMedia)
{
    ProtectedPlaces places;
    const QDir working(QDir::currentPath());
    for (const char* name : kKioskFiles)
        places.AddFile(working.filePath(QString::fromUtf8(name)));
    places.AddFolder(working.filePath(QString::fromUtf8(kToolFolder)));
    // applicationFilePath needs an application object, so the executable is added only when one
    // exists.
    if (QCoreApplication::instance())
        places.AddFile(QCoreApplication::applicationFilePath());
    const QString burner = LocateBurner();
    if (!burner.isEmpty())
        places.AddFolder(QFileInfo(burner).absolutePath());
    for (const QString& media : catalogueMedia)
        places.AddFile(media);
    return places;
}
