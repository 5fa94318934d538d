/*
 * Splits a destination into its final name and the folder above it, and opens that folder once.
 * Path later reads back, through /proc, where the opened folder now lies.
 */
#include "delivery/DestinationFolder.h"

#include <QFile>

#include <climits>
#include <fcntl.h>

DestinationFolder::DestinationFolder(const QString& destination)
{
    const QByteArray path = QFile::encodeName(destination);
    const int slash = path.lastIndexOf('/');
    name = path.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return;
    // No slash means the working directory, and a slash at 0, as in "/x", means the root, since
    // left(0) would be empty.
    const QByteArray folderPath = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    folder.Reset(open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

QString DestinationFolder::Path() const
{
    if (!folder.IsOpen())
        return QString();
    char target[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(folder.Get());
    const ssize_t length = readlink(link.constData(), target, sizeof target);
    // A result that fills the whole buffer may be cut short, and a target not starting with '/' is
    // not taken as a path, so both give empty.
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target) || target[0] != '/')
        return QString();
    return QFile::decodeName(QByteArray(target, static_cast<int>(length)));
}
