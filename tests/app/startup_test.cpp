// Starts the real kiosk binary in a scratch working folder.
#include "support/SignalChild.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>

namespace {

QString Output(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    tool.waitForFinished(10000);
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

// Whether a top-level window of the kiosk with that process id is on screen.
bool WindowShown(qint64 pid)
{
    const QStringList lines = Output("xwininfo", {"-root", "-tree"}).split('\n');
    for (const QString& line : lines) {
        if (!line.contains("(\"mirvelanto\" \"mirvelanto\")"))
            continue;
        const QString id = line.trimmed().section(' ', 0, 0);
        if (Output("xprop", {"-id", id, "_NET_WM_PID"}).trimmed().endsWith(" = " + QString::number(pid))
            && Output("xwininfo", {"-id", id}).contains("Map State: IsViewable"))
            return true;
    }
    return false;
}

// Polls until the condition holds or the kiosk ends; the bound is only
// there so that a broken start fails instead of hanging.
template <typename Condition>
bool WaitFor(QProcess& kiosk, Condition condition)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 120000) {
        if (condition())
            return true;
        if (kiosk.state() == QProcess::NotRunning || kiosk.waitForFinished(200))
            return false;
    }
    return false;
}

struct StartupCase {
    const char* name;
    bool logPathIsAFolder; // full_log.csv cannot be created
    QStringList arguments;
    int endingSignal; // ends the kiosk as its close picture would
    // A file of the kiosk's that is a FIFO nobody opens the other end of;
    // opening it would wait for good.
    const char* fifo = nullptr;
};

} // namespace

TEST(AppStartupTest, StartsAndKeepsRunning)
{
    const StartupCase cases[] = {
        {"plain start", false, {}, SIGTERM},
        {"extra arguments are ignored", false, {"--unknown", "option", "файл"}, SIGINT},
        {"trace log cannot be created", true, {}, SIGHUP},
        {"settings are a FIFO", false, {}, SIGTERM, "settings.ini"},
        {"journal is a FIFO", false, {}, SIGTERM, "statistic.csv"},
        {"trace log is a FIFO", false, {}, SIGTERM, "full_log.csv"},
    };
    for (const StartupCase& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        if (c.fifo) {
            ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath(c.fifo)).constData(), 0600), 0) << c.name;
        }
        QFile ini(dir.filePath("settings.ini"));
        if (!ini.exists()) {
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[Main]\nCount=1\n[Item1]\nVideo=a.avi\n");
            ini.close();
        }
        if (c.logPathIsAFolder) {
            ASSERT_TRUE(QDir(dir.path()).mkdir("full_log.csv"));
        }

        QProcess kiosk;
        kiosk.setWorkingDirectory(dir.path());
        kiosk.setProcessChannelMode(QProcess::MergedChannels);
        kiosk.start(MIRVELANTO_BINARY, c.arguments);
        ASSERT_TRUE(kiosk.waitForStarted(10000)) << c.name;
        // The window is on screen and the kiosk still runs: nothing threw out
        // of the window's constructor, which opens the trace log first.
        EXPECT_TRUE(WaitFor(kiosk, [&] { return WindowShown(kiosk.processId()); }))
            << c.name << ": " << kiosk.readAll().toStdString();
        EXPECT_EQ(kiosk.state(), QProcess::Running) << c.name;
        if (!c.logPathIsAFolder && !(c.fifo && QByteArray(c.fifo) == "full_log.csv")) {
            EXPECT_TRUE(QFileInfo(dir.filePath("full_log.csv")).isFile()) << c.name;
        }
        QString why;
        ASSERT_TRUE(SignalRunningChild(kiosk, c.endingSignal, why)) << c.name << ": " << why.toStdString();
        EXPECT_TRUE(kiosk.waitForFinished(30000)) << c.name;
        EXPECT_EQ(kiosk.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(kiosk.exitCode(), 0) << c.name;
        kiosk.kill();
        kiosk.waitForFinished(5000);
        if (c.fifo) {
            // Left as it was, not replaced by a file.
            struct stat info;
            EXPECT_TRUE(lstat(QFile::encodeName(dir.filePath(c.fifo)).constData(), &info) == 0 && S_ISFIFO(info.st_mode))
                << c.name;
        }
    }
}
