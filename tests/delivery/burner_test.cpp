#include "DeliveryFixtures.h"
#include "burner/DiscBurner.h"
#include "burner/DriveAddress.h"
#include "support/FifoInPlace.h"
#include "support/OwnXServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using burner::BurnOutcome;
using burner::DriveAddress;

namespace {

// Not a multiple of the 2048-byte sector: the disc gets the rest in zeros.
const QByteArray kImage = PatternBytes(10000);

QString Burner()
{
    return qEnvironmentVariable("MIRVELANTO_BINARY_DIR") + "/isoburn";
}

std::string Stdio(const QString& path)
{
    return "stdio:" + QDir::current().absoluteFilePath(path).toStdString();
}

class BurnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.IsValid());
        ASSERT_TRUE(WriteBytes("Mirvelanto.iso", kImage));
    }
    WorkingFolder folder;
};

} // namespace

TEST(DriveAddressTest, TheDriveTextNamesAKindOfWriter)
{
    const struct {
        std::string text;
        DriveAddress::Kind kind;
    } cases[] = {
        {"d", DriveAddress::kFirstWriter},      {"E", DriveAddress::kFirstWriter},
        {"/dev/sr1", DriveAddress::kDevice},    {"stdio:/tmp/disc", DriveAddress::kStdio},
        {"stdio:", DriveAddress::kStdio},       {"", DriveAddress::kInvalid},
        {"-d", DriveAddress::kInvalid},         {"d:", DriveAddress::kInvalid},
        {"dd", DriveAddress::kInvalid},         {"disc.bin", DriveAddress::kInvalid},
        {"/dev/sr1\n", DriveAddress::kInvalid}, {"stdio:/tmp/a\tb", DriveAddress::kInvalid},
        {"ж", DriveAddress::kInvalid},
    };
    for (const auto& c : cases) {
        const DriveAddress drive = burner::ParseDriveAddress(c.text);
        EXPECT_EQ(drive.kind, c.kind) << c.text;
        if (c.kind == DriveAddress::kDevice || c.kind == DriveAddress::kStdio) {
            EXPECT_EQ(drive.address, c.text);
        }
    }
}

TEST_F(BurnerTest, TheImageIsWrittenOntoAFileDiscInWholeSectors)
{
    burner::DiscBurner burner;
    std::vector<int> progress;
    EXPECT_EQ(burner.Burn(Stdio("disc.bin"), "Mirvelanto.iso", [&](int percent) { progress.push_back(percent); }),
              BurnOutcome::kWritten)
        << burner.Detail();
    EXPECT_EQ(ReadBytes("disc.bin"), kImage + QByteArray(10240 - 10000, '\0'));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(BurnerTest, EachFailureHasItsOutcome)
{
    ASSERT_TRUE(QDir().mkpath("folder.iso"));
    const struct {
        std::string drive;
        const char* image;
        BurnOutcome outcome;
    } cases[] = {
        {"stdio:", "Mirvelanto.iso", BurnOutcome::kNoDisc},
        {Stdio("missing/disc.bin"), "Mirvelanto.iso", BurnOutcome::kNoWriter},
        {"/dev/mirvelanto-no-such-writer", "Mirvelanto.iso", BurnOutcome::kNoWriter},
        {Stdio("disc.bin"), "missing.iso", BurnOutcome::kImageMissing},
        {Stdio("disc.bin"), "folder.iso", BurnOutcome::kImageUnreadable},
        // The image is looked at before any drive is touched, so a real
        // writer of the machine running this is never used.
        {"d", "missing.iso", BurnOutcome::kImageMissing},
        {"", "Mirvelanto.iso", BurnOutcome::kBadDrive},
        {"-d", "Mirvelanto.iso", BurnOutcome::kBadDrive},
        {"disc.bin", "Mirvelanto.iso", BurnOutcome::kBadDrive},
    };
    for (const auto& c : cases) {
        burner::DiscBurner burner;
        EXPECT_EQ(burner.Burn(c.drive, c.image, nullptr), c.outcome) << c.drive << " " << c.image;
    }
    EXPECT_FALSE(Exists("disc.bin"));
}

TEST_F(BurnerTest, ADriveTextTooLongForLibburnNamesNoWriter)
{
    // libburn would cut the address short and take a drive without a disc.
    burner::DiscBurner burner;
    EXPECT_EQ(burner.Burn(Stdio(QString(1024, 'a')), "Mirvelanto.iso", nullptr), BurnOutcome::kNoWriter);
}

// The program itself, as the kiosk starts it, without a display.
TEST_F(BurnerTest, TheProgramWritesTheDiscAndTellsHowItEnded)
{
    struct Run {
        QStringList arguments;
        int exitCode;
        QByteArray message;
        std::unique_ptr<QProcess> process;
        // Started while the files this process makes cannot grow past half
        // the large image: the child inherits the limit.
        bool onAFullDisk = false;
    };
    const QString image = QDir::current().absoluteFilePath("Mirvelanto.iso");
    // Large enough that the write fails in the middle of the data.
    ASSERT_TRUE(WriteBytes("large.iso", PatternBytes(100000)));
    const QByteArray journal = "DATE;TIME;ACTION;COMMENT;\r\n";
    ASSERT_TRUE(WriteBytes("statistic.csv", journal));
    std::vector<Run> runs;
    runs.push_back({{"/Q", QString::fromStdString(Stdio("disc.bin")), image}, 0, "Диск записан", nullptr});
    runs.push_back({{"/Q", "stdio:", image}, 6, "В дисководе нет диска", nullptr});
    // A file that holds data is a written disc, not one to write over.
    runs.push_back({{"/Q", QString::fromStdString(Stdio("statistic.csv")), image}, 7, "Диск не чистый", nullptr});
    // Writes that fail: a file that cannot be made (as on a read-only
    // filesystem), and one that cannot grow (as on a full one).
    runs.push_back({{"/Q", "stdio:/proc/mirvelanto-disc.iso", image}, 9, "При записи диска произошла ошибка", nullptr});
    runs.push_back({{"/Q", QString::fromStdString(Stdio("full.bin")), QDir::current().absoluteFilePath("large.iso")},
                    9, "При записи диска произошла ошибка", nullptr, true});
    // A character device keeps nothing of a disc: no writer, as a missing one.
    for (const char* device : {"stdio:/dev/null", "stdio:/dev/zero", "stdio:/dev/full"})
        runs.push_back({{"/Q", device, image}, 5, "Не найден дисковод для записи дисков", nullptr});
    runs.push_back({{"/Q", "-x", image}, 2, "Дисковод для записи указан неверно", nullptr});
    runs.push_back({{"/Q", QString::fromStdString(Stdio("disc2.bin")), "missing.iso"}, 3, "Образ диска не найден",
                    nullptr});
    // Neither waits in open for the FIFO's other end, which never comes.
    ASSERT_TRUE(MakeFifo("image.fifo") && MakeFifo("disc.fifo"));
    runs.push_back({{"/Q", QString::fromStdString(Stdio("disc3.bin")), QDir::current().absoluteFilePath("image.fifo")},
                    4, "Образ диска не читается", nullptr});
    runs.push_back({{"/Q", QString::fromStdString(Stdio("disc.fifo")), image}, 5,
                    "Не найден дисковод для записи дисков", nullptr});
    SocketInPlace socket(QDir::current().absoluteFilePath("disc.socket").toStdString());
    ASSERT_TRUE(socket.IsValid());
    runs.push_back({{"/Q", QString::fromStdString(Stdio("disc.socket")), image}, 5,
                    "Не найден дисковод для записи дисков", nullptr});
    runs.push_back({{"/Q", "d"}, 1, "Неверный вызов", nullptr});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Not "offscreen": that platform never frees its screen, which fails the
    // program under LeakSanitizer.
    environment.insert("QT_QPA_PLATFORM", "minimal");
    // Each closes itself a few seconds after its end: they run together.
    for (Run& run : runs) {
        run.process = std::make_unique<QProcess>();
        run.process->setProcessEnvironment(environment);
        if (run.onAFullDisk) {
            FileSizeLimit limit(50000);
            run.process->start(Burner(), run.arguments);
        } else {
            run.process->start(Burner(), run.arguments);
        }
    }
    for (Run& run : runs) {
        SCOPED_TRACE(run.arguments.join(' ').toStdString());
        ASSERT_TRUE(run.process->waitForFinished(60000));
        EXPECT_EQ(run.process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process->exitCode(), run.exitCode);
        const QByteArray said = run.process->readAllStandardOutput() + run.process->readAllStandardError();
        EXPECT_TRUE(said.contains(run.message)) << said.toStdString();
    }
    EXPECT_EQ(ReadBytes("disc.bin"), kImage + QByteArray(10240 - 10000, '\0'));
    EXPECT_FALSE(Exists("disc2.bin"));
    EXPECT_FALSE(Exists("disc3.bin"));
    EXPECT_LE(ReadBytes("full.bin").size(), 50000);
    EXPECT_EQ(ReadBytes("statistic.csv"), journal);
}

// Two burners started at one moment onto one blank disc, as a double start
// or two kiosks sharing a writer do: one writes its image, the other finds
// the disc taken and leaves it as the first one wrote it. A few pairs at
// once, each on a disc of its own, so that a pair that happens to start
// apart does not hide the race.
TEST_F(BurnerTest, OfTwoBurnersOnOneDiscOnlyOneWrites)
{
    const QByteArray other = PatternBytes(30000).right(20480);
    ASSERT_TRUE(WriteBytes("other.iso", other));
    const QStringList images = {QDir::current().absoluteFilePath("Mirvelanto.iso"),
                                QDir::current().absoluteFilePath("other.iso")};
    const QByteArray written[] = {kImage + QByteArray(10240 - 10000, '\0'), other};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "minimal");
    constexpr int kPairs = 4;
    std::vector<std::unique_ptr<QProcess>> burners;
    for (int pair = 0; pair < kPairs; ++pair) {
        const QString disc = QString::fromStdString(Stdio(QString("disc%1.bin").arg(pair)));
        for (const QString& image : images) {
            burners.push_back(std::make_unique<QProcess>());
            burners.back()->setProcessEnvironment(environment);
            burners.back()->start(Burner(), {"/Q", disc, image});
        }
    }
    for (int pair = 0; pair < kPairs; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        int exitCodes[2];
        for (int which = 0; which < 2; ++which) {
            QProcess& burner = *burners[2 * pair + which];
            ASSERT_TRUE(burner.waitForFinished(60000));
            ASSERT_EQ(burner.exitStatus(), QProcess::NormalExit);
            exitCodes[which] = burner.exitCode();
        }
        const int winner = exitCodes[0] == 0 ? 0 : 1;
        EXPECT_EQ(exitCodes[winner], 0);
        EXPECT_EQ(exitCodes[1 - winner], 7) << "disc not blank";
        EXPECT_EQ(ReadBytes(QString("disc%1.bin").arg(pair)), written[winner]);
    }
}

// The burner's X server ends in the middle of a write, as at a switch-off
// or a crash of the server: the write goes on to the end of the image, and
// the burner ends with the outcome's own code.
TEST_F(BurnerTest, ADisplayLostInTheMiddleOfTheWriteLeavesTheDiscWhole)
{
    // Large enough that the write is still under way when the display goes.
    constexpr qint64 kMiB = 1 << 20;
    constexpr qint64 kImageMiB = 256;
    {
        QFile large("large.iso");
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        const QByteArray block = PatternBytes(kMiB);
        for (qint64 i = 0; i < kImageMiB; ++i) {
            // Each block its own, so that a block written twice or left out shows.
            QByteArray numbered = block;
            numbered.replace(0, sizeof i, reinterpret_cast<const char*>(&i), sizeof i);
            ASSERT_EQ(large.write(numbered), kMiB);
        }
    }
    OwnXServer display;
    QString why;
    ASSERT_TRUE(display.Start(why)) << why.toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", display.Name());
    QProcess burner;
    burner.setProcessEnvironment(environment);
    burner.start(Burner(), {"/Q", QString::fromStdString(Stdio("disc.bin")), QDir::current().absoluteFilePath("large.iso")});
    ASSERT_TRUE(burner.waitForStarted());

    QElapsedTimer waited;
    waited.start();
    while (QFileInfo("disc.bin").size() == 0 && burner.state() == QProcess::Running && waited.elapsed() < 60000)
        QThread::msleep(5);
    const qint64 writtenBefore = QFileInfo("disc.bin").size();
    ASSERT_TRUE(display.End(why)) << why.toStdString();
    ASSERT_GT(writtenBefore, 0) << "the write never began";
    ASSERT_LT(writtenBefore, kImageMiB * kMiB) << "the write had ended before the display went: a larger image is needed";

    ASSERT_TRUE(burner.waitForFinished(120000));
    const QByteArray said = burner.readAllStandardOutput() + burner.readAllStandardError();
    EXPECT_EQ(burner.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(burner.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("Диск записан")) << said.toStdString();
    QFile image("large.iso");
    QFile disc("disc.bin");
    ASSERT_TRUE(image.open(QIODevice::ReadOnly) && disc.open(QIODevice::ReadOnly));
    ASSERT_EQ(disc.size(), image.size());
    for (qint64 i = 0; i < kImageMiB; ++i)
        ASSERT_EQ(disc.read(kMiB), image.read(kMiB)) << "block " << i;
}

// The burner's output and errors go to a pipe whose reader has gone, as
// when the kiosk was started from a terminal whose copier has ended: the
// burn goes on to its end, and only its last words go nowhere.
TEST_F(BurnerTest, OutputNobodyReadsEndsNoBurn)
{
    const std::string program = Burner().toStdString();
    const std::string disc = Stdio("disc.bin");
    const std::string image = QDir::current().absoluteFilePath("Mirvelanto.iso").toStdString();
    std::vector<std::string> variables = {"QT_QPA_PLATFORM=minimal"};
    for (char** variable = environ; *variable; ++variable) {
        if (std::string(*variable).rfind("QT_QPA_PLATFORM=", 0) != 0)
            variables.emplace_back(*variable);
    }
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    const char* const arguments[] = {program.c_str(), "/Q", disc.c_str(), image.c_str(), nullptr};

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t burner = fork();
    ASSERT_GE(burner, 0);
    if (burner == 0) {
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        close(ends[0]);
        close(ends[1]);
        // As the kiosk starts it, whatever this test program ignores.
        signal(SIGPIPE, SIG_DFL);
        execve(arguments[0], const_cast<char* const*>(arguments), environment.data());
        _exit(127);
    }
    close(ends[0]);
    close(ends[1]);

    int status = 0;
    QElapsedTimer waited;
    waited.start();
    while (waitpid(burner, &status, WNOHANG) == 0) {
        if (waited.elapsed() > 60000) {
            kill(burner, SIGKILL);
            waitpid(burner, &status, 0);
            FAIL() << "the burner did not end";
        }
        QThread::msleep(20);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_EQ(ReadBytes("disc.bin"), kImage + QByteArray(10240 - 10000, '\0'));
}
