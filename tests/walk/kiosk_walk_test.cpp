// Two visitors walk the real window: choice, placement, recording, preview,
// delivery and home, with the camera stand-in, the real join, the sound
// player on a null sink, and the kiosk's own burner writing onto files that
// stand in for discs. Where taps made while the window is busy matter, they
// come through the X server, as a visitor's do.
#include "support/KeepDriverLoaded.h"
#include "support/KioskDriver.h"

#include "core/FullLog.h"
#include "delivery/SaveDestinationDialog.h"
#include "support/AnsweringDialog.h"
#include "support/MountedDrive.h"
#include "delivery/StatisticLog.h"
#include "join/WorkingFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTextCodec>
#include <QTimer>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct StreamInfo {
    std::string type;
    double seconds = 0.0;
};

// Codec type and duration of every stream, in file order.
std::vector<StreamInfo> ProbeStreams(const std::string& path)
{
    std::vector<StreamInfo> streams;
    const std::string report = path + ".streams.txt";
    if (!media::Run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,duration", "-of",
                                "default=nw=1", "-o", "file:" + report, "file:" + path}))
        return streams;
    std::ifstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("codec_type=", 0) == 0)
            streams.push_back({line.substr(11), 0.0});
        else if (line.rfind("duration=", 0) == 0 && !streams.empty() && line != "duration=N/A")
            streams.back().seconds = std::stod(line.substr(9));
    }
    std::remove(report.c_str());
    return streams;
}

double Duration(const std::vector<StreamInfo>& streams, const std::string& type)
{
    for (const StreamInfo& s : streams) {
        if (s.type == type)
            return s.seconds;
    }
    return -1.0;
}

// The sound's real length, decoded: the container does not tell it.
double SoundSeconds(const std::string& path)
{
    const std::string raw = path + ".sound.raw";
    const int rate = 8000;
    if (!media::Run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", "file:" + path, "-map", "0:a:0", "-f", "s16le",
                               "-ac", "1", "-ar", std::to_string(rate), "file:" + raw}))
        return -1.0;
    const double seconds = static_cast<double>(QFileInfo(QString::fromStdString(raw)).size()) / 2.0 / rate;
    std::remove(raw.c_str());
    return seconds;
}

// The journal's clock is the real one; the time of the last record is kept
// so that the test knows the line's bytes.
class RememberingClock {
public:
    RememberingClock()
    {
        StatisticLog::InstallClock([this] {
            last = QDateTime::currentDateTime();
            return last;
        });
    }
    ~RememberingClock() { StatisticLog::InstallClock({}); }

    // The journal line of a record of action made now, as the file keeps it.
    QByteArray Line(const QString& action, const QString& comment) const
    {
        const QString text = last.toString(QStringLiteral("dd.MM.yyyy;hh:mm:ss;")) + action + ';' + comment + ";\r\n";
        return QTextCodec::codecForName("Windows-1251")->fromUnicode(text);
    }

private:
    QDateTime last;
};

// An environment variable set for the life of the object: for the
// programs started meanwhile.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : name(name), wasSet(qEnvironmentVariableIsSet(name)), saved(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (wasSet)
            qputenv(name, saved);
        else
            qunsetenv(name);
    }

private:
    const char* name;
    bool wasSet;
    QByteArray saved;
};

// Our children that run program (a path ending in it) with exactly these
// arguments.
std::vector<pid_t> ChildrenRunning(const QString& program, const QStringList& arguments)
{
    std::vector<pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        if (!isNumber)
            continue;
        // Read without exceptions: any process of the machine may end while
        // its files are read.
        const std::string stat = ReadBytes("/proc/" + entry + "/stat").toStdString();
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const size_t nameEnd = stat.rfind(')');
        char state = 0;
        int parent = 0;
        if (nameEnd == std::string::npos
            || std::sscanf(stat.c_str() + nameEnd + 1, " %c %d", &state, &parent) != 2 || parent != getpid())
            continue;
        const QByteArray command = ReadBytes("/proc/" + entry + "/cmdline");
        // With its size: the arguments are separated by NULs.
        QStringList argv = QString::fromUtf8(command.constData(), command.size()).split(QChar('\0'));
        if (!argv.isEmpty() && argv.last().isEmpty())
            argv.removeLast();
        if (!argv.isEmpty() && argv.first().endsWith("/" + program) && argv.mid(1) == arguments)
            children.push_back(pid);
    }
    return children;
}

// The image as a disc keeps it: in whole 2048-byte sectors.
QByteArray InSectors(QByteArray image)
{
    const int sector = 2048;
    if (image.size() % sector != 0)
        image.append(QByteArray(sector - image.size() % sector, '\0'));
    return image;
}

int VisibleMirrors(QWidget* window)
{
    int count = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible() && top->windowFlags().testFlag(Qt::WindowTransparentForInput))
            ++count;
    }
    return count;
}

} // namespace

class KioskWalkTest : public QObject {
    Q_OBJECT

private:
    kiosk::KioskWalk::Options Options()
    {
        kiosk::KioskWalk::Options options;
        options.toolDir = QStringLiteral(MIRVELANTO_VD_DIR);
        options.clips = 2;
        options.threadCount = 2;
        return options;
    }

    // The copy on the flash drive is the finished video, byte for byte.
    void CheckCopy(kiosk::KioskWalk& walk, const QString& copy)
    {
        const QByteArray video = ReadBytes(walk.File("Mirvelanto.avi"));
        QVERIFY(!video.isEmpty());
        QVERIFY2(ReadBytes(copy) == video, qPrintable(copy));
    }

    // The burner, started detached, writes the image onto the file standing
    // in for the disc, says so by its exit code and ends by itself; the disc
    // holds the visitor's video.
    void CheckDisc(kiosk::KioskWalk& walk, const QString& disc)
    {
        const QString image = walk.File("Mirvelanto.iso");
        const std::vector<pid_t> burners = ChildrenRunning("isoburn", {"/Q", "stdio:" + disc, image});
        QVERIFY2(!burners.empty(), "no burner runs on the image");
        QCOMPARE(int(burners.size()), 1);
        const pid_t burner = burners.front();
        const QByteArray expected = InSectors(ReadBytes(image));
        QVERIFY(expected.size() > 65536);
        // A generous bound: the burner is a program of its own, started
        // under the same sanitizer as this test.
        const bool written = kiosk::WaitFor(
            [&] { return QFileInfo(disc).size() == expected.size() && ReadBytes(disc) == expected; }, 300000);
        QVERIFY2(written, qPrintable(QString("the disc %1 holds %2 bytes of %3").arg(disc)
                                         .arg(QFileInfo(disc).size()).arg(expected.size())));
        const QString back = disc + ".avi";
        QVERIFY(media::Run("osirrox", {"-indev", disc.toStdString(), "-extract", "/Mirvelanto.avi", back.toStdString()}));
        QVERIFY(ReadBytes(back) == ReadBytes(walk.File("Mirvelanto.avi")));
        QFile::remove(back);

        // Its exit code tells a written disc; under a sanitizer, also that
        // the sanitizer found nothing in it.
        int status = -1;
        QVERIFY2(kiosk::WaitFor([&] { return waitpid(burner, &status, WNOHANG) == burner; }, 120000),
                 "the burner did not end by itself");
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
                 qPrintable(QString("the burner ended with status %1").arg(status)));
    }

    // One disc: a tap, or a double tap with the taps gapMs apart, journals
    // one disc and has one burner write it; then the disc's file is put
    // aside, so that the next disc is a blank one again.
    void BurnOneDisc(kiosk::KioskWalk& walk, bool caption, int gapMs, const QString& disc,
                     const RememberingClock& clock, QByteArray& journal)
    {
        {
            // The burner is a widget window that needs no GL. Without
            // the toolkit's GL integration it loads no GL driver, whose
            // unloading at its exit would stop ThreadSanitizer there
            // (this process keeps its driver loaded instead). Only the
            // burner reads it: the kiosk's GL integration is set up.
            const ScopedVariable noGl("QT_XCB_GL_INTEGRATION", "none");
            QVERIFY2(walk.BurnDisc(caption, gapMs > 0, gapMs), walk.Error().c_str());
        }
        journal += clock.Line("BURN_CD", "Запись CD");
        QCOMPARE(ReadBytes(walk.File("statistic.csv")), journal);
        CheckDisc(walk, disc);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QFile::rename(disc, disc + "." + QString::number(gapMs)));
    }

    // What a visitor finds after a recording of about recordedMs.
    void CheckFinishedVideo(kiosk::KioskWalk& walk)
    {
        QVERIFY(QFile::exists(walk.File("capture.avi")));
        QVERIFY(QFile::exists(walk.File("Mirvelanto.avi")));
        QVERIFY(!QFile::exists(walk.File("tmp.vcf")));
        QVERIFY(!QFile::exists(walk.File("Mirvelanto.avi.part")));

        const auto recording = ProbeStreams(walk.File("capture.avi").toStdString());
        const auto finished = ProbeStreams(walk.File("Mirvelanto.avi").toStdString());
        const double recorded = Duration(recording, "video");
        const double picture = Duration(finished, "video");
        const double sound = SoundSeconds(walk.File("Mirvelanto.avi").toStdString());
        QCOMPARE(Duration(finished, "audio") != -1.0, true);
        const double onPage = walk.RecordedMs() / 1000.0;
        // The recording keeps real time: at least as long as the visitor
        // stayed (it starts before page 3 shows and ends after the click).
        QVERIFY2(recorded > 0 && recorded + 0.2 >= onPage,
                 qPrintable(QString("recorded %1 s while %2 s on page 3").arg(recorded).arg(onPage)));
        QVERIFY2(std::abs(picture - recorded) < 0.1, qPrintable(QString("picture %1 s").arg(picture)));
        QVERIFY2(sound > 0 && std::abs(sound - picture) < 0.1, qPrintable(QString("sound %1 s").arg(sound)));
    }

    // The preview starts with the video's first frame, as a decoder gives
    // it, and only once the capture threads are stopped: their stop holds
    // the window's thread for seconds, which a preview already started would
    // spend with its sound playing and its picture undrawn. (How close
    // picture and sound start is measured by bench/visitor/preview_start.)
    void CheckPreviewStart(kiosk::KioskWalk& walk)
    {
        QVERIFY2(walk.Window().stopPausesWhilePreviewing == 0,
                 "the capture threads were stopped while the preview played");
        const auto& drawn = walk.Window().previewFrames;
        QVERIFY(!drawn.empty());
        cv::VideoCapture video(walk.File("Mirvelanto.avi").toStdString(), cv::CAP_FFMPEG);
        cv::Mat first, rgb;
        QVERIFY(video.read(first));
        cv::cvtColor(first, rgb, cv::COLOR_BGR2RGB);
        QVERIFY2(drawn.front().image.size() == rgb.size() && cv::norm(drawn.front().image, rgb, cv::NORM_INF) == 0,
                 "the first frame drawn is not the video's first");
    }

    // The mirror fills a monitor apart from the kiosk's, and there is none
    // where every other monitor lies over the kiosk's.
    void CheckMirror(kiosk::KioskWalk& walk)
    {
        QScreen* own = walk.Window().windowHandle()->screen();
        auto apart = [own](const QScreen* screen) {
            return screen != own && !screen->geometry().intersects(own->geometry());
        };
        bool anyApart = false;
        for (const QScreen* screen : QGuiApplication::screens())
            anyApart = anyApart || apart(screen);
        QWidget* mirror = walk.Window().Mirror();
        if (!anyApart) {
            QVERIFY(!mirror);
            QCOMPARE(VisibleMirrors(&walk.Window()), 0);
            return;
        }
        QVERIFY(mirror);
        QCOMPARE(VisibleMirrors(&walk.Window()), 1);
        QVERIFY(apart(mirror->windowHandle()->screen()));
        QVERIFY(!mirror->geometry().intersects(walk.Window().geometry()));
    }

private slots:
    void initTestCase()
    {
        KeepGraphicsDriverLoaded();
        // The kiosk starts its burner detached: the burner is then not the
        // kiosk's child. This process adopts it, as a subreaper adopts the
        // orphans of its descendants, to learn how it ended.
        QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    void twoVisitorsWalkTheKiosk()
    {
        // The flash drive and the discs lie outside the kiosk's folder.
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        QVERIFY(QDir(outside.path()).mkpath("flash"));
        // Run as root, the kiosk takes the save dialog's answer only on a
        // flash drive: the second visitor's copy goes to a stand-in one.
        QString dialogFlash = outside.filePath("flash");
        std::unique_ptr<MountedDrive> drive;
        if (geteuid() == 0) {
            drive = std::make_unique<MountedDrive>("/mnt/mirvelanto-walk-" + QString::number(getpid()));
            QVERIFY2(drive->IsMounted(),
                     ("run as root, the walk needs a tmpfs mounted as a flash drive: " + drive->Error()).c_str());
            dialogFlash = drive->Path();
        }
        const QString copies[] = {outside.filePath("flash/Первый.avi"), dialogFlash + "/Второй.avi"};
        const QString discs[] = {outside.filePath("disc-1.bin"), outside.filePath("disc-2.bin")};
        // The kiosk's own burner, as the build made it.
        const ScopedVariable burnerFirst("PATH", QByteArray(MIRVELANTO_BURNER_DIR) + ":" + qgetenv("PATH"));
        RememberingClock clock;

        kiosk::KioskWalk::Options options = Options();
        options.savePath = copies[0];
        options.recorder = "stdio:" + discs[0];
        kiosk::KioskWalk walk(options);
        QVERIFY2(walk.Open(), walk.Error().c_str());
        auto& window = walk.Window();
        // A web camera takes a while to open, the stand-in's file hardly
        // any: page 1's step lasts as long as at the kiosk, or is as quick
        // as a fast machine makes it with the stand-in.
        int cameraOpenMs = 400;
        window.SetCameraOpener([&cameraOpenMs](const QString& name) {
            if (name.isEmpty())
                QThread::msleep(static_cast<unsigned long>(cameraOpenMs));
            return OpenCameraSource(name);
        });
        QVERIFY(!window.Mirror());
        QVERIFY(!window.MirrorTimerActive());
        QByteArray journal = "DATE;TIME;ACTION;COMMENT;\r\n";
        QCOMPARE(ReadBytes(walk.File("statistic.csv")), journal);
        int successBoxes = 0;

        for (int visitor = 0; visitor < 2; ++visitor) {
            // The first visitor double-taps "Далее", page 2's "Далее" lying
            // under the same spot: the second tap must not start the
            // recording, whether it comes while the window starts the
            // threads (a slow camera) or after a quick step has ended; back
            // on page 1 after each. The second visitor taps once.
            struct DoubleTap {
                int gapMs;
                int cameraOpenMs;
            };
            const std::vector<DoubleTap> doubleTaps =
                visitor == 0 ? std::vector<DoubleTap>{{150, 400}, {100, 0}, {250, 0}, {350, 0}}
                             : std::vector<DoubleTap>{{0, 400}};
            for (size_t tap = 0; tap < doubleTaps.size(); ++tap) {
                cameraOpenMs = doubleTaps[tap].cameraOpenMs;
                const int gap = doubleTaps[tap].gapMs;
                QVERIFY2(walk.ChooseClip(visitor), walk.Error().c_str());
                if (!walk.LeaveChoice(gap > 0, gap))
                    QFAIL(qPrintable(QString("%1 (taps %2 ms apart, the camera opening in %3 ms)")
                                         .arg(QString::fromStdString(walk.Error())).arg(gap).arg(cameraOpenMs)));
                QVERIFY(!window.Jobs()[0]->isActive());
                if (tap + 1 < doubleTaps.size())
                    QVERIFY2(walk.BackToChoice(), walk.Error().c_str());
            }
            CheckMirror(walk);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(!window.MirrorTimerActive());
            QVERIFY2(walk.DragHead(visitor == 0, QPoint(40, -30)), walk.Error().c_str());
            QVERIFY2(walk.SetSensitivity(40 + visitor), walk.Error().c_str());

            QVERIFY2(walk.Record(visitor == 0 ? 3000 : 2000), walk.Error().c_str());
            QVERIFY(!window.MirrorTimerActive());
            if (window.MirrorView()) {
                QVERIFY(window.MirrorView()->GetData());
            }

            // The kiosk's own pauses while the capture threads stop. The
            // second visitor taps, during the join, where page 4's slider
            // and "Далее" appear: nothing seeks, the page stays.
            const size_t pausesBefore = window.pauses.size();
            window.realPauses = true;
            QVERIFY2(walk.FinishRecording(visitor == 1), walk.Error().c_str());
            window.realPauses = false;
            QVERIFY2(std::count(window.pauses.begin() + long(pausesBefore), window.pauses.end(),
                                MainWindow::kSeekPauseMs) == 0,
                     "a tap made during the join seeked the preview");
            CheckPreviewStart(walk);
            if (QTest::currentTestFailed())
                return;
            CheckMirror(walk);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(window.MirrorTimerActive());
            QCOMPARE(window.Output(), nullptr);
            if (window.MirrorView()) {
                // Every preview frame goes to the mirror as well.
                QVERIFY(memcmp(window.MirrorView()->GetData(), window.Form()->img_4->GetData(),
                               size_t(window.Form()->img_4->GetWidth()) * window.Form()->img_4->GetHeight() * 3)
                        == 0);
            }
            CheckFinishedVideo(walk);
            if (QTest::currentTestFailed())
                return;
            // To the last second (the preview has just started from its
            // first).
            QVERIFY2(walk.SeekPreview(0.99), walk.Error().c_str());

            QVERIFY2(walk.LeavePreview(), walk.Error().c_str());
            QVERIFY(window.MirrorTimerActive());

            // The first visitor takes the video where the settings say; the
            // second picks the place in the save dialog, and uses the captions.
            {
                AnsweringDialog dialog(copies[1]);
                QVERIFY2(walk.SaveToFlash(visitor == 1), walk.Error().c_str());
                QCOMPARE(dialog.asked, visitor);
            }
            ++successBoxes;
            CheckCopy(walk, copies[visitor]);
            if (QTest::currentTestFailed())
                return;
            journal += clock.Line("SAVE_FLASH", "Сохранение на флеш");
            QCOMPARE(ReadBytes(walk.File("statistic.csv")), journal);

            // The first visitor taps the disc picture, the second its
            // caption (double taps: doubleTapsOnTheDiscBurnOneDiscEach).
            BurnOneDisc(walk, visitor == 1, 0, discs[visitor], clock, journal);
            if (QTest::currentTestFailed())
                return;

            QVERIFY2(walk.GoHome(), walk.Error().c_str());
            QVERIFY(window.MirrorTimerActive());
            if (visitor == 0)
                QVERIFY2(walk.ChangeDeliverySettings(QString(), "stdio:" + discs[1]), walk.Error().c_str());
        }
        CheckMirror(walk);

        QVERIFY(window.TraceLog());
        window.TraceLog()->Flush();
        QFile log(walk.File("full_log.csv"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray trace = log.readAll();
        for (const char* tag : {";InputThread;", ";JobThread;", ";OutThread;", ";MakeVideo;", ";BurnDlg;"})
            QVERIFY2(trace.contains(tag), tag);

        // Only the copies' success boxes.
        const auto shown = walk.Boxes().Shown();
        QCOMPARE(int(shown.size()), successBoxes);
        for (const auto& box : shown)
            QVERIFY2(!box.critical, qPrintable("a failure box was shown: " + box.title + ": " + box.text));
    }

    // A visitor double-taps the disc picture, the taps 100 to 400 ms apart:
    // a short video's disc step is over before the second tap, which comes
    // while the burner of the first runs and must start nothing. Each double
    // tap after that burner's end burns again.
    void doubleTapsOnTheDiscBurnOneDiscEach()
    {
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString disc = outside.filePath("disc.bin");
        const ScopedVariable burnerFirst("PATH", QByteArray(MIRVELANTO_BURNER_DIR) + ":" + qgetenv("PATH"));
        RememberingClock clock;

        kiosk::KioskWalk::Options options = Options();
        options.recorder = "stdio:" + disc;
        kiosk::KioskWalk walk(options);
        QVERIFY2(walk.Open(), walk.Error().c_str());
        QByteArray journal = "DATE;TIME;ACTION;COMMENT;\r\n";
        QVERIFY2(walk.ChooseClip(0), walk.Error().c_str());
        QVERIFY2(walk.LeaveChoice(), walk.Error().c_str());
        QVERIFY2(walk.Record(2000), walk.Error().c_str());
        QVERIFY2(walk.FinishRecording(), walk.Error().c_str());
        QVERIFY2(walk.LeavePreview(), walk.Error().c_str());

        for (const int gap : {100, 250, 400}) {
            BurnOneDisc(walk, false, gap, disc, clock, journal);
            if (QTest::currentTestFailed()) {
                qWarning("the disc tapped with taps %d ms apart", gap);
                return;
            }
        }
        for (const auto& box : walk.Boxes().Shown())
            QFAIL(qPrintable("a box was shown: " + box.title + ": " + box.text));
    }
};

QTEST_MAIN(KioskWalkTest)
#include "kiosk_walk_test.moc"
