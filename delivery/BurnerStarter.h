#pragma once

#include <QString>
#include <QStringList>

// The disc burner "isoburn" is a program of the kiosk's own, installed
// beside the kiosk's executable. It is looked for there first, so that
// nothing of the same name in PATH can stand in for it, and then in PATH
// (for an installation that puts it elsewhere). Empty when it is nowhere.
QString LocateBurner();

// Whether a drive text from the settings may be handed to the burner: not
// empty, not starting with "-" (it must never read as an option), no
// control characters. What kind of drive it names is the burner's to judge.
bool IsAcceptableDriveText(const QString& drive);

// The file a "stdio:" drive writes the disc into (the burner's working
// directory is the kiosk's); empty for any other drive and for "stdio:"
// without a file, which is a drive with no disc.
QString DiscFileOf(const QString& drive);

// Starts the burner on its own: it is not waited for and it runs on after
// the kiosk; only whether the last one started still runs is known. Behind
// a seam so that tests can record the start instead.
class BurnerStarter {
public:
    virtual ~BurnerStarter() = default;
    // True when the program was started; false with the reason in error.
    virtual bool Start(const QStringList& arguments, QString& error) = 0;
    // True while the burner this starter started last still runs.
    virtual bool Running() = 0;
};

BurnerStarter& CurrentBurnerStarter();
// Installs a starter (null restores the real one); returns the previous one.
BurnerStarter* InstallBurnerStarter(BurnerStarter* starter);
