// The real kiosk started from a terminal through scripts/display-session,
// as run-demo starts it, and ended from that terminal while it records and
// writes on to its output all the time: its trace goes there, since its
// trace log cannot be made. What it writes goes through the session's
// copier, which must read on until the kiosk has ended, however it was
// ended: a copier gone early would end the kiosk by SIGPIPE in the middle
// of closing the recording.
#include "UnderTerminal.h"
#include "support/KioskDriver.h"
#include "support/OwnXServer.h"
#include "support/RealKiosk.h"

#include "join/WorkingFolder.h"

#include <QTest>

#include <cstdlib>

using realkiosk::Tap;
using realkiosk::WaitUntil;

class SessionRecordingTest : public QObject {
    Q_OBJECT

    QTemporaryDir mediaDir;
    kiosk::Media media;
    realkiosk::WalkPlaces taps;

private slots:
    void initTestCase()
    {
        std::string error;
        QVERIFY2(realkiosk::PrepareWalk(mediaDir.path(), media, taps, error), error.c_str());
    }

    void endedFromTheTerminalWhileRecording_data()
    {
        QTest::addColumn<char>("key"); // typed at the terminal; none: it is closed
        QTest::newRow("terminal closed") << char(0);
        QTest::newRow("Ctrl-C") << '\x03';
    }

    void endedFromTheTerminalWhileRecording()
    {
        QFETCH(char, key);
        QTemporaryDir folder;
        QVERIFY(kiosk::WriteSettings(folder.filePath("settings.ini"), media, 1, 2));
        QVERIFY(QDir(folder.path()).mkdir("full_log.csv"));
        OwnXServer display;
        QString why;
        QVERIFY2(display.Start(why, taps.screen), qPrintable(why));

        UnderTerminal terminal;
        QVERIFY(terminal.Start("source '" + std::string(std::getenv("MIRVELANTO_SOURCE_DIR"))
                                   + "/scripts/display-session'\n" + "cd '" + folder.path().toStdString() + "'\n"
                                   + "run_as '" + MIRVELANTO_BINARY + "'\n",
                               {{"DISPLAY", display.Name().toStdString()},
                                {"MIRVELANTO_CAMERA", media.camera},
                                {"QT_QPA_PLATFORM", "xcb"}}));
        // Read all the time the kiosk runs: a terminal that is not read
        // stops taking output, and the kiosk's writes wait.
        const auto shown = [&](const char* text, int count = 1) {
            terminal.Read(std::chrono::milliseconds(20));
            return QByteArray::fromStdString(terminal.Shown()).count(text) >= count;
        };
        // The kiosk is the process started for the shell that runs its program.
        pid_t kiosk = -1;
        const auto started = [&] {
            terminal.Read(std::chrono::milliseconds(20));
            kiosk = terminal.Running(MIRVELANTO_BINARY);
            return kiosk > 0;
        };
        QVERIFY2(WaitUntil(started, 60000), "the kiosk never started");
        QVERIFY2(WaitUntil([&] {
                     terminal.Read(std::chrono::milliseconds(20));
                     return realkiosk::WindowFound({"--pid", QString::number(kiosk)}, display.Name());
                 }, 60000),
                 "the kiosk's window never showed");

        // Page 1 to the recording, as ending_test walks it; the live picture
        // is seen in the trace on the terminal. There the lines show as they
        // are written, not a second later as in the trace log: a second of
        // live frames shows that the window takes taps again.
        QVERIFY(Tap(taps.firstClip, display.Name()) && Tap(taps.next1, display.Name()));
        QVERIFY2(WaitUntil([&] { return shown(";DrawImage;", 25); }, 60000), "page 2 never showed the live picture");
        QVERIFY(Tap(taps.next2, display.Name()));
        QVERIFY2(WaitUntil([&] {
                     terminal.Read(std::chrono::milliseconds(20));
                     return QFileInfo(folder.filePath("capture.avi")).size() > 0;
                 }, 60000),
                 "the recording never started");
        terminal.Read(std::chrono::milliseconds(3000));

        if (key)
            QVERIFY(terminal.Type(key));
        else
            terminal.Hangup();
        int status = -1;
        QVERIFY2(terminal.Wait(std::chrono::seconds(60), status), "the kiosk did not end");
        // The shell ends with the kiosk's status, its last command's.
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0,
                 qPrintable(QString("wait status %1: %2").arg(status).arg(QString::fromStdString(terminal.Shown()))));

        // The recording was closed: its header counts its frames and its
        // index is there.
        const std::string capture = folder.filePath("capture.avi").toStdString();
        const std::string probe = media::ProbeStream(capture, "v:0", "nb_frames,nb_read_packets");
        QVERIFY(media::NumberAfter(probe, "nb_read_packets") > 0);
        QCOMPARE(media::NumberAfter(probe, "nb_frames"), media::NumberAfter(probe, "nb_read_packets"));
        QVERIFY(ReadBytes(folder.filePath("capture.avi")).contains("idx1"));
    }
};

QTEST_MAIN(SessionRecordingTest)
#include "session_recording_test.moc"
