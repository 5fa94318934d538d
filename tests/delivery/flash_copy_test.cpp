#include "DeliveryFixtures.h"
#include "delivery/DeliveryActions.h"
#include "delivery/SaveDestinationDialog.h"
#include "support/AnsweringDialog.h"
#include "support/MountedDrive.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <vector>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// fsync is taken over in this program: a test sees which folders were
// synced and what they held then, and can make a folder's sync fail.
namespace folder_syncs {
bool watching = false;
int failWith = 0;                   // errno of a folder's sync; 0: the real one
std::vector<QStringList> entries;   // of each folder synced, at its sync
} // namespace folder_syncs

extern "C" int fsync(int fd)
{
    struct stat info;
    if (folder_syncs::watching && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        QStringList names;
        if (DIR* folder = fdopendir(openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
            while (const dirent* entry = readdir(folder)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names << QFile::decodeName(entry->d_name);
            }
            closedir(folder);
        }
        names.sort();
        folder_syncs::entries.push_back(names);
        if (folder_syncs::failWith) {
            errno = folder_syncs::failWith;
            return -1;
        }
    }
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

namespace {

const QString kSuccess = "Сообщение|Копирование успешно завершено";
const QString kFailure = "Ошибка|При копировании произошла ошибка\r\nПроверьте правильность пути для сохранения!";
const QString kJournalled = "journal 0";
// Larger than one copy block, so the copy loops.
const QByteArray kVideo = PatternBytes(1536 * 1024 + 7);
// Valid names of the longest kinds a drive takes (255 bytes at most).
const QString k251ByteName = QString(123, QChar(0x044B)) + "1.avi";
const QString k255ByteName = QString(251, 'n') + ".avi";
// The copy's own name until it is whole.
const char* const kTemporaryPrefix = ".mirvelanto-";

// A kiosk working folder: the finished video, its own files, the tool
// folder, and a folder "out" standing for the flash drive.
class FlashCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.IsValid());
        MakeKioskFiles();
    }

    void MakeKioskFiles()
    {
        ASSERT_TRUE(WriteBytes("Mirvelanto.avi", kVideo));
        ASSERT_TRUE(WriteBytes("settings.ini", "[Main]\n"));
        ASSERT_TRUE(WriteBytes("statistic.csv", "DATE;TIME;ACTION;COMMENT;\r\n"));
        ASSERT_TRUE(QDir().mkpath("vd"));
        ASSERT_TRUE(WriteBytes("vd/join.vcf", "template"));
        ASSERT_TRUE(WriteBytes("vd/vdub", "tool"));
        ASSERT_TRUE(QDir().mkpath("media"));
        ASSERT_TRUE(WriteBytes("media/clip.avi", "clip"));
        ASSERT_TRUE(QDir().mkpath("elsewhere"));
        ASSERT_TRUE(WriteBytes("elsewhere/file", "someone's file"));
        ASSERT_TRUE(QDir().mkpath("out"));
    }

    void Save(const QString& savePath)
    {
        SaveVideoToFlash(savePath, catalogueMedia, [this](int action) { events.Journal(action); });
    }

    WorkingFolder folder;
    DeliveryEvents events;
    // As the window names the catalogue's files.
    QStringList catalogueMedia = {QDir::current().absoluteFilePath("media/clip.avi")};
};

struct CopyCase {
    const char* name;
    QString savePath;
    std::function<void()> prepare;
    QStringList shown;
    QString destination;   // checked afterwards...
    QByteArray content;    // ...to hold this (null: to be no regular file)
    mode_t savePathType = 0; // when set: what the save path itself still is (not followed)
    std::function<void()> betweenJudgingAndCopy = nullptr;
};

// Swaps two names on the same drive at once, as whoever may write there can.
void Exchange(const QString& one, const QString& other)
{
    EXPECT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(one).constData(), AT_FDCWD,
                          QFile::encodeName(other).constData(), RENAME_EXCHANGE),
              0)
        << std::strerror(errno);
}

// The process acts as the ordinary account "nobody" while this lives, when
// it runs as root (as CI does).
class AsOrdinaryUser {
public:
    AsOrdinaryUser()
    {
        if (geteuid() != 0)
            return;
        const passwd* nobody = getpwnam("nobody");
        if (nobody && setegid(nobody->pw_gid) == 0)
            switched = seteuid(nobody->pw_uid) == 0;
    }
    ~AsOrdinaryUser()
    {
        if (switched) {
            EXPECT_EQ(seteuid(0), 0);
            EXPECT_EQ(setegid(0), 0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    bool switched = false;
};

mode_t TypeOf(const QString& path)
{
    struct stat info;
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

void MakeNode(const char* path, mode_t type, dev_t device = 0)
{
    EXPECT_EQ(::mknod(path, type | 0666, device), 0) << path << ": " << std::strerror(errno);
}

} // namespace

TEST_F(FlashCopyTest, DestinationsGiveTheirBoxFileAndJournalLine)
{
    const QString absoluteVideo = QDir::current().absoluteFilePath("Mirvelanto.avi");
    const std::vector<CopyCase> cases = {
        {"new file", "out/copy.avi", [] {}, {kJournalled, kSuccess}, "out/copy.avi", kVideo},
        {"existing file replaced", "out/copy.avi", [] { WriteBytes("out/copy.avi", PatternBytes(4 << 20)); },
         {kJournalled, kSuccess}, "out/copy.avi", kVideo},
        {"absolute path", QDir::current().absoluteFilePath("out/abs.avi"), [] {}, {kJournalled, kSuccess},
         "out/abs.avi", kVideo},
        // Names as long as the drive takes; the temporary one beside them is
        // no longer.
        {"a 251-byte name", "out/" + k251ByteName, [] {}, {kJournalled, kSuccess}, "out/" + k251ByteName, kVideo},
        {"a 255-byte name replaced", "out/" + k255ByteName, [] { WriteBytes("out/" + k255ByteName, "old"); },
         {kJournalled, kSuccess}, "out/" + k255ByteName, kVideo},
        {"missing folder", "nowhere/copy.avi", [] {}, {kFailure}, "nowhere/copy.avi", QByteArray()},
        {"directory in the file's place", "out/taken.avi", [] { QDir().mkpath("out/taken.avi/x"); }, {kFailure},
         "out/taken.avi/x", QByteArray()},
        {"file in the folder's place", "blocker/copy.avi", [] { WriteBytes("blocker", "file"); }, {kFailure},
         "blocker", "file"},
        {"finished video missing", "out/copy.avi", [] { QFile::remove("Mirvelanto.avi"); }, {kFailure},
         "out/copy.avi", QByteArray()},
        {"the finished video", "Mirvelanto.avi", [] {}, {kFailure}, "Mirvelanto.avi", kVideo},
        {"the finished video, absolute", absoluteVideo, [] {}, {kFailure}, "Mirvelanto.avi", kVideo},
        {"the finished video through ..", "./out/../Mirvelanto.avi", [] {}, {kFailure}, "Mirvelanto.avi", kVideo},
        {"the finished video through a missing folder", "./gone/../Mirvelanto.avi", [] {}, {kFailure},
         "Mirvelanto.avi", kVideo},
        {"the finished video through a link", "out/link.avi",
         [] { QFile::link(QDir::current().absoluteFilePath("Mirvelanto.avi"), "out/link.avi"); }, {kFailure},
         "Mirvelanto.avi", kVideo},
        {"the finished video through two links", "out/link2.avi",
         [] {
             QFile::link(QDir::current().absoluteFilePath("Mirvelanto.avi"), "out/link.avi");
             QFile::link("link.avi", "out/link2.avi");
         },
         {kFailure}, "Mirvelanto.avi", kVideo},
        {"a link to a kiosk file not made yet", "out/link.avi",
         [] { QFile::link(QDir::current().absoluteFilePath("capture.avi"), "out/link.avi"); }, {kFailure},
         "capture.avi", QByteArray()},
        {"the finished video through a hard link", "out/hard.avi",
         [] { ::link("Mirvelanto.avi", "out/hard.avi"); }, {kFailure}, "Mirvelanto.avi", kVideo},
        // A hard link to a file inside a refused folder is a file on the
        // drive like any other: the copy replaces the link, not the tool.
        {"a hard link to the tool", "out/hard.avi", [] { ::link("vd/vdub", "out/hard.avi"); },
         {kJournalled, kSuccess}, "vd/vdub", "tool"},
        {"a kiosk file", "settings.ini", [] {}, {kFailure}, "settings.ini", "[Main]\n"},
        {"the journal", "./statistic.csv", [] {}, {kFailure}, "statistic.csv", "DATE;TIME;ACTION;COMMENT;\r\n"},
        {"a kiosk file not made yet", "full_log.csv", [] {}, {kFailure}, "full_log.csv", QByteArray()},
        {"the disc image", "Mirvelanto.iso", [] {}, {kFailure}, "Mirvelanto.iso", QByteArray()},
        {"inside the tool folder", "vd/join.vcf", [] {}, {kFailure}, "vd/join.vcf", "template"},
        {"new file in the tool folder", "vd/new.avi", [] {}, {kFailure}, "vd/new.avi", QByteArray()},
        {"new file in the tool folder through a linked folder", "out/tools/new.avi",
         [] { QFile::link(QDir::current().absoluteFilePath("vd"), "out/tools"); }, {kFailure}, "vd/new.avi",
         QByteArray()},
        {"the tool through a chain of two links", "out/c1",
         [] {
             QFile::link("c2", "out/c1");
             QFile::link(QDir::current().absoluteFilePath("vd/vdub"), "out/c2");
         },
         {kFailure}, "vd/vdub", "tool", S_IFLNK},
        {"a catalogue clip", "media/clip.avi", [] {}, {kFailure}, "media/clip.avi", "clip"},
        {"a catalogue clip through a linked folder", "out/m/clip.avi",
         [] { QFile::link("../media", "out/m"); }, {kFailure}, "media/clip.avi", "clip"},
        {"a link on the stick to a file elsewhere", "out/x.avi",
         [] { QFile::link(QDir::current().absoluteFilePath("elsewhere/file"), "out/x.avi"); }, {kFailure},
         "elsewhere/file", "someone's file", S_IFLNK},
        {"a link on the stick to a file not made yet", "out/x.avi", [] { QFile::link("new.avi", "out/x.avi"); },
         {kFailure}, "out/new.avi", QByteArray(), S_IFLNK},
        {"a device node", "out/null", [] { MakeNode("out/null", S_IFCHR, makedev(1, 3)); }, {kFailure}, "out/null",
         QByteArray(), S_IFCHR},
        {"a FIFO", "out/fifo", [] { MakeNode("out/fifo", S_IFIFO); }, {kFailure}, "out/fifo", QByteArray(),
         S_IFIFO},
        {"a socket", "out/socket", [] { MakeNode("out/socket", S_IFSOCK); }, {kFailure}, "out/socket",
         QByteArray(), S_IFSOCK},
        // The folder judged is the one copied into, whatever its name turns
        // into meanwhile: here a link to the tool folder.
        {"a folder swapped for a link to the tool folder after judging", "out/nb/new.avi",
         [] {
             QDir().mkpath("out/nb");
             QFile::link(QDir::current().absoluteFilePath("vd"), "out/nblink");
         },
         {kJournalled, kSuccess}, "vd/new.avi", QByteArray(), 0, [] { Exchange("out/nb", "out/nblink"); }},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakeKioskFiles();
        QFile::remove("out/copy.avi");
        c.prepare();
        events.list.clear();
        InstallDestinationJudgedHook(c.betweenJudgingAndCopy);
        Save(c.savePath);
        InstallDestinationJudgedHook(nullptr);
        EXPECT_EQ(events.list, c.shown);
        if (c.content.isNull())
            EXPECT_FALSE(QFileInfo(c.destination).isFile());
        else
            EXPECT_EQ(ReadBytes(c.destination), c.content);
        if (c.savePathType) {
            EXPECT_EQ(TypeOf(c.savePath), c.savePathType);
        }
        // No temporary file is left behind anywhere.
        for (const QString& place : {QString("."), QString("out"), QString("vd"), QString("elsewhere")}) {
            for (const QString& entry : FolderEntries(place))
                for (const char* kept : {".avi.", ".ini.", ".csv.", ".iso.", ".vcf.", kTemporaryPrefix})
                    EXPECT_FALSE(entry.contains(kept)) << place.toStdString() << "/" << entry.toStdString();
        }
        QFile::remove("out/" + k251ByteName);
        QFile::remove("out/" + k255ByteName);
        for (const char* made : {"link.avi", "link2.avi", "tools", "hard.avi", "abs.avi", "c1", "c2", "m", "x.avi",
                                 "null", "fifo", "socket"})
            QFile::remove(QString("out/") + made);
        for (const QString swapped : {"out/nb", "out/nblink"}) {
            if (TypeOf(swapped) == S_IFDIR)
                QDir(swapped).removeRecursively();
            else
                QFile::remove(swapped);
        }
    }
}

TEST_F(FlashCopyTest, TwoCopiesInARowJournalTwice)
{
    Save("out/copy.avi");
    Save("out/copy.avi");
    EXPECT_EQ(events.list, QStringList({kJournalled, kSuccess, kJournalled, kSuccess}));
}

TEST_F(FlashCopyTest, EmptySavePathAsksTheDialogAndChecksItsAnswer)
{
    {
        // Not as root the system's permissions decide: any folder the
        // kiosk's account may write to takes the copy.
        ASSERT_EQ(::chmod(".", 0755), 0);
        ASSERT_EQ(::chmod("out", 0777), 0);
        const AsOrdinaryUser ordinary;
        ASSERT_NE(geteuid(), 0u) << "no ordinary account to run as";
        AnsweringDialog dialog(QDir::current().absoluteFilePath("out/picked.avi"));
        Save("");
        EXPECT_EQ(dialog.asked, 1);
        EXPECT_EQ(events.list, QStringList({kJournalled, kSuccess}));
        EXPECT_EQ(ReadBytes("out/picked.avi"), kVideo);
    }
    {
        events.list.clear();
        AnsweringDialog cancelled{QString()};
        Save("");
        EXPECT_EQ(cancelled.asked, 1);
        EXPECT_TRUE(events.list.isEmpty());
    }
    {
        events.list.clear();
        AnsweringDialog kioskFile(QDir::current().absoluteFilePath("statistic.csv"));
        Save("");
        EXPECT_EQ(events.list, QStringList({kFailure}));
        EXPECT_EQ(ReadBytes("statistic.csv"), QByteArray("DATE;TIME;ACTION;COMMENT;\r\n"));
    }
    {
        events.list.clear();
        AnsweringDialog notAsked(QDir::current().absoluteFilePath("out/other.avi"));
        Save("out/set.avi");
        EXPECT_EQ(notAsked.asked, 0);
        EXPECT_EQ(events.list, QStringList({kJournalled, kSuccess}));
    }
}

TEST_F(FlashCopyTest, AShortCopyFailsAndKeepsTheOldDestination)
{
    const QByteArray old = "the previous visitor's video";
    ASSERT_TRUE(WriteBytes("out/copy.avi", old));
    {
        FileSizeLimit full(1024 * 1024); // the video does not fit
        Save("out/copy.avi");
    }
    EXPECT_EQ(events.list, QStringList({kFailure}));
    EXPECT_EQ(ReadBytes("out/copy.avi"), old);
    EXPECT_EQ(FolderEntries("out"), QStringList({"copy.avi"}));

    events.list.clear();
    {
        FileSizeLimit full(1024 * 1024);
        Save("out/new.avi");
    }
    EXPECT_EQ(events.list, QStringList({kFailure}));
    EXPECT_EQ(FolderEntries("out"), QStringList({"copy.avi"}));
}

// The visitor is told only once the copy's name is on the drive too: its
// folder is synced after the rename. A file system that cannot sync a
// folder says EINVAL and has nothing more to write; any other failure of
// the sync is a failed copy.
TEST_F(FlashCopyTest, TheFolderIsSyncedOnceTheCopyHasItsName)
{
    const struct {
        const char* name;
        int failWith;
        QStringList shown;
    } cases[] = {
        {"synced", 0, {kJournalled, kSuccess}},
        {"folders cannot be synced there", EINVAL, {kJournalled, kSuccess}},
        {"the sync fails", EIO, {kFailure}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.list.clear();
        folder_syncs::entries.clear();
        folder_syncs::failWith = c.failWith;
        folder_syncs::watching = true;
        Save("out/copy.avi");
        folder_syncs::watching = false;
        EXPECT_EQ(events.list, c.shown);
        EXPECT_EQ(folder_syncs::entries, std::vector<QStringList>({{"copy.avi"}}));
        QFile::remove("out/copy.avi");
    }
}

TEST_F(FlashCopyTest, AnExistingDestinationKeepsItsPermissions)
{
    // Set-id and sticky bits are not permissions to keep. The kernel keeps
    // set-id bits through a write by root (CAP_FSETID), as this test runs in
    // CI, and the sticky bit through any write: the copy itself must drop
    // them, or the visitor's video would be a set-id file of root's.
    const struct {
        mode_t before;
        mode_t after;
    } cases[] = {
        {0640, 0640},
        {06755, 0755},
        {04755, 0755},
        {02750, 0750},
        {01777, 0777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << std::oct << c.before);
        events.list.clear();
        ASSERT_TRUE(WriteBytes("out/copy.avi", "old"));
        ASSERT_EQ(::chmod("out/copy.avi", c.before), 0);
        Save("out/copy.avi");
        EXPECT_EQ(events.list, QStringList({kJournalled, kSuccess}));
        EXPECT_EQ(ReadBytes("out/copy.avi"), kVideo);
        struct stat info;
        ASSERT_EQ(::stat("out/copy.avi", &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.after);
        QFile::remove("out/copy.avi");
    }
}

// Run as root, the kiosk's permissions stop nothing: a visitor's answer in
// the save dialog is taken only on a flash drive, a file system mounted
// where drives are mounted, and nowhere else, that is neither the system's
// nor the kiosk's, wherever its links lead and whatever its folders turn
// into after the kiosk looked. The operator's SavePath is not judged so.
TEST_F(FlashCopyTest, AsRootTheDialogTakesOnlyAFlashDrive)
{
    const QString tag = QString::number(getpid());
    // The kiosk's folder lies on a drive of its own, so that a folder of
    // the root file system is refused for that alone.
    if (geteuid() != 0)
        GTEST_SKIP() << "the rule is root's: not run as root";
    // Root can mount (CI runs as root): a drive that cannot be mounted fails
    // the test rather than leave the rule unchecked.
    const MountedDrive kioskDrive("/mnt/mirvelanto-kiosk-" + tag);
    ASSERT_TRUE(kioskDrive.IsMounted()) << "a tmpfs as the stand-in drive: " << kioskDrive.Error();
    const QString plain = "/mnt/mirvelanto-plain-" + tag; // a folder, no mount: the root file system
    ASSERT_TRUE(QDir().mkpath(plain));
    const QString outside = plain + "/outside"; // stays empty: nothing lands off the drives
    ASSERT_TRUE(QDir().mkpath(outside));
    const QString probe = "mirvelanto-" + tag + ".avi";
    struct Cleanup {
        QString plain, system, tool, device, shared;
        ~Cleanup()
        {
            QDir(plain).removeRecursively();
            for (const QString& file : {system, tool, device, shared})
                QFile::remove(file);
        }
    } const cleanup{plain, "/etc/" + probe, "/usr/local/bin/mirvelanto-" + tag, "/dev/" + probe, "/dev/shm/" + probe};
    const MountedDrive stick("/mnt/mirvelanto stick " + tag); // drive labels have spaces
    const MountedDrive mediaStick("/media/mirvelanto-stick-" + tag);
    const MountedDrive bound("/mnt/mirvelanto-bound-" + tag, plain);
    const MountedDrive elsewhere(folder.Path() + "/drive");
    // File systems also mounted outside the drives' places, bound under /mnt.
    const MountedDrive elsewhereBound("/mnt/mirvelanto-elsewhere-" + tag, elsewhere.Path());
    const MountedDrive devices("/mnt/mirvelanto-dev-" + tag, "/dev");
    const MountedDrive sharedMemory("/mnt/mirvelanto-shm-" + tag, "/dev/shm");
    for (const MountedDrive* drive :
         {&stick, &mediaStick, &bound, &elsewhere, &elsewhereBound, &devices, &sharedMemory})
        ASSERT_TRUE(drive->IsMounted()) << drive->Error();

    struct Back {
        QString to = QDir::currentPath();
        ~Back() { QDir::setCurrent(to); }
    } const back;
    ASSERT_TRUE(QDir::setCurrent(kioskDrive.Path()));
    MakeKioskFiles();

    const struct {
        const char* name;
        QString savePath; // empty: the dialog answers...
        QString answer;
        std::function<void()> prepare;
        QStringList shown;
        QString checked;    // afterwards holds...
        QByteArray content; // ...this (null: no file)
        std::function<void()> betweenJudgingAndCopy = nullptr;
    } cases[] = {
        {"a drive under /mnt", "", stick.File("Мой ролик.avi"), [] {}, {kJournalled, kSuccess},
         stick.File("Мой ролик.avi"), kVideo},
        {"a drive under /media", "", mediaStick.File("copy.avi"), [] {}, {kJournalled, kSuccess},
         mediaStick.File("copy.avi"), kVideo},
        {"a folder of the system", "", cleanup.system, [] {}, {kFailure}, cleanup.system, QByteArray()},
        {"a folder of the root file system under /mnt", "", plain + "/old.avi",
         [&] { WriteBytes(plain + "/old.avi", "old"); }, {kFailure}, plain + "/old.avi", "old"},
        {"a link on the drive into the system", "", stick.File("d/mirvelanto-" + tag),
         [&] { QFile::link("/usr/local/bin", stick.File("d")); }, {kFailure}, cleanup.tool, QByteArray()},
        {"a drive through a link elsewhere", "", plain + "/to-stick/copy.avi",
         [&] { QFile::link(stick.Path(), plain + "/to-stick"); }, {kJournalled, kSuccess}, stick.File("copy.avi"),
         kVideo},
        {"a folder of the root file system bound under /mnt", "", bound.File("copy.avi"), [] {}, {kFailure},
         plain + "/copy.avi", QByteArray()},
        {"a drive mounted elsewhere", "", elsewhere.File("copy.avi"), [] {}, {kFailure}, elsewhere.File("copy.avi"),
         QByteArray()},
        {"the kiosk's own drive", "", kioskDrive.File("out/copy.avi"), [] {}, {kFailure},
         kioskDrive.File("out/copy.avi"), QByteArray()},
        {"a drive also mounted elsewhere, bound under /mnt", "", elsewhereBound.File("copy.avi"), [] {}, {kFailure},
         elsewhere.File("copy.avi"), QByteArray()},
        {"/dev bound under /mnt", "", devices.File(probe), [] {}, {kFailure}, cleanup.device, QByteArray()},
        {"/dev/shm bound under /mnt", "", sharedMemory.File(probe), [] {}, {kFailure}, cleanup.shared,
         QByteArray()},
        // Whoever may write on the drive swaps the folder for a link out of
        // it once the kiosk has judged it: the copy stays in the folder.
        {"a folder swapped for a link between judging and copying", "", stick.File("nb/copy.avi"),
         [&] {
             QDir().mkpath(stick.File("nb"));
             QFile::link(outside, stick.File("nblink"));
         },
         {kJournalled, kSuccess}, stick.File("nblink/copy.avi"), kVideo,
         [&] { Exchange(stick.File("nb"), stick.File("nblink")); }},
        {"the operator's SavePath on the root file system", plain + "/set.avi", "", [] {}, {kJournalled, kSuccess},
         plain + "/set.avi", kVideo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        events.list.clear();
        AnsweringDialog dialog(c.answer);
        InstallDestinationJudgedHook(c.betweenJudgingAndCopy);
        Save(c.savePath);
        InstallDestinationJudgedHook(nullptr);
        EXPECT_EQ(events.list, c.shown);
        if (c.content.isNull())
            EXPECT_FALSE(QFileInfo::exists(c.checked));
        else
            EXPECT_EQ(ReadBytes(c.checked), c.content);
        EXPECT_EQ(FolderEntries(outside), QStringList());
        for (const QString& landed : FolderEntries(outside))
            QFile::remove(outside + "/" + landed);
        for (const QString& place : {stick.Path(), plain, kioskDrive.File("out"), QString("/etc")}) {
            for (const QString& entry : FolderEntries(place))
                EXPECT_FALSE(entry.startsWith(kTemporaryPrefix)) << place.toStdString() << "/" << entry.toStdString();
        }
    }
}
