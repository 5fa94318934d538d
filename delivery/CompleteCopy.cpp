#include "delivery/CompleteCopy.h"

#include <QFile>
#include <QSaveFile>

#include <unistd.h>

namespace {

constexpr qint64 kBlockSize = 1 << 20;

} // namespace

bool CopyCompleteFile(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const qint64 expected = in.size();
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return false;

    QByteArray block(static_cast<int>(kBlockSize), Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 got = in.read(block.data(), kBlockSize);
        if (got < 0)
            return false; // `out` removes its temporary file when it goes
        if (got == 0)
            break;
        if (out.write(block.constData(), got) != got)
            return false;
        copied += got;
    }
    if (copied != expected || in.size() != expected)
        return false;
    if (!out.flush() || fsync(out.handle()) != 0)
        return false;
    return out.commit();
}
