#include "core/Cp1251.h"
#include "core/FullLog.h"
#include "platform/ChildProcess.h"
#include "support/FakeClock.h"
#include "support/FifoInPlace.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

long FileSize(const std::string& path)
{
    return static_cast<long>(ReadAll(path).size());
}

class FullLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("full_log.csv").toStdString();
        log = FullLog::GetInstance();
    }
    void TearDown() override { FullLog::Release(true); }

    // The clock of the timed flush stands still unless a test moves it: what
    // a test finds in the file was written by its own calls, however long
    // the machine takes between them.
    FakeClock clock;
    QTemporaryDir dir;
    std::string path;
    FullLog* log = nullptr;
};

// The line without its time stamp, which depends on the wall clock.
std::string AfterTimeStamp(const std::string& line)
{
    return line.substr(line.find(" ;") + 2);
}

} // namespace

TEST_F(FullLogTest, LinesHaveEightFieldsAndEndInCrLf)
{
    clock.Set(815);
    // An earlier run's log, longer than this one's: it is cut, not written over.
    std::ofstream(path, std::ios::binary) << std::string(4096, 'x');
    log->Open(path, 0);
    log->AddLine("OutThread", 1500, 0, "DrawImage");
    log->AddLine("JobThread", -2, 1, "AddVideoFrame: add", 7);
    log->AddLine("InputThread", 3, 4, "pair", 5, -6);
    log->AddLine("", 0, 0, "");
    log->AddLine("X", 0, 0, "pi", 3.14159);
    log->AddLine("X", 0, 0, "neg", -0.000271828);
    clock.Set(0x80000005u); // past 2^31 the clock reads negative
    log->AddLine("X", 0, 0, "late");
    FullLog::Release(true);

    std::istringstream lines(ReadAll(path));
    std::vector<std::string> expected = {
        "815;OutThread;1500;0;DrawImage;;;",
        "815;JobThread;-2;1;AddVideoFrame: add;7;;",
        "815;InputThread;3;4;pair;5;-6;",
        "815;;0;0;;;;",
        "815;X;0;0;pi;31416;;",
        "815;X;0;0;neg;27183;;",
        "-2147483643;X;0;0;late;;;",
    };
    const std::regex stamp(R"(^\d{4}-\d\d-\d\d\.\d\d:\d\d:\d\d ;)");
    std::string line;
    for (const std::string& want : expected) {
        ASSERT_TRUE(std::getline(lines, line, '\n'));
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r');
        line.pop_back();
        EXPECT_TRUE(std::regex_search(line, stamp)) << line;
        EXPECT_EQ(AfterTimeStamp(line), want);
    }
    EXPECT_FALSE(std::getline(lines, line));
}

namespace {

// A locale whose time of day is "09:30:15 AM", built with localedef into a
// folder of its own and made current for the scope, as the kiosk's
// application object does with the locale of its environment.
class TwelveHourLocale {
public:
    TwelveHourLocale()
    {
        const QString source = dir.filePath("source");
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("LC_TIME\n"
                   "abday \"Sun\";\"Mon\";\"Tue\";\"Wed\";\"Thu\";\"Fri\";\"Sat\"\n"
                   "day \"Sunday\";\"Monday\";\"Tuesday\";\"Wednesday\";\"Thursday\";\"Friday\";\"Saturday\"\n"
                   "abmon \"Jan\";\"Feb\";\"Mar\";\"Apr\";\"May\";\"Jun\";\"Jul\";\"Aug\";\"Sep\";\"Oct\";\"Nov\";\"Dec\"\n"
                   "mon \"January\";\"February\";\"March\";\"April\";\"May\";\"June\";\"July\";\"August\";"
                   "\"September\";\"October\";\"November\";\"December\"\n"
                   "d_t_fmt \"%a %d %b %Y %r\"\nd_fmt \"%m/%d/%Y\"\nt_fmt \"%r\"\n"
                   "am_pm \"AM\";\"PM\"\nt_fmt_ampm \"%I:%M:%S %p\"\n"
                   "END LC_TIME\n");
        file.close();
        // Warnings about the categories left out are expected; only the
        // result counts.
        platform::ChildProcess localedef;
        platform::ChildProcess::Options options;
        options.searchPath = true;
        if (localedef.Start("localedef", {"--quiet", "-c", "-i", source.toStdString(), "-f", "ANSI_X3.4-1968",
                                          dir.filePath("twelve_hour").toStdString()},
                            options))
            localedef.Wait();
        const char* oldPath = std::getenv("LOCPATH");
        hadPath = oldPath != nullptr;
        previousPath = hadPath ? oldPath : "";
        previous = std::setlocale(LC_ALL, nullptr);
        setenv("LOCPATH", dir.path().toLocal8Bit().constData(), 1);
        active = std::setlocale(LC_ALL, "twelve_hour") != nullptr;
    }
    ~TwelveHourLocale()
    {
        std::setlocale(LC_ALL, previous.c_str());
        if (hadPath)
            setenv("LOCPATH", previousPath.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }

    bool active = false;

private:
    QTemporaryDir dir;
    std::string previous;
    bool hadPath = false;
    std::string previousPath;
};

} // namespace

TEST(FullLogTimeStampTest, KeepsItsFormUnderALocaleWithAnotherTimeOfDay)
{
    TwelveHourLocale locale;
    ASSERT_TRUE(locale.active) << "localedef from the Debian package \"locales\" is needed";
    std::tm noon{};
    noon.tm_hour = 9;
    noon.tm_min = 30;
    noon.tm_sec = 15;
    char text[80];
    ASSERT_GT(std::strftime(text, sizeof text, "%X", &noon), 0u);
    ASSERT_STREQ(text, "09:30:15 AM"); // the locale is in effect

    EXPECT_TRUE(std::regex_match(FullLog::TimeStamp(), std::regex(R"(\d{4}-\d\d-\d\d\.\d\d:\d\d:\d\d ;-?\d+)")))
        << FullLog::TimeStamp();
}

TEST_F(FullLogTest, CyrillicTextsAreStoredInWindows1251)
{
    log->Open(path, 1024);
    log->AddLine("OutThread", 1, 0, "Пропуск события", 3, 1);
    FullLog::Release(true);
    const std::string content = ReadAll(path);
    EXPECT_NE(content.find(ToCp1251("Пропуск события")), std::string::npos);
    EXPECT_NE(content.find("\xCF\xF0\xEE\xEF\xF3\xF1\xEA"), std::string::npos); // "Пропуск"
}

TEST_F(FullLogTest, NineTenthsOfTheBufferStayPendingAndTheNextByteFlushes)
{
    log->Open(path, 102400);
    const std::string chunk(92160, 'a');
    log->Write(chunk.data(), static_cast<unsigned>(chunk.size()));
    EXPECT_EQ(FileSize(path), 0);
    log->Write("b", 1);
    EXPECT_EQ(FileSize(path), 92161);
}

TEST_F(FullLogTest, BufferBoundaries)
{
    struct Case {
        const char* name;
        unsigned capacity;
        std::vector<unsigned> writes; // lengths, each of its own letter
        long sizeBeforeRelease;
    };
    const Case cases[] = {
        // completes the buffer, flushes it, and the rest starts the empty buffer
        {"line across the end of the buffer", 100, {80, 30}, 100},
        {"line exactly filling the buffer", 100, {40, 60}, 100},
        // a rest longer than the buffer goes straight to the stream
        {"rest longer than the buffer", 16, {10, 40}, 50},
    };
    for (const Case& c : cases) {
        FullLog* fresh = FullLog::GetInstance();
        fresh->Open(path, static_cast<int>(c.capacity));
        std::string all;
        char letter = 'a';
        for (unsigned length : c.writes) {
            const std::string bytes(length, letter++);
            fresh->Write(bytes.data(), length);
            all += bytes;
        }
        EXPECT_EQ(FileSize(path), c.sizeBeforeRelease) << c.name;
        FullLog::Release(true);
        EXPECT_EQ(ReadAll(path), all) << c.name;
    }
}

namespace {

// A stream that takes only `limit` bytes of its first write and fails the
// rest, then takes everything.
struct StingyStream {
    std::string received;
    long limit = 0;
    bool failedOnce = false;
};

ssize_t StingyWrite(void* cookie, const char* data, size_t size)
{
    auto* stream = static_cast<StingyStream*>(cookie);
    if (!stream->failedOnce) {
        stream->failedOnce = true;
        const size_t taken = std::min(size, static_cast<size_t>(stream->limit));
        stream->received.append(data, taken);
        return taken > 0 ? static_cast<ssize_t>(taken) : -1;
    }
    stream->received.append(data, size);
    return static_cast<ssize_t>(size);
}

} // namespace

TEST_F(FullLogTest, ShortWriteKeepsOnlyTheUnwrittenRestPending)
{
    StingyStream stingy;
    stingy.limit = 30;
    cookie_io_functions_t io{};
    io.write = StingyWrite;
    FILE* stream = fopencookie(&stingy, "w", io);
    ASSERT_NE(stream, nullptr);
    log->OpenStream(stream, 100);

    const std::string first(95, 'x'); // above nine tenths: flushes, 30 bytes go out
    log->Write(first.data(), static_cast<unsigned>(first.size()));
    EXPECT_EQ(stingy.received.size(), 30u);
    const std::string second(3, 'y');
    log->Write(second.data(), static_cast<unsigned>(second.size()));
    FullLog::Release(true);

    EXPECT_EQ(stingy.received, first + second);
}

TEST_F(FullLogTest, TheOpenedFileIsClosedOnExec)
{
    log->Open(path, 0);
    const std::string canonical = QFileInfo(QString::fromStdString(path)).canonicalFilePath().toStdString();
    int found = 0;
    for (const QFileInfo& entry : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System)) {
        if (entry.symLinkTarget().toStdString() != canonical)
            continue;
        ++found;
        const int flags = fcntl(entry.fileName().toInt(), F_GETFD);
        EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC) != 0);
    }
    EXPECT_EQ(found, 1);
}

TEST_F(FullLogTest, FailedOpenKeepsWritingToStandardOutput)
{
    const std::string fifo = dir.filePath("fifo.csv").toStdString();
    ASSERT_TRUE(MakeFifo(fifo));
    // Someone reads the second FIFO: the log must not write into it either.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const struct {
        const char* name;
        std::string path;
        bool read;
    } cases[] = {
        {"missing folder", dir.filePath("no/such/folder/full_log.csv").toStdString(), false},
        {"FIFO without a reader", dir.filePath("unread.csv").toStdString(), false},
        {"FIFO with a reader", fifo, true},
    };
    ASSERT_TRUE(MakeFifo(cases[1].path));
    for (const auto& c : cases) {
        FullLog* fresh = FullLog::GetInstance();
        int thrown = 0;
        EXPECT_TRUE(EndsWithoutItsPeer(c.path, [&] {
            try {
                fresh->Open(c.path, 102400);
            } catch (int code) {
                thrown = code;
            }
        })) << c.name;
        EXPECT_EQ(thrown, FullLog::kWriteError) << c.name;
        testing::internal::CaptureStdout();
        fresh->AddLine("X", 1, 2, "still here");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(";X;1;2;still here;;;"), std::string::npos) << c.name;
        FullLog::Release(true);
        if (c.read) {
            char byte;
            EXPECT_LE(read(reader, &byte, 1), 0) << c.name;
        }
    }
    close(reader);
}

TEST_F(FullLogTest, ReferenceCounting)
{
    // The fixture holds one reference.
    EXPECT_EQ(FullLog::RefCount(), 1u);
    FullLog* second = FullLog::GetInstance();
    EXPECT_EQ(second, log);
    EXPECT_EQ(FullLog::RefCount(), 2u);
    FullLog::Release(false);
    EXPECT_EQ(FullLog::RefCount(), 1u);

    FullLog::Release(true); // others still hold it: their releases do nothing now
    EXPECT_EQ(FullLog::RefCount(), 0u);
    FullLog::Release(false);
    EXPECT_EQ(FullLog::RefCount(), 0u);

    FullLog* fresh = FullLog::GetInstance();
    EXPECT_EQ(FullLog::RefCount(), 1u);
    testing::internal::CaptureStdout();
    fresh->AddLine("Y", 0, 0, "fresh instance writes to standard output");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("fresh instance"), std::string::npos);
}

TEST_F(FullLogTest, LinesOfManyThreadsNeverInterleave)
{
    log->Open(path, 4096);
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            FullLog* mine = FullLog::GetInstance();
            for (int i = 0; i < kLines; ++i)
                mine->AddLine("T" + std::to_string(t), t, i, std::string(static_cast<size_t>(i % 50), 'z'));
            FullLog::Release(false);
        });
    }
    for (auto& w : writers)
        w.join();
    FullLog::Release(true);

    std::istringstream lines(ReadAll(path));
    const std::regex whole(R"(^\d{4}-\d\d-\d\d\.\d\d:\d\d:\d\d ;-?\d+;T(\d);(\d+);(\d+);(z*);;;\r$)");
    std::string line;
    int count = 0;
    std::smatch m;
    while (std::getline(lines, line)) {
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        EXPECT_EQ(m[1].str(), m[2].str());
        EXPECT_EQ(m[4].length(), std::stol(m[3].str()) % 50);
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(FullLogTest, PendingLinesReachTheFileWithinAboutASecondWithoutAFlush)
{
    // Far below nine tenths of the buffer: only the timed flush writes them.
    log->Open(path, 102400);
    log->AddLine("OutThread", 1, 0, "first");
    log->AddLine("OutThread", 2, 0, "second");
    // Not a flush for every line: both wait in the buffer for now.
    EXPECT_EQ(FileSize(path), 0);

    // Once their second has passed, the flusher writes them by itself. The
    // bound of the real wait only keeps a broken flusher from hanging the test.
    clock.Advance(static_cast<uint32_t>(FullLog::kFlushInterval.count()));
    const auto start = std::chrono::steady_clock::now();
    while (FileSize(path) == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string written = ReadAll(path);
    EXPECT_NE(written.find(";first;"), std::string::npos);
    EXPECT_NE(written.find(";second;"), std::string::npos);

    // A later line starts its own wait, and gets out in the same way.
    log->AddLine("OutThread", 3, 0, "third");
    const long before = FileSize(path);
    EXPECT_EQ(ReadAll(path).find(";third;"), std::string::npos);
    clock.Advance(static_cast<uint32_t>(FullLog::kFlushInterval.count()));
    while (FileSize(path) == before && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(ReadAll(path).find(";third;"), std::string::npos);
}
