/*
 * Drives BurnVideoToDisc, which makes the image Mirvelanto.iso from Mirvelanto.avi in the working
 * folder, checks the drive text and starts the burner. RecordingStarter takes the place of the
 * installed BurnerStarter for its scope, records each argument list and what the BurnDlg showed at
 * that moment, and can refuse a start or report an earlier burner as still running. DeliveryEvents
 * collects boxes and journal codes in order, and Deliver counts a delivery as done when "journal
 * 1" is among the new events. Other tests use the real start with programs put on PATH and read
 * the image or disc file back with xorriso and osirrox.
 */
#include "DeliveryFixtures.h"
#include "core/Cp1251.h"
#include "core/FullLog.h"
#include "delivery/BurnDlg.h"
#include "delivery/BurnerStarter.h"
#include "delivery/DeliveryActions.h"
#include "delivery/SaveDestinationDialog.h"
#include "platform/TerminationSignals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QThread>

#include <cerrno>
#include <sys/wait.h>

namespace {

// 100 KB of pattern bytes, written as the finished video by each SetUp and compared with what
// osirrox extracts from the disc file.
const QByteArray kVideo = PatternBytes(100 * 1024);

// What the dialog showed when the burner was started.
struct DialogState {
    // Values no shown dialog would give, such as progress -1, stay if Start finds no BurnDlg among
    // the top-level widgets.
    bool visible = false;
    QRect geometry;
    QString label;
    int progress = -1;
};

class RecordingStarter : public BurnerStarter {
public:
    RecordingStarter() : previous(InstallBurnerStarter(this)) {}
    ~RecordingStarter() override { InstallBurnerStarter(previous); }

    // Runs in place of the real start and reads the dialog from the top-level widgets, so the
    // state is what was on screen while the burner started. With succeed false it fills error and
    // returns false.
    bool Start(const QStringList& arguments, QString& error) override
    {
        starts << arguments;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<BurnDlg*>(widget)) {
                state.visible = dialog->isVisible();
                state.geometry = dialog->geometry();
                // The dialog is read through the first QLabel and the first QProgressBar that
                // findChild returns.
                state.label = dialog->findChild<QLabel*>()->text();
                state.progress = dialog->findChild<QProgressBar*>()->value();
            }
        }
        if (!succeed)
            error = "refused";
        return succeed;
    }
    // The delivery asks this before it makes a new image; tests set running by hand to play a
    // burner still at work.
    bool Running() override { return running; }

    QList<QStringList> starts;
    DialogState state;
    bool succeed = true;
    bool running = false;

private:
    BurnerStarter* previous;
};

class BurnDialogTest : public ::testing::Test {
protected:
    // One QApplication serves the whole suite, since widgets need it; argc and argv are static
    // because Qt keeps using them for the life of the application.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "burn_dialog_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }

    // The kiosk's working folder, its path with a blank and Cyrillic letters.
    void SetUp() override
    {
        // Relative paths resolve against the current folder, so Рабочая папка is made inside the
        // current folder and then becomes current itself. Calling SetUp again, as the case loop
        // below does, goes one folder deeper each time, with a fresh video in it.
        ASSERT_TRUE(folder.IsValid());
        ASSERT_TRUE(QDir().mkpath("Рабочая папка"));
        ASSERT_TRUE(QDir::setCurrent("Рабочая папка"));
        ASSERT_TRUE(WriteBytes("Mirvelanto.avi", kVideo));
    }

    // Counting from the old size of the list skips events from earlier calls, so only a "journal
    // 1" added by this call makes the result true.
    bool Deliver(const QString& recorder)
    {
        const int before = events.list.size();
        BurnVideoToDisc(recorder, catalogueMedia, [this](int action) { events.Journal(action); });
        return events.list.mid(before).contains("journal 1");
    }

    // The absolute path of the image, which must be the burner's last argument.
    QString Image() const { return QDir::current().absoluteFilePath("Mirvelanto.iso"); }

    WorkingFolder folder;
    DeliveryEvents events;
    // As the window names the catalogue's files.
    QStringList catalogueMedia;
};

// Waits for a detached program to leave its file.
bool WaitForFile(const QString& path)
{
    // Polls up to 200 times, 50 ms apart, about ten seconds in all.
    for (int i = 0; i < 200 && !Exists(path); ++i)
        QThread::msleep(50);
    return Exists(path);
}

} // namespace

TEST_F(BurnDialogTest, TheBurnerGetsTheDriveAndTheImageItWasMadeFor)
{
    RecordingStarter starter;
    // A larger older image already sits in the folder; the xorriso listing below must show only
    // the video, so the image has been made anew.
    ASSERT_TRUE(WriteBytes("Mirvelanto.iso", PatternBytes(1 << 20))); // the previous visitor's
    EXPECT_TRUE(Deliver("d"));
    ASSERT_EQ(starter.starts.size(), 1);
    // /Q, then the drive text, then the absolute image path, in that order.
    EXPECT_EQ(starter.starts.first(), QStringList({"/Q", "d", Image()}));
    EXPECT_TRUE(starter.state.visible);
    EXPECT_EQ(starter.state.geometry, QRect(100, 100, 300, 75));
    EXPECT_EQ(starter.state.label, "Запись диска");
    EXPECT_EQ(starter.state.progress, 50);
    EXPECT_EQ(events.list, QStringList({"journal 1"}));
    EXPECT_EQ(RunTool("xorriso", {"-read_fs", "norock", "-indev", Image(), "-find", "/", "-type", "f"}).out,
              QByteArray("'/Mirvelanto.avi'\n"));
    // Once the delivery returns, no BurnDlg is left visible.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<BurnDlg*>(widget) && widget->isVisible());

    // Burn on a dialog of its own takes a video name and a drive text and hands the burner the
    // same absolute image path.
    BurnDlg dialog(nullptr);
    EXPECT_TRUE(dialog.Burn("Mirvelanto.avi", "stdio:/tmp/disc.bin"));
    ASSERT_EQ(starter.starts.size(), 2);
    EXPECT_EQ(starter.starts.last(), QStringList({"/Q", "stdio:/tmp/disc.bin", Image()}));
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(BurnDialogTest, NoBurnerStartsWithoutAWholeImageOrWithABadDriveText)
{
    const QString imageFailure = "Ошибка|Не удалось подготовить образ диска: ролик не найден или не читается.";
    const QString saveFailure =
        "Ошибка|Не удалось записать образ диска.\r\nПроверьте свободное место на диске компьютера.";
    const QString driveFailure =
        "Ошибка|Дисковод для записи дисков указан в настройках неверно.\r\nЗапись диска невозможна.";
    const QString kioskFile =
        "Ошибка|Дисковод для записи дисков в настройках указывает на файл программы.\r\nЗапись диска невозможна.";
    const QByteArray stale = PatternBytes(4096);
    catalogueMedia = QStringList{"media/clip.avi"};
    // Every case must refuse before any burner starts and show exactly one box. A stdio: drive
    // that lands on the kiosk's own files, directly, by a relative path or through links, gives
    // the kiosk-file box. With the video gone, a stale image must not be burned; a folder named
    // Mirvelanto.iso makes writing the image fail; an empty text, a leading '-', a line break or
    // an escape makes a bad drive text.
    const struct {
        const char* name;
        QString recorder;
        std::function<void()> prepare;
        QString shown;
    } cases[] = {
        {"disc file is the journal", "stdio:statistic.csv", [] {}, kioskFile},
        {"disc file is the finished video", "stdio:../Рабочая папка/Mirvelanto.avi", [] {}, kioskFile},
        {"disc file is the image itself", "stdio:./Mirvelanto.iso", [] {}, kioskFile},
        {"disc file in the tool folder", "stdio:vd/disc.bin", [] {}, kioskFile},
        {"disc file is a catalogue clip", "stdio:media/clip.avi", [] {}, kioskFile},
        {"disc file reaches the journal through two links", "stdio:out/l1",
         [] {
             // The journal file is made here, so the chain out/l1, out/l2, ../statistic.csv ends
             // at a real file.
             QDir().mkpath("out");
             WriteBytes("statistic.csv", "DATE;TIME;ACTION;COMMENT;\r\n");
             QFile::link("l2", "out/l1");
             QFile::link("../statistic.csv", "out/l2");
         },
         kioskFile},
        {"disc file reaches a file not made yet through two links", "stdio:out/l1",
         [] {
             // No target is made, so the check must follow the links to a name that does not exist
             // yet.
             QDir().mkpath("out");
             QFile::link("l2", "out/l1");
             QFile::link("../full_log.csv", "out/l2");
         },
         kioskFile},
        {"finished video missing", "d", [&] { QFile::remove("Mirvelanto.avi"); WriteBytes("Mirvelanto.iso", stale); },
         imageFailure},
        {"image cannot be written", "d", [] { QDir().mkpath("Mirvelanto.iso/x"); }, saveFailure},
        {"empty drive", "", [] {}, driveFailure},
        {"drive read as an option", "-d", [] {}, driveFailure},
        {"drive with a line break", "d\n", [] {}, driveFailure},
        {"drive with an escape", QString("d") + QChar(0x1b), [] {}, driveFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new current folder with a fresh video for each case, since earlier cases removed or
        // replaced files.
        SetUp();
        c.prepare();
        // Made after prepare so starts holds only this case's starts, as the cleared events hold
        // only its box.
        RecordingStarter starter;
        events.list.clear();
        EXPECT_FALSE(Deliver(c.recorder));
        EXPECT_TRUE(starter.starts.isEmpty());
        EXPECT_EQ(events.list, QStringList({c.shown}));
        // Mirvelanto.iso is removed both as the folder one case makes and as a file, so it cannot
        // reach the next case.
        QDir("Mirvelanto.iso").removeRecursively();
        QFile::remove("Mirvelanto.iso");
    }
}

// Counts how often a disc dialog is shown.
class DialogShows : public QObject {
public:
    DialogShows() { qApp->installEventFilter(this); }
    ~DialogShows() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    // Sees every event of the application, counts the Show events of any BurnDlg and returns false
    // so each event still goes on.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<BurnDlg*>(watched))
            ++count;
        return false;
    }
};

// The second tap of a double tap, or any tap while the burner of an
// earlier one still runs, does nothing at all: that burner still reads the
// image. Once it has ended, a tap burns again.
TEST_F(BurnDialogTest, NothingStartsWhileTheBurnerStartedLastRuns)
{
    RecordingStarter starter;
    DialogShows shows;
    EXPECT_TRUE(Deliver("d"));
    // The image the running burner reads; it must stay byte for byte the same while running is
    // true.
    const QByteArray burning = ReadBytes("Mirvelanto.iso");
    ASSERT_FALSE(burning.isEmpty());
    starter.running = true;
    // Another video, so that an image made now would differ.
    ASSERT_TRUE(WriteBytes("Mirvelanto.avi", PatternBytes(300 * 1024)));

    // With running true the second tap gives false, no start, no new image, no dialog shown, no
    // box and no journal line.
    EXPECT_FALSE(Deliver("d"));
    EXPECT_EQ(starter.starts.size(), 1);
    EXPECT_TRUE(ReadBytes("Mirvelanto.iso") == burning) << "the image under the running burner was replaced";
    EXPECT_EQ(shows.count, 1);
    EXPECT_EQ(events.list, QStringList({"journal 1"})) << "a box, or a second journal line";

    starter.running = false;
    // The larger video now makes a different image, so a changed file shows the image was made
    // again.
    EXPECT_TRUE(Deliver("d"));
    EXPECT_EQ(starter.starts.size(), 2);
    EXPECT_FALSE(ReadBytes("Mirvelanto.iso") == burning) << "no new image";
    EXPECT_EQ(shows.count, 2);
    EXPECT_EQ(events.list, QStringList({"journal 1", "journal 1"}));
}

// Asked to end (a signal, the display lost) before the burner starts: the
// image is not finished, no burner outlives the kiosk, no box holds the
// ending up, and nothing is journalled.
TEST_F(BurnDialogTest, AnEndingKioskStartsNoBurnerAndLeavesNoImage)
{
    RecordingStarter starter;
    // The request is cleared right after the call so later tests in the process are not ended;
    // afterwards the folder must hold only the video, with no image left.
    platform::RequestTermination();
    EXPECT_FALSE(Deliver("d"));
    platform::ClearTerminationRequest();
    EXPECT_TRUE(starter.starts.isEmpty());
    EXPECT_EQ(events.list, QStringList());
    EXPECT_EQ(FolderEntries("."), QStringList({"Mirvelanto.avi"}));
}

// The single box shown for a failed start, whether the starter refuses or the program cannot run.
const QString kNotStarted = "Ошибка|Не удалось запустить программу записи дисков.\r\nЗапись диска невозможна.";

TEST_F(BurnDialogTest, ABurnerThatCannotStartIsShownAndJournalsNothing)
{
    RecordingStarter starter;
    starter.succeed = false;
    EXPECT_FALSE(Deliver("d"));
    EXPECT_EQ(starter.starts.size(), 1);
    EXPECT_EQ(events.list, QStringList({kNotStarted}));
}

// The real start, with a burner in PATH that cannot run.
TEST_F(BurnDialogTest, EveryWayTheBurnerCannotStartIsShown)
{
    const QString bin = folder.Path() + "/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString burner = bin + "/isoburn";
    const QByteArray path = qgetenv("PATH");
    // PATH holds only the new bin folder, so no other isoburn can be found; it is put back after
    // the cases.
    qputenv("PATH", QFile::encodeName(bin));
    const auto script = [burner](QFile::Permissions permissions) {
        WriteBytes(burner, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(burner, permissions);
    };
    // Each case fails the start another way: no file, a script without the execute bit, an
    // executable file that is neither a script nor a binary, and a working script given a drive
    // text of 129 KB.
    const struct {
        const char* name;
        std::function<void()> prepare;
        QString recorder;
    } cases[] = {
        {"no burner", [] {}, "d"},
        {"not executable", [&] { script(QFile::ReadOwner | QFile::WriteOwner); }, "d"},
        {"not a program",
         [&] {
             WriteBytes(burner, "neither a script nor a binary\n");
             QFile::setPermissions(burner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         },
         "d"},
        {"drive text over 128 KB", [&] { script(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); },
         QString(129 * 1024, 'd')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first, so each case starts without the previous case's program.
        QFile::remove(burner);
        c.prepare();
        events.list.clear();
        EXPECT_FALSE(Deliver(c.recorder));
        EXPECT_EQ(events.list, QStringList({kNotStarted}));
    }
    qputenv("PATH", path);
}

// The real start: the stand-in burner found in PATH records its arguments.
TEST_F(BurnDialogTest, TheBurnerIsStartedDetachedWithAnArgumentListAndLogged)
{
    const QString bin = folder.Path() + "/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    const QByteArray path = qgetenv("PATH");
    // The bin folder leads PATH, ahead of every other folder.
    qputenv("PATH", QFile::encodeName(bin) + ":" + path);
    // The log goes to full_log.csv in the current folder and is read back after Release(true)
    // below.
    FullLog::GetInstance()->Open("full_log.csv", 0);

    // Before the script exists the start fails, and that failure must show up among the logged
    // lines checked below.
    EXPECT_FALSE(Deliver("d")) << "no burner anywhere";
    events.list.clear();
    // The script writes its arguments one per line to args.part and then renames it, so args.txt
    // only ever appears complete and WaitForFile cannot catch it half written.
    ASSERT_TRUE(WriteScript(bin + "/isoburn", "printf '%s\\n' \"$@\" > args.part && mv args.part args.txt\n"));
    EXPECT_EQ(LocateBurner(), bin + "/isoburn");
    EXPECT_TRUE(Deliver("d"));

    ASSERT_TRUE(WaitForFile("args.txt"));
    EXPECT_EQ(QString::fromUtf8(ReadBytes("args.txt")), "/Q\nd\n" + Image() + "\n");
    int status = 0;
    // waitpid with WNOHANG failing with ECHILD shows this process has no child at all, so the
    // burner was not left as one.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "a child of ours is left";
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(events.list, QStringList({"journal 1"}));

    FullLog::Release(true);
    qputenv("PATH", path);
    const QByteArray log = ReadBytes("full_log.csv");
    const auto logged = [&log](const QString& text) {
        // Log lines are stored in Windows-1251, so the expected text is converted before the
        // search.
        return log.contains(QByteArray::fromStdString(ToCp1251(text.toStdString())));
    };
    // Both starts must be logged with the whole command line: the failed one with its reason, the
    // one that ran with the field 0 after it.
    EXPECT_TRUE(logged(";BurnDlg;0;0;isoburn /Q d " + Image() + " -- not started: isoburn: not found")) << log.toStdString();
    EXPECT_TRUE(logged(";BurnDlg;0;0;isoburn /Q d " + Image() + ";0;")) << log.toStdString();
}

TEST(SaveDestinationDialogTest, TheDialogCannotChangeTheFilesItShows)
{
    static int argc = 1;
    static char name[] = "burn_dialog_test";
    static char* argv[] = {name, nullptr};
    // Creates the application only if BurnDialogTest has not done so already.
    if (!QApplication::instance())
        new QApplication(argc, argv);
    // Owned by the unique_ptr with no parent; it must open on the current folder, save, offer only
    // .avi files, use Qt's own dialog and be ReadOnly, which in QFileDialog keeps shown files from
    // being renamed or deleted.
    const std::unique_ptr<QFileDialog> dialog = CreateSaveDestinationDialog();
    EXPECT_EQ(dialog->parent(), nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Сохранение ролика");
    EXPECT_EQ(dialog->directory().absolutePath(), QDir::currentPath());
    EXPECT_EQ(dialog->nameFilters(), QStringList({"Видео файлы (*.avi)"}));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
}

// The whole way: the kiosk's own burner, found in PATH, writes the image
// onto a file standing in for the disc.
TEST_F(BurnDialogTest, TheVideoReachesAFileDisc)
{
    const QByteArray path = qgetenv("PATH");
    // MIRVELANTO_BINARY_DIR leads PATH so that the kiosk's own burner is the one found.
    qputenv("PATH", qgetenv("MIRVELANTO_BINARY_DIR") + ":" + path);
    const QString disc = QDir::current().absoluteFilePath("disc.bin");
    EXPECT_TRUE(Deliver("stdio:" + disc));
    qputenv("PATH", path);
    EXPECT_EQ(events.list, QStringList({"journal 1"}));

    const QByteArray image = ReadBytes("Mirvelanto.iso");
    ASSERT_FALSE(image.isEmpty());
    // The burner runs detached, so the disc file is polled up to 600 times, 50 ms apart, about
    // thirty seconds, until it equals the image.
    for (int i = 0; i < 600 && ReadBytes(disc) != image; ++i)
        QThread::msleep(50);
    EXPECT_EQ(ReadBytes(disc), image);
    // Extracting the video back from the disc file checks the whole way end to end; osirrox's
    // error output is printed with a failure.
    const ToolRun extract = RunTool("osirrox", {"-indev", disc, "-extract", "/Mirvelanto.avi", "back.avi"});
    EXPECT_EQ(ReadBytes("back.avi"), kVideo) << extract.err.toStdString();
}
