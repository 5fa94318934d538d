// The real kiosk ended in the middle of a visitor's walk, as a kiosk PC that
// is switched off or loses its power ends it: driven with real X input on an
// X server of its own, then terminated or killed, or that server taken away.
#include "support/KioskDriver.h"
#include "support/RealKiosk.h"

#include "join/WorkingFolder.h"
#include "support/OwnXServer.h"
#include "support/SignalChild.h"
#include "platform/Clock.h"

#include <QProcess>
#include <QTest>

#include <csignal>

using realkiosk::Tap;
using realkiosk::WaitUntil;

namespace {

// Milliseconds of the clock that stamps the trace log's lines.
uint32_t Now()
{
    return platform::NowMs();
}

// How a row ends the kiosk: a signal's number, or this for the display's loss.
constexpr int kDisplayLost = -1;

// One run of the kiosk: its working folder, its own display, the program,
// and a folder standing for the flash drive.
struct KioskRun {
    QTemporaryDir folder;
    QTemporaryDir drive;
    // The kiosk's own X server, one screen of the size the taps were worked
    // out for, so that the test can take it away from the kiosk.
    OwnXServer display;
    QProcess kiosk;

    QString Path() const { return folder.path(); }
    QString File(const QString& name) const { return folder.filePath(name); }
    // Ends the kiosk as a row says: a signal, or its display taken away.
    bool End(int how, QString& why)
    {
        if (how == kDisplayLost)
            return display.End(why, SIGTERM);
        return SignalRunningChild(kiosk, how, why, File("stdout.txt"));
    }
};

// Processes still running (zombies do not count) whose current folder is
// the kiosk's: the kiosk, the video tool and whatever that started.
QStringList LiveProcessesIn(const QString& folder)
{
    const QString canonical = QDir(folder).canonicalPath();
    QStringList live;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        pid.toLongLong(&number);
        if (!number || QFile::symLinkTarget("/proc/" + pid + "/cwd") != canonical)
            continue;
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const int end = text.lastIndexOf(')');
        const char state = end >= 0 && end + 2 < text.size() ? text[end + 2] : 'X';
        if (state != 'Z' && state != 'X')
            live << pid + " " + text.mid(text.indexOf('(') , end - text.indexOf('(') + 1);
    }
    return live;
}

// The disc image and whatever was begun under its name.
QStringList ImageFiles(const QString& folder)
{
    return QDir(folder).entryList({"Mirvelanto.iso*"}, QDir::Files | QDir::Hidden);
}

// The trace log's lines, and the clock of the newest one measured from
// reference (negative: before it).
struct TraceLog {
    QList<QByteArray> lines;
    bool endsWithLineEnd = false;
    int32_t newestSince(uint32_t reference) const
    {
        int32_t newest = INT32_MIN;
        for (const QByteArray& line : lines) {
            const QList<QByteArray> fields = line.split(';');
            bool ok = false;
            const int clock = fields.value(1).toInt(&ok);
            if (ok)
                newest = std::max(newest, platform::ElapsedMs(reference, static_cast<uint32_t>(clock)));
        }
        return newest;
    }
    // The writer's lines: when it started recording (on the log's clock)
    // and how many frames it wrote.
    struct Recording {
        uint32_t started = 0;
        int frames = 0;
    };
    Recording recording() const
    {
        Recording found;
        for (const QByteArray& line : lines) {
            const QList<QByteArray> fields = line.split(';');
            if (fields.size() < 6 || fields[2] != "OutThread" || fields[5] != "Write frame")
                continue;
            // The first number is the writer's clock since it started.
            found.started = static_cast<uint32_t>(fields[1].toInt()) - static_cast<uint32_t>(fields[3].toInt());
            found.frames = std::max(found.frames, fields[4].toInt());
        }
        return found;
    }
    bool contains(const QByteArray& part) const
    {
        for (const QByteArray& line : lines) {
            if (line.contains(part))
                return true;
        }
        return false;
    }
};

TraceLog ReadTraceLog(const QString& path)
{
    TraceLog log;
    const QByteArray text = ReadBytes(path);
    log.endsWithLineEnd = text.endsWith("\r\n");
    for (const QByteArray& line : text.split('\n')) {
        if (!line.trimmed().isEmpty())
            log.lines << line.trimmed();
    }
    return log;
}

} // namespace

class EndingTest : public QObject {
    Q_OBJECT

    QTemporaryDir mediaDir;
    kiosk::Media media;
    // Where a visitor taps, and the kiosk's screen they lie on, read from
    // the same window laid out at that size.
    realkiosk::WalkPlaces taps;

    // Where a delivery is when the kiosk is ended.
    enum Moment { kCopying, kCopiedBoxOpen, kMakingImage };
    // Of a finished video that takes seconds to copy or to make an image of.
    static constexpr qint64 kLargeVideoBytes = qint64(1) << 30;

    // Seconds of the fake ffmpeg: long enough to be ended in the middle,
    // short enough to wait for its end in the test.
    static constexpr int kFfmpegSeconds = 4;

    // How a run's working folder joins the recording.
    enum class Join {
        Slow,    // a fake ffmpeg
        Failing, // a video tool that fails
        Real,    // the real ffmpeg: the preview has a video to play
    };

    // A working folder as an installation has it, the flash-drive copy going
    // to savePath. Its slow join runs an ffmpeg that writes the partial
    // video, runs kFfmpegSeconds and ends well, so that the tool puts
    // "Mirvelanto.avi" in place unless it is stopped.
    bool MakeFolder(const QString& folder, Join join, const QString& savePath)
    {
        const QString bin = folder + "/bin";
        return kiosk::WriteSettings(folder + "/settings.ini", media, 1, 2, savePath)
            && kiosk::InstallVideoTool(MIRVELANTO_VD_DIR, folder) && QDir().mkpath(bin)
            && (join == Join::Real
                || WriteScript(bin + "/ffmpeg",
                               "for last; do :; done\ntouch \"${last#file:}\"\nexec sleep "
                                   + QByteArray::number(kFfmpegSeconds) + "\n"))
            && (join != Join::Failing || WriteScript(folder + "/vd/vdub", "exit 1\n"));
    }

    // The kiosk started in a working folder of its own on a display of its
    // own, its window shown; false with the reason in why.
    bool Start(KioskRun& run, QString& why, Join join = Join::Slow, const QString& savePath = QString())
    {
        if (!MakeFolder(run.Path(), join, savePath))
            return (why = "the working folder could not be made"), false;
        if (!run.display.Start(why, taps.screen))
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", run.display.Name());
        environment.insert("MIRVELANTO_CAMERA", QString::fromStdString(media.camera));
        environment.insert("PATH", run.File("bin") + ":" + environment.value("PATH"));
        run.kiosk.setProcessEnvironment(environment);
        run.kiosk.setWorkingDirectory(run.Path());
        // Trace lines there would come from workers that ran after the
        // close, when the trace log was gone.
        run.kiosk.setStandardOutputFile(run.File("stdout.txt"));
        run.kiosk.setStandardErrorFile(run.File("stderr.txt"));
        run.kiosk.start(MIRVELANTO_BINARY, QStringList());
        if (!run.kiosk.waitForStarted(10000))
            return (why = "the kiosk did not start"), false;
        bool ended = false;
        if (!WaitUntil([&] {
                ended = run.kiosk.state() == QProcess::NotRunning || run.kiosk.waitForFinished(1);
                return ended || realkiosk::WindowShown(run.kiosk, run.display.Name());
            }, 60000))
            return (why = "the window was never shown"), false;
        if (ended)
            return (why = QString("the kiosk ended before its window showed (exit code %1): %2")
                              .arg(run.kiosk.exitCode())
                              .arg(QString::fromLocal8Bit(ReadBytes(run.File("stderr.txt"))))),
                   false;
        return true;
    }

    // Started, then page 1 to the recording page; false with the reason in why.
    bool StartRecording(KioskRun& run, QString& why, Join join = Join::Slow, const QString& savePath = QString())
    {
        if (!Start(run, why, join, savePath))
            return false;
        const QString display = run.display.Name();
        if (!Tap(taps.firstClip, display) || !Tap(taps.next1, display))
            return (why = "xdotool failed"), false;
        if (!WaitUntil([&] { return realkiosk::LivePictureShown(run.File("full_log.csv")); }, 60000))
            return (why = "page 2 never showed the live picture"), false;
        if (!Tap(taps.next2, display))
            return (why = "xdotool failed"), false;
        if (!WaitUntil([&] { return QFileInfo(run.File("capture.avi")).size() > 0; }, 60000))
            return (why = "the recording never started"), false;
        return true;
    }

    // Started, then the walk to page 5 with a video the real join made;
    // false with the reason in why.
    bool ReachDelivery(KioskRun& run, const QString& savePath, QString& why)
    {
        if (!StartRecording(run, why, Join::Real, savePath))
            return false;
        QThread::msleep(2000);
        const QString display = run.display.Name();
        if (!Tap(taps.next3, display))
            return (why = "xdotool failed"), false;
        if (!WaitUntil([&] { return QFile::exists(run.File("Mirvelanto.avi")); }, 60000))
            return (why = "the video was never made"), false;
        // The kiosk drops taps made while it still ends the join's step:
        // "Далее" is tapped again until page 5 shows.
        const auto onPage5 = [&] { return realkiosk::DeliveryPageShown(taps, display); };
        for (int tries = 0; tries < 10 && !onPage5(); ++tries) {
            if (!Tap(taps.next4, display))
                return (why = "xdotool failed"), false;
            WaitUntil(onPage5, 5000);
        }
        return onPage5() || ((why = "page 5 never showed"), false);
    }

private slots:
    void initTestCase()
    {
        std::string error;
        QVERIFY2(realkiosk::PrepareWalk(mediaDir.path(), media, taps, error), error.c_str());
    }

    void endedWhileRecording_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("display lost") << kDisplayLost;
    }

    void endedWhileRecording()
    {
        QFETCH(int, how);
        KioskRun run;
        QString why;
        QVERIFY2(StartRecording(run, why), qPrintable(why));
        QThread::msleep(3000);

        const uint32_t signalled = Now();
        QVERIFY2(run.End(how, why), qPrintable(why));
        QProcess& kiosk = run.kiosk;
        QVERIFY(kiosk.waitForFinished(30000));
        const uint32_t ended = Now();
        QCOMPARE(kiosk.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kiosk.exitCode(), 0);

        // The recording was closed: its header counts its frames and its
        // index is there. It holds every frame the writer wrote, and the
        // writer keeps real time: it is as long as the recording lasted, from
        // the writer's start to the signal, or on while the kiosk stopped its
        // workers.
        const TraceLog log = ReadTraceLog(run.File("full_log.csv"));
        const TraceLog::Recording recording = log.recording();
        QVERIFY(recording.frames > 0);
        const std::string capture = (run.File("capture.avi")).toStdString();
        const std::string probe = media::ProbeStream(capture, "v:0", "nb_frames,nb_read_packets");
        QCOMPARE(media::NumberAfter(probe, "nb_read_packets"), double(recording.frames));
        QCOMPARE(media::NumberAfter(probe, "nb_frames"), double(recording.frames));
        QVERIFY(ReadBytes(run.File("capture.avi")).contains("idx1"));
        const double untilSignal = platform::ElapsedMs(recording.started, signalled) / 1000.0;
        const double untilEnd = platform::ElapsedMs(recording.started, ended) / 1000.0;
        const double seconds = media::PictureSeconds(capture);
        QVERIFY2(seconds > untilSignal - 0.1 && seconds < untilEnd,
                 qPrintable(QString("%1 s of picture, %2 s from the recording's start to the signal, %3 s to the end")
                                .arg(seconds)
                                .arg(untilSignal)
                                .arg(untilEnd)));

        // The trace log was written out to its last lines, those of the
        // workers stopping after the signal.
        QVERIFY(log.endsWithLineEnd);
        QVERIFY2(log.newestSince(signalled) >= 0, qPrintable(QString::number(log.newestSince(signalled))));
        QVERIFY(!ReadBytes(run.File("stdout.txt")).contains("Thread;"));
    }

    // With nothing running but the window, the display's loss ends the
    // kiosk as its close picture does too.
    void displayLostOnTheFirstPage()
    {
        KioskRun run;
        QString why;
        QVERIFY2(Start(run, why), qPrintable(why));

        QVERIFY2(run.End(kDisplayLost, why), qPrintable(why));
        QVERIFY(run.kiosk.waitForFinished(30000));
        QCOMPARE(run.kiosk.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.kiosk.exitCode(), 0);
    }

    void endedDuringTheJoin_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGKILL") << int(SIGKILL);
        QTest::newRow("display lost") << kDisplayLost;
    }

    void endedDuringTheJoin()
    {
        QFETCH(int, how);
        KioskRun run;
        QString why;
        QVERIFY2(StartRecording(run, why), qPrintable(why));
        QThread::msleep(2000);
        QVERIFY(Tap(taps.next3, run.display.Name()));
        const QString partial = run.File("Mirvelanto.avi.part");
        QVERIFY2(WaitUntil([&] { return QFile::exists(partial); }, 60000), "the join never started ffmpeg");

        const uint32_t signalled = Now();
        QVERIFY2(run.End(how, why), qPrintable(why));
        QProcess& kiosk = run.kiosk;
        QVERIFY(kiosk.waitForFinished(30000));
        const TraceLog log = ReadTraceLog(run.File("full_log.csv"));

        if (how != SIGKILL) {
            QCOMPARE(kiosk.exitStatus(), QProcess::NormalExit);
            QCOMPARE(kiosk.exitCode(), 0);
            // Nothing of the join runs any more, and nothing of it is left.
            QCOMPARE(LiveProcessesIn(run.Path()), QStringList());
            QVERIFY(!QFile::exists(partial));
            QVERIFY(!QFile::exists(run.File("tmp.vcf")));
            QVERIFY(log.endsWithLineEnd);
            QVERIFY(log.contains(";MakeVideo;0;0;vd/vdub /s tmp.vcf;-1;;"));
            QVERIFY(log.newestSince(signalled) >= 0);
            // No new workers, no box: the kiosk just closed.
            QVERIFY(!ReadBytes(run.File("stdout.txt")).contains("Thread;"));
        } else {
            // Nothing of the join outlives the kiosk by more than a moment.
            QVERIFY2(WaitUntil([&] { return LiveProcessesIn(run.Path()).isEmpty(); }, 1500),
                     qPrintable(LiveProcessesIn(run.Path()).join(", ")));
            // The trace log holds the lines up to about a second before.
            QVERIFY2(log.newestSince(signalled) >= -1500, qPrintable(QString::number(log.newestSince(signalled))));
            // Past the time ffmpeg would have needed to finish.
            QThread::msleep(static_cast<unsigned long>(kFfmpegSeconds * 1000 + 2000));
            // The tool stopped itself on its parent's death and cleaned up
            // (only the script is left, which the next join rewrites).
            QVERIFY(!QFile::exists(partial));
        }
        // Nothing wrote the aborted visitor's video.
        QVERIFY(!QFile::exists(run.File("Mirvelanto.avi")));
    }

    // The box that tells the visitor to record again is open when the
    // kiosk is ended: the ending is all that follows, nothing starts again.
    void endedWhileTheFailedJoinIsShown_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("display lost") << kDisplayLost;
    }

    void endedWhileTheFailedJoinIsShown()
    {
        QFETCH(int, how);
        KioskRun run;
        QString why;
        QVERIFY2(StartRecording(run, why, Join::Failing), qPrintable(why));
        QVERIFY(Tap(taps.next3, run.display.Name()));
        QVERIFY2(WaitUntil([&] { return realkiosk::WindowFound({"--name", QStringLiteral("Ошибка")}, run.display.Name()); },
                           60000),
                 "the failed join was never shown");

        QVERIFY2(run.End(how, why), qPrintable(why));
        QProcess& kiosk = run.kiosk;
        QVERIFY(kiosk.waitForFinished(30000));
        QCOMPARE(kiosk.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kiosk.exitCode(), 0);
        // Workers started after the ending would trace here, the trace log
        // being gone by then.
        QVERIFY(!ReadBytes(run.File("stdout.txt")).contains("Thread;"));
        QVERIFY(ReadTraceLog(run.File("full_log.csv")).endsWithLineEnd);
    }

    // A copy that reached the drive is journalled however the kiosk ends
    // afterwards. A disc whose image is still being made when the ending
    // begins is given up: no burner outlives the kiosk, no image is left,
    // nothing is journalled.
    void endedDuringADelivery_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("moment");
        QTest::newRow("display lost during the copy") << kDisplayLost << int(kCopying);
        QTest::newRow("display lost with the copy's box open") << kDisplayLost << int(kCopiedBoxOpen);
        QTest::newRow("SIGTERM during the disc image") << int(SIGTERM) << int(kMakingImage);
        QTest::newRow("display lost during the disc image") << kDisplayLost << int(kMakingImage);
    }

    void endedDuringADelivery()
    {
        QFETCH(int, how);
        QFETCH(int, moment);
        KioskRun run;
        QString why;
        const QString copy = run.drive.filePath("Мой ролик.avi");
        QVERIFY2(ReachDelivery(run, copy, why), qPrintable(why));
        const QString video = run.File("Mirvelanto.avi");
        if (moment != kCopiedBoxOpen) {
            QFile large(video);
            QVERIFY(large.open(QIODevice::WriteOnly | QIODevice::Truncate) && large.resize(kLargeVideoBytes));
        }
        const qint64 videoBytes = QFileInfo(video).size();

        const QString display = run.display.Name();
        QVERIFY(Tap(moment == kMakingImage ? taps.burnCd : taps.toFlash, display));
        if (moment == kCopiedBoxOpen)
            QVERIFY2(WaitUntil([&] { return realkiosk::WindowFound({"--name", QStringLiteral("Сообщение")}, display); },
                               60000),
                     "the copy was never said to be done");
        else
            QVERIFY2(WaitUntil([&] { return realkiosk::HoldsOpen(run.kiosk.processId(), video); }, 60000),
                     "the kiosk never read the video");

        QVERIFY2(run.End(how, why), qPrintable(why));
        QVERIFY(run.kiosk.waitForFinished(60000));
        QCOMPARE(run.kiosk.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.kiosk.exitCode(), 0);
        const QByteArray journal = ReadBytes(run.File("statistic.csv"));
        if (moment == kMakingImage) {
            QVERIFY2(!ReadTraceLog(run.File("full_log.csv")).contains(";BurnDlg;0;0;isoburn "), "a burner was started");
            QCOMPARE(LiveProcessesIn(run.Path()), QStringList());
            QVERIFY2(!journal.contains("BURN_CD"), journal.constData());
            QCOMPARE(ImageFiles(run.Path()), QStringList());
        } else {
            QCOMPARE(QFileInfo(copy).size(), videoBytes);
            QVERIFY2(journal.contains("SAVE_FLASH"), journal.constData());
        }
    }
};

QTEST_MAIN(EndingTest)
#include "ending_test.moc"
