#include "delivery/StatisticLog.h"

#include "core/Cp1251.h"
#include "core/FullLog.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kTag[] = "StatisticLog";
const char kHeader[] = "DATE;TIME;ACTION;COMMENT;\r\n";

StatisticLog::LocalClock& InstalledClock()
{
    static StatisticLog::LocalClock clock;
    return clock;
}

QDateTime LocalNow()
{
    const StatisticLog::LocalClock& clock = InstalledClock();
    return clock ? clock() : QDateTime::currentDateTime();
}

} // namespace

StatisticLog::StatisticLog(const QString& name) : fileName(name)
{
    Open();
}

StatisticLog::~StatisticLog()
{
    if (fd >= 0)
        ::close(fd);
}

StatisticLog::LocalClock StatisticLog::InstallClock(LocalClock clock)
{
    LocalClock previous = std::move(InstalledClock());
    InstalledClock() = std::move(clock);
    return previous;
}

void StatisticLog::Open()
{
    // Close-on-exec: the burner and the video tool must not inherit it.
    // Not waiting: a FIFO without a reader would hold the start in open for
    // good; it fails at once (ENXIO, as a socket does), one with a reader is
    // refused below.
    const QByteArray path = QFile::encodeName(fileName);
    fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        if (errno == ENXIO)
            Report("the journal is not a file", 0);
        else
            Report("cannot open the journal", errno);
        return;
    }
    auto refuse = [this](const char* what, int error) {
        Report(what, error);
        ::close(fd);
        fd = -1;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        refuse("cannot open the journal", errno);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        refuse("the journal is not a file", 0);
        return;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        refuse("cannot open the journal", errno);
        return;
    }
    // A new file and one left empty get the header alike, so every journal
    // starts with it.
    if (info.st_size == 0) {
        if (!WriteAll(QByteArray(kHeader)))
            Report("cannot write the journal's header", errno);
        else if (!Sync())
            Report("cannot sync the journal's header", errno);
        // A file just made is only kept when its folder's entry is on the
        // disk as well.
        else if (!SyncFolder())
            Report("cannot sync the journal's folder", errno);
    }
}

bool StatisticLog::Sync()
{
    return ::fsync(fd) == 0;
}

bool StatisticLog::SyncFolder()
{
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    const bool synced = ::fsync(folderFd) == 0;
    const int error = errno;
    ::close(folderFd);
    errno = error;
    return synced;
}

void StatisticLog::AddRecord(int action)
{
    // One reading for both fields: a record made at midnight keeps its day.
    const QDateTime now = LocalNow();
    const QString line = now.toString(QStringLiteral("dd.MM.yyyy")) + ';' + now.toString(QStringLiteral("hh:mm:ss"))
                         + ';' + ActionName(action) + ';' + ActionComment(action) + ";\r\n";
    const std::string bytes = ToCp1251(line.toStdString());
    if (fd < 0) {
        Report("record lost, the journal is not open", 0);
        return;
    }
    if (!WriteAll(QByteArray(bytes.data(), static_cast<int>(bytes.size()))))
        Report("cannot write a record", errno);
    // On the disk when this returns, not only handed to the system: a kiosk
    // that loses its power keeps every delivery it counted.
    else if (!Sync())
        Report("cannot sync a record", errno);
}

bool StatisticLog::WriteAll(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

void StatisticLog::Report(const char* what, int error)
{
    FullLog* log = FullLog::GetInstance();
    std::string text = std::string(what) + ": " + fileName.toStdString();
    if (error != 0)
        text += std::string(" (") + std::strerror(error) + ")";
    log->AddLine(kTag, 0, 0, text, error);
    FullLog::Release(false);
}

QString StatisticLog::ActionName(int action)
{
    switch (action) {
    case SAVE_FLASH:
        return QStringLiteral("SAVE_FLASH");
    case BURN_CD:
        return QStringLiteral("BURN_CD");
    default:
        return QString();
    }
}

QString StatisticLog::ActionComment(int action)
{
    switch (action) {
    case SAVE_FLASH:
        return QStringLiteral("Сохранение на флеш");
    case BURN_CD:
        return QStringLiteral("Запись CD");
    default:
        return QString();
    }
}
