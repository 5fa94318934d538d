/*
 * Reads the process's mount table and the mount id of an open descriptor from /proc, for callers
 * that need to know which mount a folder lies on. Both readers hand each trimmed line of a /proc
 * file to a lambda through ForEachLine. ReadMountTable keeps only lines whose id and major:minor
 * parse, and unescapes their mount points.
 */
#include "delivery/MountTable.h"

#include <cstdio>
#include <cstdlib>
#include <sys/sysmacros.h>

namespace {

// The mount table writes a space, a tab, a line end and a backslash in a
// mount point as a backslash and three octal digits.
QByteArray Unescaped(const QByteArray& field)
{
    QByteArray plain;
    for (int i = 0; i < field.size(); ++i) {
        // The first digit may only be 0 to 3 so that the value fits in one byte, and i + 3 < size
        // makes sure all three digits are there; "\040" gives the byte 32, a space.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3'
            && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            plain += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            plain += field[i];
        }
    }
    return plain;
}

// Calls take(line) for each line of a file of /proc.
template <typename Take>
bool ForEachLine(const char* path, Take take)
{
    // The "e" opens the file close-on-exec.
    FILE* file = std::fopen(path, "re");
    if (!file)
        return false;
    char* line = nullptr;
    size_t capacity = 0;
    // Trimming drops the line end that getline keeps.
    while (getline(&line, &capacity, file) > 0)
        take(QByteArray(line).trimmed());
    std::free(line);
    std::fclose(file);
    return true;
}

} // namespace

QList<MountEntry> ReadMountTable()
{
    QList<MountEntry> table;
    // An unreadable table calls the lambda for no line, so the result is empty.
    ForEachLine("/proc/self/mountinfo", [&](const QByteArray& line) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            return;
        // Field 0 is the mount id, field 2 the file system's major:minor, field 4 the escaped
        // mount point.
        const QList<QByteArray> numbers = fields[2].split(':');
        bool idRead = false, majorRead = false, minorRead = false;
        MountEntry entry;
        entry.id = fields[0].toInt(&idRead);
        if (numbers.size() != 2)
            return;
        const unsigned major = numbers[0].toUInt(&majorRead);
        const unsigned minor = numbers[1].toUInt(&minorRead);
        if (!idRead || !majorRead || !minorRead)
            return;
        entry.device = makedev(major, minor);
        entry.mountPoint = Unescaped(fields[4]);
        table << entry;
    });
    return table;
}

int MountIdOf(int fd)
{
    int id = -1;
    const QByteArray path = "/proc/self/fdinfo/" + QByteArray::number(fd);
    ForEachLine(path.constData(), [&](const QByteArray& line) {
        if (line.startsWith("mnt_id:")) {
            bool read = false;
            // From "mnt_id:\t42", mid(7) leaves "\t42", which trims to 42.
            const int value = line.mid(7).trimmed().toInt(&read);
            if (read)
                id = value;
        }
    });
    return id;
}
