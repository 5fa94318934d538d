// Starts the real kiosk binary in a scratch working folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

struct StartupCase {
    const char* name;
    bool logPathIsAFolder; // full_log.csv cannot be created
    QStringList arguments;
};

} // namespace

TEST(AppStartupTest, StartsAndKeepsRunning)
{
    const StartupCase cases[] = {
        {"plain start", false, {}},
        {"extra arguments are ignored", false, {"--unknown", "option", "файл"}},
        {"trace log cannot be created", true, {}},
    };
    for (const StartupCase& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile ini(dir.filePath("settings.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Main]\nCount=1\n[Item1]\nVideo=a.avi\n");
        ini.close();
        if (c.logPathIsAFolder) {
            ASSERT_TRUE(QDir(dir.path()).mkdir("full_log.csv"));
        }

        QProcess kiosk;
        kiosk.setWorkingDirectory(dir.path());
        kiosk.setProcessChannelMode(QProcess::MergedChannels);
        kiosk.start(MIRVELANTO_BINARY, c.arguments);
        ASSERT_TRUE(kiosk.waitForStarted(10000)) << c.name;
        // Still running after start-up: nothing threw out of the constructor.
        EXPECT_FALSE(kiosk.waitForFinished(3000)) << c.name << ": " << kiosk.readAll().toStdString();
        if (!c.logPathIsAFolder) {
            EXPECT_TRUE(QFileInfo(dir.filePath("full_log.csv")).isFile()) << c.name;
        }
        kiosk.terminate();
        kiosk.waitForFinished(5000);
    }
}
