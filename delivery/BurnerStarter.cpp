/*
 * Finds the burner program and starts it detached through a starter that can be swapped out. The
 * default starter encodes the arguments for the file system, starts the program through
 * platform::StartDetached and keeps its ProcessWatch, so Running tells whether that start still
 * runs. CurrentBurnerStarter and InstallBurnerStarter share one atomic pointer, so a test can
 * install a recorder and restore the real starter with null. The drive-text helpers check and map
 * settings text before it becomes an argument.
 */
#include "delivery/BurnerStarter.h"

#include "delivery/StdioAddress.h"
#include "platform/DetachedProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <utility>

namespace {

const QString kBurnerName = QStringLiteral("isoburn");

class DetachedBurnerStarter : public BurnerStarter {
public:
    bool Start(const QStringList& arguments, QString& error) override
    {
        // Looked up on every start, so a burner put in place or removed while the kiosk runs is
        // seen.
        const QString program = LocateBurner();
        if (program.isEmpty()) {
            error = kBurnerName + ": not found beside the kiosk's executable nor in PATH";
            return false;
        }
        std::vector<std::string> list;
        for (const QString& argument : arguments)
            list.push_back(QFile::encodeName(argument).toStdString());
        std::string reason;
        platform::ProcessWatch watch;
        if (!platform::StartDetached(QFile::encodeName(program).toStdString(), list, reason, &watch)) {
            error = QFile::decodeName(reason.c_str());
            return false;
        }
        // Only a successful start replaces the watch; after a failed one, Running still reports
        // the burner started before.
        burner = std::move(watch);
        return true;
    }

    bool Running() override { return burner.Running(); }

private:
    // The burner is not our child: its end is seen through a process
    // descriptor, which never names another process that later gets its id.
    platform::ProcessWatch burner;
};

DetachedBurnerStarter detachedStarter;
std::atomic<BurnerStarter*> installed{&detachedStarter};

} // namespace

QString LocateBurner()
{
    // Without an application object there is no executable's folder, so only PATH is searched.
    if (QCoreApplication::instance()) {
        const QFileInfo beside(QCoreApplication::applicationDirPath() + "/" + kBurnerName);
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(kBurnerName);
}

bool IsAcceptableDriveText(const QString& drive)
{
    if (drive.isEmpty() || drive.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : drive) {
        // A single control character, such as a newline or tab, refuses the whole text.
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString DiscFileOf(const QString& drive)
{
    return QFile::decodeName(stdio_address::FileOf(QFile::encodeName(drive).toStdString()).c_str());
}

BurnerStarter& CurrentBurnerStarter()
{
    return *installed.load();
}

BurnerStarter* InstallBurnerStarter(BurnerStarter* starter)
{
    // Null maps back to the real starter, so installed is never null and CurrentBurnerStarter can
    // always dereference it.
    return installed.exchange(starter ? starter : &detachedStarter);
}
