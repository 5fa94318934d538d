#pragma once

#include <QByteArray>
#include <QList>

#include <sys/types.h>

// One line of the process's mount table (/proc/self/mountinfo).
struct MountEntry {
    int id = -1;
    dev_t device = 0;      // the file system's major:minor
    QByteArray mountPoint; // unescaped
};

// The mount table as it is now; empty when it cannot be read.
QList<MountEntry> ReadMountTable();

// The id of the mount an open descriptor lies on (its mnt_id), or -1.
int MountIdOf(int fd);
