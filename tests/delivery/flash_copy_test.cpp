#include "DeliveryFixtures.h"
#include "delivery/DeliveryActions.h"
#include "delivery/SaveDestinationDialog.h"
#include "support/AnsweringDialog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <unistd.h>

namespace {

const QString kSuccess = "Сообщение|Копирование успешно завершено";
const QString kFailure = "Ошибка|При копировании произошла ошибка\r\nПроверьте правильность пути для сохранения!";
const QString kJournalled = "journal 0";
// Larger than one copy block, so the copy loops.
const QByteArray kVideo = PatternBytes(1536 * 1024 + 7);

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
        ASSERT_TRUE(QDir().mkpath("out"));
    }

    void Save(const QString& savePath)
    {
        SaveVideoToFlash(savePath, [this](int action) { events.Journal(action); });
    }

    WorkingFolder folder;
    DeliveryEvents events;
};

struct CopyCase {
    const char* name;
    QString savePath;
    std::function<void()> prepare;
    QStringList shown;
    QString destination;   // checked afterwards...
    QByteArray content;    // ...to hold this (null: to be no file)
};

} // namespace

TEST_F(FlashCopyTest, DestinationsGiveTheirBoxFileAndJournalLine)
{
    const QString absoluteVideo = QDir::current().absoluteFilePath("Mirvelanto.avi");
    const std::vector<CopyCase> cases = {
        {"new file", "out/copy.avi", [] {}, {kSuccess, kJournalled}, "out/copy.avi", kVideo},
        {"existing file replaced", "out/copy.avi", [] { WriteBytes("out/copy.avi", PatternBytes(4 << 20)); },
         {kSuccess, kJournalled}, "out/copy.avi", kVideo},
        {"absolute path", QDir::current().absoluteFilePath("out/abs.avi"), [] {}, {kSuccess, kJournalled},
         "out/abs.avi", kVideo},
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
        {"a kiosk file", "settings.ini", [] {}, {kFailure}, "settings.ini", "[Main]\n"},
        {"the journal", "./statistic.csv", [] {}, {kFailure}, "statistic.csv", "DATE;TIME;ACTION;COMMENT;\r\n"},
        {"a kiosk file not made yet", "full_log.csv", [] {}, {kFailure}, "full_log.csv", QByteArray()},
        {"the disc image", "Mirvelanto.iso", [] {}, {kFailure}, "Mirvelanto.iso", QByteArray()},
        {"inside the tool folder", "vd/join.vcf", [] {}, {kFailure}, "vd/join.vcf", "template"},
        {"new file in the tool folder", "vd/new.avi", [] {}, {kFailure}, "vd/new.avi", QByteArray()},
        {"new file in the tool folder through a linked folder", "out/tools/new.avi",
         [] { QFile::link(QDir::current().absoluteFilePath("vd"), "out/tools"); }, {kFailure}, "vd/new.avi",
         QByteArray()},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakeKioskFiles();
        QFile::remove("out/copy.avi");
        c.prepare();
        events.list.clear();
        Save(c.savePath);
        EXPECT_EQ(events.list, c.shown);
        if (c.content.isNull())
            EXPECT_FALSE(QFileInfo(c.destination).isFile());
        else
            EXPECT_EQ(ReadBytes(c.destination), c.content);
        // No temporary file is left behind anywhere.
        for (const QString& place : {QString("."), QString("out"), QString("vd")}) {
            for (const QString& entry : FolderEntries(place))
                for (const char* kept : {".avi.", ".ini.", ".csv.", ".iso.", ".vcf."})
                    EXPECT_FALSE(entry.contains(kept)) << place.toStdString() << "/" << entry.toStdString();
        }
        QFile::remove("out/link.avi");
        QFile::remove("out/link2.avi");
        QFile::remove("out/tools");
        QFile::remove("out/hard.avi");
        QFile::remove("out/abs.avi");
    }
}

TEST_F(FlashCopyTest, TwoCopiesInARowJournalTwice)
{
    Save("out/copy.avi");
    Save("out/copy.avi");
    EXPECT_EQ(events.list, QStringList({kSuccess, kJournalled, kSuccess, kJournalled}));
}

TEST_F(FlashCopyTest, EmptySavePathAsksTheDialogAndChecksItsAnswer)
{
    {
        AnsweringDialog dialog(QDir::current().absoluteFilePath("out/picked.avi"));
        Save("");
        EXPECT_EQ(dialog.asked, 1);
        EXPECT_EQ(events.list, QStringList({kSuccess, kJournalled}));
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
        EXPECT_EQ(events.list, QStringList({kSuccess, kJournalled}));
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
