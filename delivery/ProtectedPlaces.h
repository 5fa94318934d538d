#pragma once

#include <QString>
#include <QStringList>

// Places a copy of the finished video must never be written to, since the
// copy replaces what is there: the finished video itself, the kiosk's own
// files and the folders of its tools.
class ProtectedPlaces {
public:
    void AddFile(const QString& path);
    // Everything inside the folder, at any depth, and the folder itself.
    void AddFolder(const QString& path);

    // True when writing to destination would write one of the files (under
    // any of its names: relative, with "." or "..", through a symbolic link
    // or a hard link) or into one of the folders.
    bool Covers(const QString& destination) const;

    // The kiosk's own: in the working directory "Mirvelanto.avi",
    // "settings.ini", "statistic.csv", "full_log.csv", "capture.avi",
    // "Mirvelanto.iso" and "tmp.vcf", and the folder "vd"; and the folder the
    // disc burner is found in (the kiosk's own folder when it is installed
    // beside the kiosk, with the clip files).
    static ProtectedPlaces OfKiosk();

private:
    QStringList files;   // every spelling of each file
    QStringList folders; // every spelling of each folder
    QStringList existingFiles;
};
