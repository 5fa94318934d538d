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

// Where a visitor taps, and where page 4 shows the video, read from the
// same window laid out at the kiosk's screen size.
struct Places {
    QPoint firstClip, next1, next2, next3;
    QRect preview;
};

// Whether the `count` pictures up to `end` (not counting it) are all alike.
bool StillBefore(const std::vector<QByteArray>& pictures, size_t end, size_t count)
{
    if (end < count + 1 || end > pictures.size())
        return false;
    for (size_t i = end - count; i < end; ++i) {
        if (pictures[i] != pictures[i - 1])
            return false;
    }
    return true;
}

// Where the preview moved on the screen: from the first picture, from
// `from` on, that differs from a still stretch of `still` pictures before
// it (the kiosk busy, then page 4 shown) to the last that differs from the
// one before; -1 for none.
struct Moves {
    int first = -1;
    int last = -1;
};

Moves MovesAfterStill(const std::vector<QByteArray>& pictures, size_t from, size_t still)
{
    Moves moves;
    for (size_t i = std::max<size_t>(from, 1); i < pictures.size(); ++i) {
        if (pictures[i] == pictures[i - 1])
            continue;
        if (moves.first < 0 && !StillBefore(pictures, i, still))
            continue;
        if (moves.first < 0)
            moves.first = static_cast<int>(i);
        moves.last = static_cast<int>(i);
    }
    return moves;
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
        QVERIFY2(WaitUntil([&] { return realkiosk::LivePictureShown(folder.filePath("full_log.csv")); }, 60000),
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
        const QString video = folder.filePath("Mirvelanto.avi");
        QVERIFY2(WaitUntil([&] { return QFile::exists(video); }, 60000), "the video was never made");
        // Up to now the kiosk was busy on page 3, its picture still; it
        // stops the capture threads, then page 4 shows and the preview plays.
        const size_t joined = grabber.Pictures().size();
        const double seconds = media::PictureSeconds(video.toStdString());
        QVERIFY(seconds > 0);
        // Until the picture has stood still for a while, and at least as
        // long as the video lasts; a loaded machine may take longer.
        QElapsedTimer sinceJoined;
        sinceJoined.start();
        std::vector<QByteArray> pictures;
        do {
            QThread::msleep(500);
            pictures = grabber.Pictures();
        } while (sinceJoined.elapsed() < 120000
                 && (sinceJoined.elapsed() < seconds * 1000 + 3000 || !StillBefore(pictures, pictures.size(), 4 * kGrabsPerSecond)));
        pictures = grabber.Stop();

        QString why;
        QVERIFY2(SignalRunningChild(kiosk, SIGTERM, why, folder.filePath("stderr.txt")), qPrintable(why));
        QVERIFY(kiosk.waitForFinished(30000));
        QCOMPARE(kiosk.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kiosk.exitCode(), 0);
        QVERIFY2(ReadBytes(folder.filePath("stderr.txt")).contains("no suitable audio output module"),
                 "the player found a sound output after all");

        // The picture moved from the page's start to about the video's end,
        // not only until the player gave up, seconds before it. The capture
        // threads' stop holds the picture still for two seconds before the
        // page shows.
        const Moves moves = MovesAfterStill(pictures, joined, kGrabsPerSecond * 3 / 2);
        QVERIFY2(moves.first >= 0, "page 4 never showed");
        const double moved = double(moves.last - moves.first) / kGrabsPerSecond;
        QVERIFY2(moved >= seconds - 2.0,
                 qPrintable(QString("the picture moved for %1 s of a %2 s video").arg(moved).arg(seconds)));
    }
};

QTEST_MAIN(PreviewTest)
#include "preview_test.moc"
