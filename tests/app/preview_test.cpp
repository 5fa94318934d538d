// The real kiosk's preview page, looked at on the screen: a visitor records,
// taps the arrow, and watches the finished video there.
#include "support/KioskDriver.h"
#include "support/RealKiosk.h"
#include "support/SignalChild.h"

#include "join/WorkingFolder.h"

#include <QProcess>
#include <QTest>

#include <csignal>

using realkiosk::Tap;
using realkiosk::WaitUntil;

namespace {

// Where a visitor taps, and where page 4 shows the video, read from the
// same window laid out at the kiosk's screen size.
struct Places {
    QPoint firstClip, next1, next2, next3;
    QRect preview;
};

// How many of the pictures differ from the one before.
int Changes(const std::vector<QByteArray>& pictures)
{
    int changes = 0;
    for (size_t i = 1; i < pictures.size(); ++i)
        changes += pictures[i] != pictures[i - 1];
    return changes;
}

} // namespace

class PreviewTest : public QObject {
    Q_OBJECT

    QTemporaryDir mediaDir;
    kiosk::Media media;
    Places places;

    static constexpr int kRecordingMs = 10000;
    static constexpr int kGrabsPerSecond = 4;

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
        QVERIFY2(WaitUntil([&] { return ReadBytes(folder.filePath("full_log.csv")).contains(";OutThread;"); }, 60000),
                 "page 2 never showed the live picture");
        QVERIFY(Tap(places.next2));
        QVERIFY2(WaitUntil([&] { return QFileInfo(folder.filePath("capture.avi")).size() > 0; }, 60000),
                 "the recording never started");
        QThread::msleep(kRecordingMs);

        // The middle of the preview's view, from the tap on to past the
        // video's end.
        const QRect middle(places.preview.center() - QPoint(128, 96), QSize(256, 192));
        realkiosk::ScreenGrabber grabber(middle, kGrabsPerSecond, folder.filePath("grabs.rgb"));
        QVERIFY(grabber.Started());
        QVERIFY(Tap(places.next3));
        QVERIFY2(WaitUntil([&] { return QFile::exists(folder.filePath("Mirvelanto.avi")); }, 60000),
                 "the video was never made");
        // The capture threads' stop, then the whole video and a margin.
        QThread::msleep(3000 + kRecordingMs + 5000);
        const std::vector<QByteArray> pictures = grabber.Stop();

        QString why;
        QVERIFY2(SignalRunningChild(kiosk, SIGTERM, why, folder.filePath("stderr.txt")), qPrintable(why));
        QVERIFY(kiosk.waitForFinished(30000));
        QCOMPARE(kiosk.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kiosk.exitCode(), 0);
        QVERIFY2(ReadBytes(folder.filePath("stderr.txt")).contains("no suitable audio output module"),
                 "the player found a sound output after all");

        // The picture moved for most of the video, not only until the
        // player gave up, a few seconds after it started.
        const int changes = Changes(pictures);
        QVERIFY2(changes >= kRecordingMs * 3 / 4 * kGrabsPerSecond / 1000,
                 qPrintable(QString("the picture changed %1 times in %2 grabs").arg(changes).arg(pictures.size())));
    }
};

QTEST_MAIN(PreviewTest)
#include "preview_test.moc"
