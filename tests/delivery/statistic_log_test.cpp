/*
 * Tests StatisticLog, a CSV journal in Windows-1251 that gets one line per delivery: date, time,
 * action name and comment. The program replaces fsync so that each sync records the file's size.
 * FixedClock installs a clock that hands out set moments and puts the earlier clock back when it
 * is destroyed. Each test builds a journal in its own folder, adds records and reads statistic.csv
 * back. The last test puts a folder or a FIFO in the journal's place and reads the trace the
 * journal leaves in the full log.
 */
#include "delivery/StatisticLog.h"

#include "core/Cp1251.h"
#include "core/FullLog.h"
#include "join/WorkingFolder.h"
#include "support/FifoInPlace.h"

#include <gtest/gtest.h>

#include <QDir>

#include <deque>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// fsync is taken over in this program: a test sees how much of a file was
// on the disk at the latest sync of a file.
namespace file_syncs {
// The value stays -1 until the first sync of a regular file.
off_t lastSize = -1;
} // namespace file_syncs

// This fsync is defined in the test program, so it is found before the C library's. It records
// sizes of regular files only, then calls the next fsync in lookup order.
extern "C" int fsync(int fd)
{
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        file_syncs::lastSize = info.st_size;
    // The next fsync is looked up through RTLD_NEXT once, on the first call.
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

namespace {

// The journal's clock for one test: hands out the given moments in turn.
class FixedClock {
public:
    explicit FixedClock(std::deque<QDateTime> moments)
    {
        // The moments sit behind a shared pointer so that every copy of the clock callable takes
        // from one queue.
        auto shared = std::make_shared<std::deque<QDateTime>>(std::move(moments));
        previous = StatisticLog::InstallClock([shared] {
            QDateTime next = shared->front();
            // The last moment is never removed, so it repeats for every later reading; the queue
            // must hold at least one moment.
            if (shared->size() > 1)
                shared->pop_front();
            return next;
        });
    }
    // Putting back the clock that InstallClock returned leaves later code with the clock it had
    // before.
    ~FixedClock() { StatisticLog::InstallClock(previous); }

private:
    StatisticLog::LocalClock previous;
};

QDateTime At(int year, int month, int day, int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(h, m, s, ms));
}

const QByteArray kHeader = "DATE;TIME;ACTION;COMMENT;\r\n";

QByteArray Cp1251(const char* utf8)
{
    // Expected lines are written as UTF-8 literals and turned into the Windows-1251 bytes that the
    // journal holds.
    return QByteArray::fromStdString(ToCp1251(utf8));
}

} // namespace

TEST(StatisticLogTest, RecordLines)
{
    // Action 7 has no name, so its action and comment fields stay empty, but the line still keeps
    // every separator.
    const struct {
        int action;
        const char* line;
    } cases[] = {
        {SAVE_FLASH, "01.02.2015;09:07:05;SAVE_FLASH;Сохранение на флеш;\r\n"},
        {BURN_CD, "01.02.2015;09:07:05;BURN_CD;Запись CD;\r\n"},
        {7, "01.02.2015;09:07:05;;;\r\n"},
    };
    WorkingFolder folder;
    FixedClock clock({At(2015, 2, 1, 9, 7, 5)});
    QByteArray expected = kHeader;
    {
        StatisticLog journal;
        // The header is there before the first delivery.
        EXPECT_EQ(ReadBytes("statistic.csv"), kHeader);
        for (const auto& c : cases) {
            journal.AddRecord(c.action);
            expected += Cp1251(c.line);
            // Written and synced, not only handed to the system, when the
            // call returns.
            EXPECT_EQ(ReadBytes("statistic.csv"), expected) << c.action;
            // The last sync saw the whole file, so each record reached the disk before AddRecord
            // returned.
            EXPECT_EQ(file_syncs::lastSize, expected.size()) << c.action;
        }
    }
    // Windows-1251: one byte per Cyrillic letter; four ';' on every line.
    EXPECT_TRUE(expected.contains("\xD1\xEE\xF5\xF0\xE0\xED\xE5\xED\xE8\xE5"));
    // Splitting at '\n' leaves a '\r' on each line and an empty piece after the last one, which
    // the check skips.
    for (const QByteArray& line : ReadBytes("statistic.csv").split('\n')) {
        if (!line.isEmpty()) {
            EXPECT_EQ(line.count(';'), 4) << line.constData();
        }
    }
}

TEST(StatisticLogTest, HeaderOnlyForANewOrEmptyJournal)
{
    // An empty existing file gets the header just like a new one; a file that already has lines is
    // appended to without one.
    const struct {
        const char* name;
        bool exists;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"new file", false, {}, kHeader},
        {"existing empty file", true, {}, kHeader},
        {"existing records", true, "old line\r\n", "old line\r\n"},
    };
    for (const auto& c : cases) {
        WorkingFolder folder;
        if (c.exists) {
            ASSERT_TRUE(WriteBytes("statistic.csv", c.before));
        }
        FixedClock clock({At(2015, 3, 13, 14, 5, 9)});
        {
            StatisticLog journal;
            journal.AddRecord(SAVE_FLASH);
        }
        EXPECT_EQ(ReadBytes("statistic.csv"),
                  c.after + Cp1251("13.03.2015;14:05:09;SAVE_FLASH;Сохранение на флеш;\r\n"))
            << c.name;
    }
}

TEST(StatisticLogTest, ARecordAtMidnightKeepsItsDay)
{
    WorkingFolder folder;
    // A second reading would already be in the new year.
    FixedClock clock({At(2014, 12, 31, 23, 59, 59, 999), At(2015, 1, 1, 0, 0, 0)});
    {
        StatisticLog journal;
        journal.AddRecord(BURN_CD);
    }
    // Milliseconds are dropped, not rounded: 23:59:59.999 is written as 23:59:59 on 31.12.2014.
    EXPECT_EQ(ReadBytes("statistic.csv"), kHeader + Cp1251("31.12.2014;23:59:59;BURN_CD;Запись CD;\r\n"));
}

TEST(StatisticLogTest, AJournalThatCannotBeOpenedIsTracedOnly)
{
    // With kReadFifo a reader holds the other end, so opening it for writing would not block; the
    // journal must still refuse it.
    enum Place { kFolder, kFifo, kReadFifo };
    const struct {
        const char* name;
        Place place;
        const char* traced;
    } cases[] = {
        {"a folder in the file's place", kFolder, "cannot open the journal"},
        // Opening it for writing would wait for a reader for good.
        {"a FIFO", kFifo, "the journal is not a file"},
        {"a FIFO that someone reads", kReadFifo, "the journal is not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkingFolder folder;
        if (c.place == kFolder)
            ASSERT_TRUE(QDir().mkdir("statistic.csv"));
        else
            ASSERT_TRUE(MakeFifo("statistic.csv"));
        // O_NONBLOCK lets the read end open at once, even though no writer is there yet.
        const int reader = c.place == kReadFifo ? open("statistic.csv", O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        ASSERT_TRUE(c.place != kReadFifo || reader >= 0);
        FullLog* log = FullLog::GetInstance();
        log->Open("full_log.csv", 0);
        {
            std::unique_ptr<StatisticLog> journal;
            // Whatever happens while it is built, the journal must report itself closed and drop
            // the record without failing.
            EXPECT_TRUE(EndsWithoutItsPeer("statistic.csv", [&] { journal = std::make_unique<StatisticLog>(); }));
            EXPECT_FALSE(journal->IsOpen());
            journal->AddRecord(SAVE_FLASH);
        }
        FullLog::Release(true);
        // The full log is in Windows-1251, so it is turned back into UTF-8 before the search.
        const std::string trace = FromCp1251(ReadBytes("full_log.csv").toStdString());
        EXPECT_NE(trace.find(";StatisticLog;"), std::string::npos) << trace;
        EXPECT_NE(trace.find(c.traced), std::string::npos) << trace;
        EXPECT_NE(trace.find("record lost"), std::string::npos) << trace;
        // Left as it was.
        struct stat info;
        // lstat shows that the folder or FIFO is still in place and has not been replaced.
        ASSERT_EQ(lstat("statistic.csv", &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.place == kFolder ? S_IFDIR : S_IFIFO);
        if (reader >= 0) {
            char byte;
            // No byte was written into the FIFO: read returns 0 or fails instead of giving a byte.
            EXPECT_LE(read(reader, &byte, 1), 0);
            close(reader);
        }
    }
}
