#pragma once

#include "delivery/FileDescriptor.h"

#include <QByteArray>
#include <QString>

// The folder a file named destination is to be made in, opened once, with
// the links on its way resolved by the kernel as it opens it. Anyone who may
// write on a drive can swap a folder there for a link between two looks at
// one path; so whatever judges a destination judges this open folder, and
// the copy works in it, never in the path again.
class DestinationFolder {
public:
    // A relative destination lies in the working directory. A destination
    // whose final name is empty, "." or ".." names no file: nothing is opened.
    explicit DestinationFolder(const QString& destination);

    bool IsOpen() const { return folder.IsOpen(); }
    int Descriptor() const { return folder.Get(); }
    // The final name, as it was written: links there are not followed.
    const QByteArray& Name() const { return name; }
    // Where the open folder is now (empty when that cannot be told).
    QString Path() const;

private:
    FileDescriptor folder;
    QByteArray name;
};
