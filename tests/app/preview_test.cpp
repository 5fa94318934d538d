// The real kiosk's preview page, looked at on the screen: a visitor records,
// taps the arrow, and watches the finished video there.
#include "support/KioskDriver.h"
#include "support/RealKiosk.h"
#include "support/SignalChild.h"

#include "join/WorkingFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

using realkiosk::Tap;
using realkiosk::WaitUntil;

namespace {

// The recording's rate, and how alike (mean grey levels apart) a frame
// and its picture on the screen are: the screen draws it scaled.
constexpr int kFramesPerSecond = 30;
constexpr double kSameFrame = 6.0;
// How much shorter than the video the preview may read it. The picture
// keeps to the clock, so it cannot reach the end of its file earlier than
// the video lasts; a player without sound gives up five seconds or more
// before the end, and a preview stopped then reads that much less.
constexpr qint64 kReadSlackMs = 2000;

// How long a process keeps a file open: its descriptors for it, looked at
// every 20 ms from a thread of the test's own, so that the test's slower
// steps (screen grabs) do not blur the times.
class OpenSpan {
public:
    OpenSpan(qint64 pid, const QString& file)
        : pid(pid), target(file), watch([this] { Watch(); })
    {
    }
    ~OpenSpan()
    {
        stop = true;
        watch.join();
    }
    // From when the file was first seen open to when it was last seen so.
    qint64 FirstMs() const { return first.load(); }
    qint64 LastMs() const { return last.load(); }
    bool OpenNow() const { return open.load(); }

private:
    void Watch()
    {
        clock.start();
        while (!stop) {
            const bool found = realkiosk::HoldsOpen(pid, target);
            if (found) {
                const qint64 now = clock.elapsed();
                qint64 none = -1;
                first.compare_exchange_strong(none, now);
                last = now;
            }
            open = found;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const qint64 pid;
    const QString target;
    QElapsedTimer clock;
    std::atomic<bool> stop{false};
    std::atomic<bool> open{false};
    std::atomic<qint64> first{-1};
    std::atomic<qint64> last{-1};
    std::thread watch;
};

// The frame of the video (thumbnails) that a picture of the screen shows:
// the latest of those closest to it, or -1 when none is close (the view
// empty, or a page without the video).
int FrameShown(const QByteArray& frames, const QByteArray& picture)
{
    const int count = frames.size() / realkiosk::kThumbnail;
    double best = 1e9;
    int shown = -1;
    for (int i = 0; i < count && !picture.isEmpty(); ++i) {
        const double distance = realkiosk::ThumbnailDistance(frames.constData() + i * realkiosk::kThumbnail,
                                                             picture.constData());
        // The recording repeats a frame it was late for: of equals, the last.
        if (distance <= best) {
            best = distance;
            shown = i;
        }
    }
    return best <= kSameFrame ? shown : -1;
}

} // namespace

class PreviewTest : public QObject {
    Q_OBJECT

    QTemporaryDir mediaDir;
    kiosk::Media media;
    // Read from the same window laid out at the kiosk's screen size.
    realkiosk::WalkPlaces places;

    static constexpr int kRecordingMs = 10000;

private slots:
    void initTestCase()
    {
        std::string error;
        QVERIFY2(realkiosk::PrepareWalk(mediaDir.path(), media, places, error), error.c_str());
        QVERIFY(places.preview.width() >= 256 && places.preview.height() >= 192);
    }

    // Without any sound output the player gives up early (at once for a
    // short video, seconds before the end of a longer one); the picture
    // must play all the same, to its own end.
    void playsWithoutASoundServer()
    {
        QTemporaryDir folder;
        QVERIFY(kiosk::WriteSettings(folder.filePath("settings.ini"), media, 1, 2));
        QVERIFY(kiosk::InstallVideoTool(MIRVELANTO_VD_DIR, folder.path()));
        // An empty folder for the sound server's socket: there is none.
        QVERIFY(QDir().mkpath(folder.filePath("no-sound-server")));
        QVERIFY(WriteBytes(folder.filePath("pulse-client.conf"), "autospawn = no\n"));

        QProcess kiosk;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("MIRVELANTO_CAMERA", QString::fromStdString(media.camera));
        environment.insert("PULSE_RUNTIME_PATH", folder.filePath("no-sound-server"));
        environment.insert("PULSE_CLIENTCONFIG", folder.filePath("pulse-client.conf"));
        environment.remove("PULSE_SERVER");
        kiosk.setProcessEnvironment(environment);
        kiosk.setWorkingDirectory(folder.path());
        kiosk.setStandardOutputFile(folder.filePath("stdout.txt"));
        kiosk.setStandardErrorFile(folder.filePath("stderr.txt"));
        kiosk.start(MIRVELANTO_BINARY, QStringList());
        QVERIFY(kiosk.waitForStarted(10000));

        QVERIFY2(WaitUntil([&] { return realkiosk::WindowShown(kiosk); }, 60000), "the window was never shown");
        QVERIFY(Tap(places.firstClip) && Tap(places.next1));
        QVERIFY2(WaitUntil([&] { return realkiosk::LivePictureShown(folder.filePath("full_log.csv")); }, 60000),
                 "page 2 never showed the live picture");
        QVERIFY(Tap(places.next2));
        QVERIFY2(WaitUntil([&] { return QFileInfo(folder.filePath("capture.avi")).size() > 0; }, 60000),
                 "the recording never started");
        QThread::msleep(kRecordingMs);

        // The kiosk's reading of the finished video, its player's and its
        // picture's, from the preview's start to their ends.
        const OpenSpan reading(kiosk.processId(), QDir(folder.path()).canonicalPath() + "/Mirvelanto.avi");
        QVERIFY(Tap(places.next3));
        const QString video = folder.filePath("Mirvelanto.avi");
        QVERIFY2(WaitUntil([&] { return QFile::exists(video); }, 60000), "the video was never made");
        const QByteArray frames = realkiosk::VideoThumbnails(video);
        const int count = frames.size() / realkiosk::kThumbnail;
        const qint64 videoMs = qint64(count) * 1000 / kFramesPerSecond;
        QVERIFY(videoMs > 2 * kReadSlackMs);

        // The picture moves on the screen until the preview has read its
        // video to the end. A loaded machine draws fewer of its frames (the
        // picture keeps to the clock) and may not draw the last ones.
        int first = -1;
        int furthest = -1;
        QElapsedTimer waited;
        waited.start();
        while (!(reading.FirstMs() >= 0 && !reading.OpenNow()) && waited.elapsed() < 120000) {
            const int shown = FrameShown(frames, realkiosk::ScreenThumbnail(places.preview));
            if (shown >= 0 && first < 0)
                first = shown;
            furthest = std::max(furthest, shown);
            QThread::msleep(100);
        }

        QString why;
        QVERIFY2(SignalRunningChild(kiosk, SIGTERM, why, folder.filePath("stderr.txt")), qPrintable(why));
        QVERIFY(kiosk.waitForFinished(30000));
        QCOMPARE(kiosk.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kiosk.exitCode(), 0);
        QVERIFY2(ReadBytes(folder.filePath("stderr.txt")).contains("no suitable audio output module"),
                 "the player found a sound output after all");

        QVERIFY2(first >= 0 && furthest - first >= kFramesPerSecond,
                 qPrintable(QString("the picture stood still: frames %1 to %2 of %3").arg(first).arg(furthest).arg(count)));
        const qint64 readMs = reading.LastMs() - reading.FirstMs();
        QVERIFY2(reading.FirstMs() >= 0 && readMs >= videoMs - kReadSlackMs,
                 qPrintable(QString("the preview stopped after %1 ms of a %2 ms video (its picture got to frame %3 of %4)")
                                .arg(readMs)
                                .arg(videoMs)
                                .arg(furthest)
                                .arg(count)));
    }
};

QTEST_MAIN(PreviewTest)
#include "preview_test.moc"
