#include "delivery/ProtectedPlaces.h"

#include "delivery/BurnerStarter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

const char* const kKioskFiles[] = {"Mirvelanto.avi", "settings.ini", "statistic.csv", "full_log.csv",
                                   "capture.avi",    "Mirvelanto.iso", "tmp.vcf"};
const char* const kToolFolder = "vd";

// The names by which a path may reach a file: as written with "." and ".."
// taken away, with its folder's links resolved, and, for a link, what it
// points to (also when that does not exist yet: a write through the link
// would create it). A file that exists is also known by its identity, under
// whatever names and links lead to it.
QStringList Spellings(const QString& path)
{
    QStringList names;
    const QFileInfo given(QFileInfo(path).absoluteFilePath());
    names << QDir::cleanPath(given.filePath());
    const QString folder = QFileInfo(given.path()).canonicalFilePath();
    if (!folder.isEmpty())
        names << QDir::cleanPath(folder + "/" + given.fileName());
    if (given.isSymLink()) {
        const QFileInfo target(given.symLinkTarget());
        names << QDir::cleanPath(target.absoluteFilePath());
        const QString targetFolder = QFileInfo(target.absolutePath()).canonicalFilePath();
        if (!targetFolder.isEmpty())
            names << QDir::cleanPath(targetFolder + "/" + target.fileName());
    }
    names.removeDuplicates();
    return names;
}

bool SameFile(const QString& a, const QString& b)
{
    struct stat first;
    struct stat second;
    return stat(QFile::encodeName(a).constData(), &first) == 0 &&
           stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

void ProtectedPlaces::AddFile(const QString& path)
{
    files << Spellings(path);
    existingFiles << QFileInfo(path).absoluteFilePath();
}

void ProtectedPlaces::AddFolder(const QString& path)
{
    folders << Spellings(path);
}

bool ProtectedPlaces::Covers(const QString& destination) const
{
    if (destination.isEmpty())
        return false;
    for (const QString& name : Spellings(destination)) {
        if (files.contains(name))
            return true;
        for (const QString& folder : folders) {
            if (name == folder || name.startsWith(folder == "/" ? folder : folder + "/"))
                return true;
        }
    }
    for (const QString& file : existingFiles) {
        if (SameFile(destination, file))
            return true;
    }
    return false;
}

ProtectedPlaces ProtectedPlaces::OfKiosk()
{
    ProtectedPlaces places;
    const QDir working(QDir::currentPath());
    for (const char* name : kKioskFiles)
        places.AddFile(working.filePath(QString::fromUtf8(name)));
    places.AddFolder(working.filePath(QString::fromUtf8(kToolFolder)));
    const QString burner = LocateBurner();
    if (!burner.isEmpty())
        places.AddFolder(QFileInfo(burner).absolutePath());
    return places;
}
