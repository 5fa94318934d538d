// Two visitors walk the real window: choice, placement, recording, preview,
// delivery page and home, with the camera stand-in, the real join and the
// sound player on a null sink.
#include "support/KeepDriverLoaded.h"
#include "support/KioskDriver.h"

#include "core/FullLog.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <fstream>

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

    void CheckMirror(kiosk::KioskWalk& walk)
    {
        if (QGuiApplication::screens().size() < 2)
            return;
        QWidget* mirror = walk.Window().Mirror();
        QVERIFY(mirror);
        QCOMPARE(VisibleMirrors(&walk.Window()), 1);
        QVERIFY(mirror->windowHandle()->screen() != walk.Window().windowHandle()->screen());
    }

private slots:
    void initTestCase() { KeepGraphicsDriverLoaded(); }

    void twoVisitorsWalkTheKiosk()
    {
        kiosk::KioskWalk walk(Options());
        QVERIFY2(walk.Open(), walk.Error().c_str());
        auto& window = walk.Window();
        QVERIFY(!window.Mirror());
        QVERIFY(!window.MirrorTimerActive());

        for (int visitor = 0; visitor < 2; ++visitor) {
            QVERIFY2(walk.ChooseClip(visitor), walk.Error().c_str());
            QVERIFY2(walk.LeaveChoice(), walk.Error().c_str());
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

            QVERIFY2(walk.FinishRecording(), walk.Error().c_str());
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
            QVERIFY2(walk.SeekPreview(0.5), walk.Error().c_str());

            QVERIFY2(walk.LeavePreview(), walk.Error().c_str());
            QVERIFY(window.MirrorTimerActive());
            QVERIFY2(walk.GoHome(), walk.Error().c_str());
            QVERIFY(window.MirrorTimerActive());
        }
        CheckMirror(walk);

        QVERIFY(window.TraceLog());
        window.TraceLog()->Flush();
        QFile log(walk.File("full_log.csv"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray trace = log.readAll();
        for (const char* tag : {";InputThread;", ";JobThread;", ";OutThread;", ";MakeVideo;"})
            QVERIFY2(trace.contains(tag), tag);

        for (const auto& box : walk.Boxes().Shown())
            QFAIL(qPrintable("a box was shown: " + box.title + ": " + box.text));
    }
};

QTEST_MAIN(KioskWalkTest)
#include "kiosk_walk_test.moc"
