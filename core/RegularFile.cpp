/*
 * Uses stat, which follows links; an empty path fails before any system call.
 */
#include "core/RegularFile.h"

#include <QFile>

#include <sys/stat.h>

bool IsRegularFile(const QString& path)
{
    struct stat info;
    return !path.isEmpty() && stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}
