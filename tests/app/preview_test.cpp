// The real kiosk's preview page, looked at on the screen: a visitor records,
// taps the arrow, and watches the finished video there.
#include "support/KioskDriver.h"
#include "support/RealKiosk.h"
#include "support/SignalChild.h"

#include "join/WorkingFolder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <csignal>

using realkiosk::Tap;
using realkiosk::WaitUntil;

namespace {

// The recording's rate, and how alike (mean grey levels apart) a frame
// and its picture on the screen are: the screen draws it scaled.
constexpr int kFramesPerSecond = 30;
constexpr double kSameFrame = 6.0;
// How near the video's end the picture must get. A window slow to draw
// (a loaded machine) may show its last frame a second or so before the
// end; a preview stopped when the player gave up stands five seconds or
// more before it.
constexpr int kEndFrames = kFramesPerSecond * 5 / 2;

// Where a visitor taps, and where page 4 shows the video, read from the
// same window laid out at the kiosk's screen size.
struct Places {
    QPoint firstClip, next1, next2, next3;
    QRect preview;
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
    Places places;

    static constexpr int kRecordingMs = 10000;

private slots:
    void initTestCase()
    {
        RegisterPageImages();
        std::string error;
        QVERIFY2(kiosk::MakeMedia(mediaDir.path(), 20, media, error), error.c_str());

        {
            realkiosk::WindowLayout layout(media);
            QVERIFY(layout.Valid());
            MainWindowForm& form = layout.Form();
            places = {layout.On(0, form.tumb0).center(), layout.On(0, form.buNext).center(),
                      layout.On(1, form.buNext_2).center(), layout.On(2, form.laNext_3).center(),
                      layout.On(3, form.img_4)};
        }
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

        QVERIFY(Tap(places.next3));
        const QString video = folder.filePath("Mirvelanto.avi");
        QVERIFY2(WaitUntil([&] { return QFile::exists(video); }, 60000), "the video was never made");
        const QByteArray frames = realkiosk::VideoThumbnails(video);
        const int count = frames.size() / realkiosk::kThumbnail;
        QVERIFY(count > kEndFrames);

        // The preview plays until its picture nears the video's end. A
        // loaded machine plays it slower and draws fewer of its frames, but
        // gets there; a preview stopped early stands still on a frame
        // seconds before it for good.
        int furthest = -1;
        QElapsedTimer sinceFurther;
        sinceFurther.start();
        while (furthest < count - kEndFrames && sinceFurther.elapsed() < 30000) {
            const int shown = FrameShown(frames, realkiosk::ScreenThumbnail(places.preview));
            if (shown > furthest) {
                furthest = shown;
                sinceFurther.restart();
            }
            QThread::msleep(100);
        }

        QString why;
        QVERIFY2(SignalRunningChild(kiosk, SIGTERM, why, folder.filePath("stderr.txt")), qPrintable(why));
        QVERIFY(kiosk.waitForFinished(30000));
        QCOMPARE(kiosk.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kiosk.exitCode(), 0);
        QVERIFY2(ReadBytes(folder.filePath("stderr.txt")).contains("no suitable audio output module"),
                 "the player found a sound output after all");

        QVERIFY2(furthest >= count - kEndFrames,
                 qPrintable(QString("the picture got to frame %1 of %2, then stood still").arg(furthest).arg(count)));
    }
};

QTEST_MAIN(PreviewTest)
#include "preview_test.moc"
