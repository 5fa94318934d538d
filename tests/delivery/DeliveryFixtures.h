#pragma once

#include "core/UserMessages.h"
#include "join/WorkingFolder.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <ostream>
#include <sys/resource.h>

// Texts in a failed check read as texts, not as code units.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// What the visitor was shown and what went to the journal, in order:
// "Ошибка|<text>", "Сообщение|<text>", "journal <code>".
class DeliveryEvents : public MessageBoxes {
public:
    DeliveryEvents() : previous(InstallMessageBoxes(this)) {}
    ~DeliveryEvents() override { InstallMessageBoxes(previous); }

    void Critical(const QString& title, const QString& text) override { list << title + "|" + text; }
    void Information(const QString& title, const QString& text) override { list << title + "|" + text; }
    void Journal(int action) { list << "journal " + QString::number(action); }

    QStringList list;

private:
    MessageBoxes* previous;
};

// Files this process writes cannot grow past limit bytes meanwhile: the
// write that would cross it fails (EFBIG), as on a full disk, also for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};

// Bytes that differ from block to block, so a misplaced block shows.
inline QByteArray PatternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

inline QStringList FolderEntries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ToolRun RunTool(const QString& program, const QStringList& arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
