#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// Codes of the deliveries the journal counts.
enum StatisticAction {
    SAVE_FLASH = 0, // the finished video was copied to a flash drive
    BURN_CD = 1     // the finished video was handed to the disc burner
};

// The statistics journal "statistic.csv": one line per delivery, appended
// and on the disk (synced) when AddRecord returns. Lines are
// "date;time;action;comment;" in Windows-1251 with CR LF, under the header
// "DATE;TIME;ACTION;COMMENT;".
// A journal that cannot be opened or written is reported in the trace log
// only: the visitor never sees it, and the kiosk goes on.
class StatisticLog {
public:
    using LocalClock = std::function<QDateTime()>;

    // Opens (or creates) the file at once, relative to the working directory.
    explicit StatisticLog(const QString& fileName = QStringLiteral("statistic.csv"));
    ~StatisticLog();

    StatisticLog(const StatisticLog&) = delete;
    StatisticLog& operator=(const StatisticLog&) = delete;

    void AddRecord(int action);

    static QString ActionName(int action);
    static QString ActionComment(int action);

    // The local time that records carry; an empty clock restores the
    // system's. Returns the previous one. For tests, on the window's thread.
    static LocalClock InstallClock(LocalClock clock);

    bool IsOpen() const { return fd >= 0; }

private:
    void Open();
    bool WriteAll(const QByteArray& bytes);
    // Waits until what was written is on the disk: the file, and the
    // journal's folder (for a file just made).
    bool Sync();
    bool SyncFolder();
    void Report(const char* what, int error);

    QString fileName;
    int fd = -1;
};
