#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class DestinationFolder;

// Places the kiosk must never write a visitor's copy or a disc file to,
// since the write replaces what is there: the finished video itself, the
// kiosk's own files, the folders of its tools and the catalogue's media.
class ProtectedPlaces {
public:
    void AddFile(const QString& path);
    // Everything inside the folder, at any depth, and the folder itself.
    void AddFolder(const QString& path);

    // True when writing to destination would write one of the files or into
    // one of the folders. Both sides are judged with every symbolic link
    // resolved, at every level (also a link to a file not made yet), and by
    // identity: a hard link to a file, or a folder mounted at a second
    // place, is the same place.
    bool Covers(const QString& destination) const;
    // The same for a file named destination.Name() in that open folder: the
    // folder is judged by its identity and its ancestors' (reached from it,
    // not by a path), and named where it is now. A folder that is not open
    // is covered by nothing.
    bool Covers(const DestinationFolder& destination) const;

    // The kiosk's own: in the working directory "Mirvelanto.avi",
    // "settings.ini", "statistic.csv", "full_log.csv", "capture.avi",
    // "Mirvelanto.iso" and "tmp.vcf", and the folder "vd"; the kiosk's
    // executable; the folder the disc burner is found in (the kiosk's own
    // folder when it is installed beside the kiosk, with the clip files);
    // and the catalogue's media files, named as the window opens them.
    static ProtectedPlaces OfKiosk(const QStringList& catalogueMedia = QStringList());

private:
    struct Place {
        QStringList names; // as written, cleaned, and fully resolved
        bool known = false; // exists, with this identity
        dev_t device = 0;
        ino_t inode = 0;
    };
    static Place Describe(const QString& path);
    bool CoversByName(const Place& target) const;
    bool IsFile(dev_t device, ino_t inode) const;
    bool IsFolder(dev_t device, ino_t inode) const;

    QList<Place> files;
    QList<Place> folders;
};
