// The main window's rules, one table or one fault at a time, on the real
// window with the camera stand-in and real worker threads.
#include "support/KeepDriverLoaded.h"
#include "support/KioskDriver.h"

#include "core/FullLog.h"
#include "delivery/BurnerStarter.h"
#include "delivery/StatisticLog.h"
#include "join/WorkingFolder.h"
#include "pipeline/DrawEvent.h"
#include "pipeline/InputThread.h"
#include "pipeline/OutputThread.h"
#include "pipeline/VideoThread.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QTest>
#include <QTextCodec>
#include <phonon/MediaObject>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Drives the main window through Qt Test table rows, each in a fresh working folder with its own
// settings.ini and a DrivenWindow, checking worker-thread counts and processor pins, drag and
// slider arithmetic, thumbnail paging, routing of draw events to page views, preview ending,
// failed joins, deliveries and shutdown. The helpers below install themselves in their
// constructors and restore the previous holder in their destructors, so a test creates them before
// the window and keeps them until the window is gone. FifoWatch runs its own std::thread that
// notices any reader of a FIFO. initTestCase runs first and builds the media that every Settings
// call points to. The metatype declaration lets a std::vector of pin masks serve as a table
// column.
Q_DECLARE_METATYPE(std::vector<uint32_t>)

namespace {

// The exact bytes the journal starts with: semicolon-separated column names ending in CRLF,
// against which every expected journal below is built.
const QByteArray kJournalHeader = "DATE;TIME;ACTION;COMMENT;\r\n";

// Boxes that note what the journal held while they were open.
class JournalWatchingBoxes : public MessageBoxes {
public:
    // Installing in the constructor and reinstalling the previous boxes in the destructor makes
    // instances nest, so they must be destroyed in the reverse order of creation, which
    // declaration order inside one test scope gives.
    JournalWatchingBoxes() : previous(InstallMessageBoxes(this)) {}
    ~JournalWatchingBoxes() override { InstallMessageBoxes(previous); }

    void Critical(const QString& title, const QString& text) override { Add(title, text); }
    void Information(const QString& title, const QString& text) override { Add(title, text); }

    QStringList shown;
    QList<QByteArray> journalMeanwhile;

private:
    void Add(const QString& title, const QString& text)
    {
        // Title and text joined by a bar give the strings that deliveriesAreWired compares with
        // its boxes column, and the journal snapshot is read at the moment the box would be open.
        shown << title + "|" + text;
        journalMeanwhile << ReadBytes("statistic.csv");
    }

    MessageBoxes* previous;
};

// Boxes during which the kiosk is ended, as a termination signal handled in
// the box's own event loop ends it.
class ClosingBoxes : public kiosk::RecordingBoxes {
public:
    // Ends the kiosk from inside Critical, so the window closes while the code that raised the box
    // is still on the stack; closedWhileTheFailedJoinIsShown then checks that nothing starts again
    // afterwards.
    explicit ClosingBoxes(MainWindow& window) : window(window) {}
    void Critical(const QString& title, const QString& text) override
    {
        // The box is recorded before the close, so Shown counts it even though the window is
        // ending.
        RecordingBoxes::Critical(title, text);
        window.AppClose();
    }

private:
    MainWindow& window;
};

// Records the burner's starts instead of starting it.
class RecordingStarter : public BurnerStarter {
public:
    // previous takes whatever InstallBurnerStarter returned, and the destructor puts it back.
    explicit RecordingStarter(bool succeed) : succeed(succeed), previous(InstallBurnerStarter(this)) {}
    ~RecordingStarter() override { InstallBurnerStarter(previous); }

    bool Start(const QStringList& arguments, QString& error) override
    {
        starts << arguments;
        // The error text is written only on refusal; a successful start leaves the caller's string
        // untouched.
        if (!succeed)
            error = QStringLiteral("refused");
        return succeed;
    }
    // The burner is always reported as not running.
    bool Running() override { return false; }

    QList<QStringList> starts;

private:
    bool succeed;
    BurnerStarter* previous;
};

// Notes whoever opens the FIFO to read, and lets them go at once (a writer
// that comes and goes gives them an end of file), so that a test that would
// hang on it fails instead.
class FifoWatch {
public:
    // The path is encoded with the local file-name encoding for open(); thread is declared after
    // stop and opened, so the loop starts only once both atomics exist.
    explicit FifoWatch(const QString& fifo)
        : path(QFile::encodeName(fifo)), thread([this] {
              while (!stop) {
                  // Opens only while someone has the FIFO open to read.
                  const int fd = open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      opened = true;
                      close(fd);
                  }
                  // Polling every 10 ms means a reader stays blocked for about that long before it
                  // is let go.
                  QThread::msleep(10);
              }
          })
    {
    }
    ~FifoWatch()
    {
        // stop must be set before the join, or the loop never ends and the destructor hangs.
        stop = true;
        thread.join();
    }
    bool Opened() const { return opened; }

private:
    QByteArray path;
    std::atomic<bool> stop{false};
    std::atomic<bool> opened{false};
    std::thread thread;
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // The generated media live here for the whole run, and media holds paths into this folder, so
    // both are members rather than locals.
    QTemporaryDir mediaDir;
    kiosk::Media media;

    // settings.ini in the current folder: clips items of the test media.
    void Settings(int clips, int threadCount = 1)
    {
        // The file is written to the current folder, which each test switches with WorkingFolder
        // first, so a WorkingFolder must exist before Settings is called.
        QVERIFY(kiosk::WriteSettings(QStringLiteral("settings.ini"), media, clips, threadCount));
    }

    static std::vector<unsigned char> Pixels(QGLImage* view)
    {
        const unsigned char* data = view->GetData();
        return data ? std::vector<unsigned char>(data, data + size_t(view->GetWidth()) * view->GetHeight() * 3)
                    : std::vector<unsigned char>();
    }

private slots:
    void initTestCase()
    {
        // Builds the shared test media once, failing the whole run with the tool's message if that
        // is impossible, and points the camera variable at the generated camera file before any
        // window reads it.
        KeepGraphicsDriverLoaded();
        RegisterPageImages();
        std::string error;
        QVERIFY2(kiosk::MakeMedia(mediaDir.path(), 6, media, error), error.c_str());
        qputenv("MIRVELANTO_CAMERA", QByteArray::fromStdString(media.camera));
    }

    void threadCountIsClamped_data()
    {
        // Rows: a setting above 20 is clamped to 20, a setting from 1 to 20 is kept, and zero or a
        // negative value mean automatic, which the built window reports as 0.
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("jobCount");
        QTest::newRow("above 20") << 25 << 20;
        QTest::newRow("20") << 20 << 20;
        QTest::newRow("7") << 7 << 7;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("0 is automatic") << 0 << 0;
        QTest::newRow("negative is automatic") << -3 << 0;
    }

    void threadCountIsClamped()
    {
        QFETCH(int, setting);
        QFETCH(int, jobCount);
        WorkingFolder folder;
        Settings(1, setting);
        kiosk::DrivenWindow window;
        QCOMPARE(window.JobCount(), jobCount);
        // Building the window starts nothing.
        QCOMPARE(window.currentIndex(), 0);
        // Neither the mirror timer nor any output thread exists until the visitor moves on.
        QVERIFY(!window.MirrorTimerActive());
        QCOMPARE(window.Output(), nullptr);
    }

    void startThreadsCountsAndPins_data()
    {
        // Rows agree with automatic meaning one job per processor except the first, at least one
        // and at most 20, with job i pinned to the mask holding bit i + 1: four processors give
        // three jobs pinned to 2, 4 and 8, thirty-two give twenty; one processor, or a count set
        // in the settings, pins nothing.
        QTest::addColumn<int>("processors");
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("jobCount");
        QTest::addColumn<std::vector<uint32_t>>("masks");
        std::vector<uint32_t> twenty;
        // Bits 1 to 20, the masks expected once the automatic count is capped at 20.
        for (int i = 1; i <= 20; ++i)
            twenty.push_back(uint32_t{1} << i);
        QTest::newRow("1 processor, automatic") << 1 << 0 << 1 << std::vector<uint32_t>{};
        QTest::newRow("4 processors, automatic") << 4 << 0 << 3 << std::vector<uint32_t>{2, 4, 8};
        QTest::newRow("8 processors, 3 set") << 8 << 3 << 3 << std::vector<uint32_t>{};
        QTest::newRow("32 processors, automatic") << 32 << 0 << 20 << twenty;
    }

    void startThreadsCountsAndPins()
    {
        QFETCH(int, processors);
        QFETCH(int, setting);
        QFETCH(int, jobCount);
        QFETCH(std::vector<uint32_t>, masks);
        WorkingFolder folder;
        Settings(1, setting);
        kiosk::DrivenWindow window;
        // Overriding the processor count makes each row independent of the machine running the
        // test.
        window.processors = processors;

        window.StartThreads();
        QCOMPARE(window.JobCount(), jobCount);
        QCOMPARE(int(window.Jobs().size()), jobCount);
        QCOMPARE(window.Input()->GetJobThreadCount(), jobCount);
        std::vector<uint32_t> pinned;
        // Each pin pairs a job index with its mask, and the pairs must come in job order.
        for (size_t i = 0; i < window.pins.size(); ++i) {
            QCOMPARE(window.pins[i].first, int(i));
            pinned.push_back(window.pins[i].second);
        }
        QCOMPARE(pinned, masks);
        OutputThread* first = window.Output();
        window.StopThreads();
        QCOMPARE(window.Output(), nullptr);
        // Stopping the threads records two pauses of 1000 ms each.
        QCOMPARE(window.pauses, (std::vector<int>{1000, 1000}));

        // Going back from the preview: new threads, the same count, no pinning.
        window.StartThreads();
        // The second start must build a new output thread; comparing against the saved pointer
        // proves the old one was not reused.
        QVERIFY(window.Output() && window.Output() != first);
        QCOMPARE(int(window.Jobs().size()), jobCount);
        // An unchanged pin count means the second start pinned nothing more.
        QCOMPARE(window.pins.size(), masks.size());
        window.StopThreads();
    }

    void startThreadsShowsTheDefaults()
    {
        WorkingFolder folder;
        Settings(1, 2);
        kiosk::DrivenWindow window;
        window.StartThreads();
        auto* form = window.Form();
        // The width slider reaches the jobs as a fraction, 35 becoming 0.35, while sensitivity and
        // quality pass through unchanged.
        form->hsWidthBorder->setValue(35);
        form->hsSensitivity->setValue(12);
        form->hsQualityBorder->setValue(3);
        // Both use buttons start checked, so this click unchecks the first one and every job's
        // useLeft becomes false.
        form->buUse1->click();
        form->buStepCount4->click();
        for (JobThread* job : window.Jobs()) {
            QCOMPARE(job->colorDiff(), 12);
            QCOMPARE(job->transparentBorder(), 0.35f);
            QCOMPARE(job->iterationBorder(), 3);
            QCOMPARE(job->useLeft(), false);
            QCOMPARE(job->stepCount(), 4);
        }
        window.StopThreads();

        // A new start resets the form to its defaults and hands them to the new jobs, so
        // sensitivity 60 is seen again in colorDiff.
        window.StartThreads();
        QCOMPARE(form->hsWidthBorder->value(), 20);
        QCOMPARE(form->hsSensitivity->value(), 60);
        QCOMPARE(form->hsQualityBorder->value(), 10);
        QVERIFY(form->buUse1->isChecked() && form->buUse2->isChecked());
        QVERIFY(!form->buStepCount1->isChecked() && form->buStepCount2->isChecked());
        QVERIFY(!form->buStepCount3->isChecked() && !form->buStepCount4->isChecked());
        for (JobThread* job : window.Jobs())
            QCOMPARE(job->colorDiff(), 60);
        window.StopThreads();
    }

    void dragDistance_data()
    {
        // Rows agree with mouse times frame over widget, truncated toward zero: 3 × 640 / 1280 =
        // 1.5 gives 1, -1.5 gives -1, 1 px gives 0, and 100 × 640 / 320 = 200; a zero frame or
        // zero view width gives 0 instead of a division.
        QTest::addColumn<int>("mouse");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("widget");
        QTest::addColumn<int>("clipPixels");
        QTest::newRow("1 px right") << 1 << 640 << 1280 << 0;
        QTest::newRow("3 px right") << 3 << 640 << 1280 << 1;
        QTest::newRow("3 px left") << -3 << 640 << 1280 << -1;
        QTest::newRow("no frame drawn yet") << 50 << 0 << 1280 << 0;
        QTest::newRow("view of no width") << 50 << 640 << 0 << 0;
        QTest::newRow("smaller view") << 100 << 640 << 320 << 200;
    }

    void dragDistance()
    {
        QFETCH(int, mouse);
        QFETCH(int, frame);
        QFETCH(int, widget);
        QFETCH(int, clipPixels);
        QCOMPARE(MainWindow::DragDistance(mouse, frame, widget), clipPixels);
    }

    void dragMovesOneHeadInEveryJob()
    {
        WorkingFolder folder;
        Settings(1, 3);
        kiosk::DrivenWindow window;
        window.StartThreads();
        // A 640 by 480 frame in a 1280 by 960 view makes each screen pixel half a clip pixel.
        QGLImage* view = window.Form()->img_2;
        view->SetImage(cv::Mat(480, 640, CV_8UC3, cv::Scalar(1, 2, 3)));
        view->resize(1280, 960);
        const auto jobs = window.Jobs();
        QCOMPARE(int(jobs.size()), 3);
        const double left = jobs[0]->leftX(), right = jobs[0]->rightX(), rightY = jobs[0]->rightY();

        // The middle column belongs to the right head.
        kiosk::SendMouse(view, QEvent::MouseButtonPress, QPoint(640, 100));
        // Three pixels right and six down become 1 (1.5 truncated) and 3 clip pixels.
        kiosk::SendMouse(view, QEvent::MouseMove, QPoint(643, 106));
        // All three jobs receive the same move, and the left head stays where it was.
        for (JobThread* job : jobs) {
            QCOMPARE(job->rightX(), right + 1);
            QCOMPARE(job->rightY(), rightY + 3);
            QCOMPARE(job->leftX(), left);
        }
        // A right-button release leaves the drag on; the left one ends it.
        kiosk::SendMouse(view, QEvent::MouseButtonRelease, QPoint(643, 106), Qt::RightButton);
        // 646 is six screen pixels from the press, giving 3 where truncating each move on its own
        // would give 1 + 1.
        kiosk::SendMouse(view, QEvent::MouseMove, QPoint(646, 106));
        QCOMPARE(jobs[2]->rightX(), right + 3);
        kiosk::SendMouse(view, QEvent::MouseButtonRelease, QPoint(646, 106));
        // After the left release, a further move changes no job.
        kiosk::SendMouse(view, QEvent::MouseMove, QPoint(700, 106));
        QCOMPARE(jobs[2]->rightX(), right + 3);

        // A right-button press starts nothing.
        kiosk::SendMouse(view, QEvent::MouseButtonPress, QPoint(100, 100), Qt::RightButton);
        kiosk::SendMouse(view, QEvent::MouseMove, QPoint(160, 100), Qt::RightButton);
        QCOMPARE(jobs[1]->leftX(), left);

        // One column left of the middle is the left head.
        kiosk::SendMouse(view, QEvent::MouseButtonPress, QPoint(639, 100));
        // Moving from 639 to 636 is -3 screen pixels, which is -1 clip pixel on the left head.
        kiosk::SendMouse(view, QEvent::MouseMove, QPoint(636, 100));
        for (JobThread* job : jobs)
            QCOMPARE(job->leftX(), left - 1);
        kiosk::SendMouse(view, QEvent::MouseButtonRelease, QPoint(636, 100));

        // Zoom pictures scale each job by a tenth, with no bound.
        const double scale = jobs[0]->leftScale();
        // Five clicks lower leftScale by a tenth each, 0.5 in all; the comparison allows for
        // floating-point error.
        for (int i = 0; i < 5; ++i)
            kiosk::Click(window.Form()->ScaleMinLeft);
        for (JobThread* job : jobs)
            QVERIFY(qAbs(job->leftScale() - (scale - 0.5)) < 1e-9);
        window.StopThreads();
    }

    void thumbnailPaging_data()
    {
        // Eight cells make a page, so a ninth item is what enables the next button.
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("nextEnabled");
        QTest::addColumn<int>("thumbnails"); // cells showing a thumbnail on the first page
        QTest::newRow("empty catalogue") << 0 << false << 0;
        QTest::newRow("8 items") << 8 << false << 8;
        QTest::newRow("9 items") << 9 << true << 8;
    }

    void thumbnailPaging()
    {
        QFETCH(int, items);
        QFETCH(bool, nextEnabled);
        QFETCH(int, thumbnails);
        WorkingFolder folder;
        Settings(items);
        kiosk::RecordingBoxes boxes;
        kiosk::DrivenWindow window;
        auto* form = window.Form();
        QLabel* const cells[] = {form->tumb0, form->tumb1, form->tumb2, form->tumb3,
                                 form->tumb4, form->tumb5, form->tumb6, form->tumb7};
        // Cells without an item show the empty picture, compared by its size.
        const QSize emptySize = QPixmap(QStringLiteral(":/page1/Images/empty.png")).size();
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(cells[i]->pixmap(Qt::ReturnByValue).size(), i < thumbnails ? QSize(160, 120) : emptySize);
            // Only the first cell is framed when the window opens, marking the default selection.
            QCOMPARE(cells[i]->frameShape(), i == 0 ? QFrame::Box : QFrame::NoFrame);
        }
        QVERIFY(!form->back->isEnabled());
        QCOMPARE(form->next->isEnabled(), nextEnabled);
        QCOMPARE(window.SelectedClip().GetName(), items ? QStringLiteral("Клип 1") : QString());

        if (items == 8) {
            kiosk::Click(cells[5]);
            QCOMPARE(window.SelectedClip().GetName(), QStringLiteral("Клип 6"));
            QCOMPARE(cells[5]->frameShape(), QFrame::Box);
            QCOMPARE(cells[0]->frameShape(), QFrame::NoFrame);
        }
        if (items == 9) {
            kiosk::Click(form->back); // disabled: nothing
            QCOMPARE(window.FirstTumb(), 0);
            // Choosing cell 3 and then paging on leaves the first item of the new page, the ninth
            // clip, selected.
            kiosk::Click(cells[3]);
            kiosk::Click(form->next);
            QCOMPARE(window.FirstTumb(), 8);
            QCOMPARE(window.SelectedClip().GetName(), QStringLiteral("Клип 9"));
            // The second page holds a single thumbnail, and the cells after it fall back to the
            // empty picture.
            QCOMPARE(cells[0]->pixmap(Qt::ReturnByValue).size(), QSize(160, 120));
            QCOMPARE(cells[1]->pixmap(Qt::ReturnByValue).size(), emptySize);
            QVERIFY(form->back->isEnabled());
            QVERIFY(!form->next->isEnabled());
        }

        // A cell past the end of the catalogue holds no clip to choose.
        kiosk::Click(cells[7]);
        // With 8 items cell 7 holds the eighth clip and takes the frame; with 9 items the second
        // page's cell 7 is empty, and with none there is nothing to frame.
        QCOMPARE(cells[7]->frameShape(), items == 8 ? QFrame::Box : QFrame::NoFrame);
        QCOMPARE(window.SelectedClip().GetVideo().isEmpty(), items == 0);

        // "Далее" without a clip starts nothing and stays on page 1.
        kiosk::Click(form->buNext);
        QCOMPARE(window.currentIndex(), items == 0 ? 0 : 1);
        // Threads start exactly when a clip is selected.
        QCOMPARE(window.Output() == nullptr, items == 0);
        window.StopThreads();
        // Events run for 100 ms after stopping, so any late box is shown before the count.
        kiosk::RunFor(100);
        QCOMPARE(int(boxes.Shown().size()), 0);
    }

    // A catalogue file that is not a regular file is missing, and is never
    // opened: a FIFO would keep the window from appearing, or hold "Далее".
    void catalogueFifosCountAsMissing_data()
    {
        QTest::addColumn<QString>("fifo");
        QTest::newRow("thumbnail") << "thumbnail";
        QTest::newRow("clip") << "clip";
        QTest::newRow("sound") << "sound";
    }

    void catalogueFifosCountAsMissing()
    {
        QFETCH(QString, fifo);
        WorkingFolder folder;
        // The FIFO lives in the working folder and stands in the settings for one of the three
        // catalogue files.
        QCOMPARE(mkfifo("pipe", 0666), 0);
        kiosk::Media withFifo = media;
        const std::string pipe = QDir::current().absoluteFilePath("pipe").toStdString();
        (fifo == "thumbnail" ? withFifo.thumbnail : fifo == "clip" ? withFifo.clip : withFifo.sound) = pipe;
        QVERIFY(kiosk::WriteSettings("settings.ini", withFifo, 1, 1));
        // The watch starts before the window, so an open made while the window is built is
        // noticed.
        FifoWatch watch("pipe");
        kiosk::RecordingBoxes boxes;
        {
            kiosk::DrivenWindow window;
            // A thumbnail that is a FIFO leaves its cell without a pixmap, yet the cell is still
            // framed as selected.
            QCOMPARE(window.Form()->tumb0->pixmap(Qt::ReturnByValue).isNull(), fifo == "thumbnail");
            QCOMPARE(window.Form()->tumb0->frameShape(), QFrame::Box);
            kiosk::Click(window.Form()->buNext);
            // A clip that is a FIFO leaves the job without video.
            QCOMPARE(window.Jobs()[0]->hasVideo(), fifo != "clip");
            if (fifo == "sound") {
                // What the player held before (a preview's sound) must not
                // play on in its place.
                Phonon::MediaObject* player = window.Player();
                // A real sound file is used so the player truly reaches the playing state; the
                // wait allows up to 30 s.
                player->setCurrentSource(Phonon::MediaSource(QUrl::fromLocalFile(QString::fromStdString(media.sound))));
                player->play();
                QVERIFY(kiosk::WaitFor([player] { return player->state() == Phonon::PlayingState; }, 30000));
                kiosk::Click(window.Form()->buNext_2);
                QCOMPARE(window.currentIndex(), 2);
                kiosk::RunFor(1000);
                QVERIFY(player->state() != Phonon::PlayingState);
                kiosk::Click(window.Form()->laBack_3);
            }
            // Only the clip case expects a box, so it waits up to 5 s; the other cases wait 200
            // ms, giving an unwanted box time to show.
            kiosk::WaitFor([&boxes] { return !boxes.Shown().empty(); }, fifo == "clip" ? 5000 : 200);
            window.StopThreads();
        }
        const auto shown = boxes.Shown();
        QCOMPARE(int(shown.size()), fifo == "clip" ? 1 : 0);
        if (fifo == "clip")
            QVERIFY(shown[0].text.startsWith(QStringLiteral("Не загрузить видео!")));
        // Checked after the window is destroyed, so every open made during its life has been seen.
        QVERIFY2(!watch.Opened(), "the FIFO was opened");
    }

    void cellSizes_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("cell");
        // Rows agree with a cell a fifth of the window's width by a third of its height, rounded
        // down: 1062 / 5 = 212.4 gives 212, and 701 / 3 = 233.67 gives 233.
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QSize(384, 360);
        QTest::newRow("1062x701") << QSize(1062, 701) << QSize(212, 233);
    }

    void cellSizes()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, cell);
        WorkingFolder folder;
        Settings(1);
        kiosk::DrivenWindow w;
        const QSize old = w.size();
        w.resize(window);
        // The resize event is sent by hand, so the handler runs without the window ever being
        // shown.
        QResizeEvent resize(window, old);
        QApplication::sendEvent(&w, &resize);
        for (QLabel* c : {w.Form()->tumb0, w.Form()->tumb7}) {
            QCOMPARE(c->minimumSize(), cell);
            QCOMPARE(c->maximumSize(), cell);
        }
        // The background is scaled to the whole new window size.
        QCOMPARE(w.ScaledBackground().size(), window);
    }

    void drawEventsGoToThePageView_data()
    {
        // page is the zero-based stack index; kind 0 is a live frame and 1 a preview frame.
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("view"); // 2, 3, 4 for img_2..img_4; 0: none
        QTest::newRow("live on page 1") << 0 << 0 << 0;
        QTest::newRow("live on page 2") << 1 << 0 << 2;
        QTest::newRow("live on page 3") << 2 << 0 << 3;
        QTest::newRow("live on page 4") << 3 << 0 << 0;
        QTest::newRow("live on page 5") << 4 << 0 << 0;
        QTest::newRow("preview on page 5") << 4 << 1 << 4;
        QTest::newRow("preview on page 4") << 3 << 1 << 4;
    }

    void drawEventsGoToThePageView()
    {
        QFETCH(int, page);
        QFETCH(int, kind);
        QFETCH(int, view);
        WorkingFolder folder;
        Settings(1);
        kiosk::DrivenWindow window;
        window.setCurrentIndex(page);
        DrawEvent event(cv::Mat(6, 8, CV_8UC3, cv::Scalar(10, 20, 30)), kind);
        // event returns true when the window handles the draw event, even on pages where no view
        // takes it.
        QVERIFY(window.event(&event));
        QGLImage* const views[] = {window.Form()->img_2, window.Form()->img_3, window.Form()->img_4};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(views[i]->GetWidth(), i + 2 == view ? 8 : 0);
    }

    void sliderFollowsThePlayerAndSeeks()
    {
        WorkingFolder folder;
        Settings(1);
        kiosk::DrivenWindow window;
        QSlider* slider = window.Form()->progres;

        // A length of 61500 ms gives a maximum of 61 whole seconds.
        window.VideoTotalTimeChanged(61500);
        QCOMPARE(slider->maximum(), 61);
        // No preview: the visitor's move seeks nothing.
        slider->setValue(20);
        QVERIFY(window.pauses.empty());

        window.StartVideoThread();
        // Positions are truncated to seconds: 12999 ms shows 12, and 12500 ms falls in the same
        // second and moves nothing.
        window.VideoUpdate(12999);
        QCOMPARE(slider->value(), 12);
        window.VideoUpdate(12500); // the same second
        QCOMPARE(slider->value(), 12);
        QVERIFY(window.pauses.empty());
        // With the preview running, a move by the visitor seeks, recording one pause of
        // kSeekPauseMs.
        slider->setValue(30);
        QCOMPARE(window.pauses, std::vector<int>{MainWindow::kSeekPauseMs});

        // A tick past the end leaves the slider at its maximum and must not
        // swallow the visitor's next move.
        window.VideoUpdate(61000);
        QCOMPARE(slider->value(), 61);
        // 70000 ms would be second 70, past the maximum, so the slider stays at 61.
        window.VideoUpdate(70000);
        QCOMPARE(slider->value(), 61);
        slider->setValue(5);
        // The second pause proves the earlier past-the-end tick did not swallow this move.
        QCOMPARE(window.pauses.size(), size_t(2));
        window.StopVideoThread();
    }

    // What the player tells, in order, and whether its end then stops the
    // preview: only the end of the preview's own sound, played to its end,
    // does; the picture's own end always does.
    void onlyTheEndOfThePreviewsSoundStopsIt_data()
    {
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<bool>("stops");
        QTest::newRow("an older source's end, before the preview plays") << QStringList{"end"} << false;
        QTest::newRow("no sound output: an end at once") << QStringList{"length 3000", "playing", "end"} << false;
        // Shorter than the slack: an end before any position is no end.
        QTest::newRow("no sound output, a 1.2 s video: an end at once")
            << QStringList{"length 1200", "playing", "end"} << false;
        QTest::newRow("a 1.2 s video's sound played to its end")
            << QStringList{"length 1200", "playing", "tick 1000", "end"} << true;
        // Measured: a 10 s video without a sound server ended at 4878 ms.
        QTest::newRow("no sound output: an end half-way")
            << QStringList{"length 10000", "playing", "tick 4878", "end"} << false;
        QTest::newRow("an older source's ticks, then no sound output")
            << QStringList{"length 10000", "tick 9800", "playing", "end"} << false;
        QTest::newRow("sought back from the end, then an end")
            << QStringList{"length 10000", "playing", "tick 9800", "tick 2000", "end"} << false;
        QTest::newRow("an error at the end") << QStringList{"length 10000", "playing", "tick 9800", "error", "end"}
                                             << false;
        QTest::newRow("the sound played to its end") << QStringList{"length 10000", "playing", "tick 9800", "end"}
                                                     << true;
        QTest::newRow("the picture's end") << QStringList{"length 10000", "playing", "tick 4878", "picture end"}
                                           << true;
    }

    void onlyTheEndOfThePreviewsSoundStopsIt()
    {
        QFETCH(QStringList, told);
        QFETCH(bool, stops);
        WorkingFolder folder;
        // ffmpeg builds a 3 s, 640 by 480 test picture with a sine tone, under the file name the
        // preview plays.
        QVERIFY(media::Run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x480:r=30:d=3",
                                      "-f", "lavfi", "-i", "sine=duration=3", "-c:v", "mpeg4", "-c:a", "pcm_s16le",
                                      "file:Mirvelanto.avi"}));
        Settings(1);
        kiosk::DrivenWindow window;
        window.StartPreview();
        QVERIFY(window.Preview());
        // Told at once, with no event handled meanwhile: the real player
        // has not said anything of its own yet.
        Phonon::MediaObject* player = window.Player();
        for (const QString& step : told) {
            // The number after the space is the length or tick in ms; steps without one give 0.
            const qint64 ms = step.section(' ', 1).toLongLong();
            if (step.startsWith("length"))
                emit player->totalTimeChanged(ms);
            else if (step == "playing")
                emit player->stateChanged(Phonon::PlayingState, Phonon::BufferingState);
            else if (step == "error")
                emit player->stateChanged(Phonon::ErrorState, Phonon::PlayingState);
            else if (step.startsWith("tick"))
                emit player->tick(ms);
            else if (step == "end")
                emit player->finished();
            else if (step == "picture end")
                QMetaObject::invokeMethod(&window, "VideoFinished");
        }
        // The preview pointer becomes null exactly when the told steps stop it.
        QCOMPARE(window.Preview() == nullptr, stops);
        window.StopVideoThread();
    }

    void failedJoinLeadsBackToPlacement()
    {
        WorkingFolder folder; // no video tool here: the join fails
        Settings(1);
        kiosk::RecordingBoxes boxes;
        kiosk::DrivenWindow window;
        kiosk::Click(window.Form()->buNext);
        kiosk::Click(window.Form()->buNext_2);
        QCOMPARE(window.currentIndex(), 2);
        // Lets the recording run for 300 ms before the join is asked for.
        kiosk::RunFor(300);
        OutputThread* recordingThreads = window.Output();

        // The failed join sends the visitor back to the placement page with a new set of threads
        // and no preview.
        kiosk::Click(window.Form()->laNext_3);
        QCOMPARE(window.currentIndex(), 1);
        QCOMPARE(window.Preview(), nullptr);
        QVERIFY(window.Output() && window.Output() != recordingThreads);
        QVERIFY(!window.Jobs()[0]->isActive());
        // The job is left inactive but still holds its clip, so recording can start over.
        QVERIFY(window.Jobs()[0]->hasVideo());
        const auto shown = boxes.Shown();
        QCOMPARE(int(shown.size()), 1);
        QVERIFY(shown[0].critical);
        QCOMPARE(shown[0].title, QStringLiteral("Ошибка"));
        QVERIFY(shown[0].text.contains(QStringLiteral("запишите")));
        // The visitor can record again.
        kiosk::Click(window.Form()->buNext_2);
        QCOMPARE(window.currentIndex(), 2);
        window.StopThreads();
    }

    void relativeMediaPathsAreTakenFromTheWorkingFolder()
    {
        WorkingFolder folder;
        QDir().mkdir("media");
        // The three media files are copied into a subfolder, so the relative paths resolve only
        // against the working folder.
        for (const std::string& file : {media.clip, media.sound, media.thumbnail})
            QVERIFY(QFile::copy(QString::fromStdString(file), "media/" + QFileInfo(QString::fromStdString(file)).fileName()));
        kiosk::Media relative = media;
        relative.clip = "media/clip.avi";
        relative.sound = "media/clip.wav";
        relative.thumbnail = "media/clip.png";
        QVERIFY(kiosk::WriteSettings("settings.ini", relative, 1, 1));
        // If the working folder were the application folder, the test could not tell which base
        // the paths were resolved against.
        QVERIFY(QDir::currentPath() != QCoreApplication::applicationDirPath());

        kiosk::DrivenWindow window;
        QCOMPARE(window.Form()->tumb0->pixmap(Qt::ReturnByValue).size(), QSize(160, 120));
        kiosk::Click(window.Form()->buNext);
        QVERIFY(window.Jobs()[0]->hasVideo());
        kiosk::Click(window.Form()->buNext_2);
        // The recording page loads the sound by its absolute path under the working folder.
        QCOMPARE(window.Player()->currentSource().url().toLocalFile(), QDir::current().absoluteFilePath("media/clip.wav"));
        kiosk::Click(window.Form()->laBack_3);
        window.StopThreads();
        window.StartPreview();
        // The preview, too, plays the finished video from the working folder.
        QCOMPARE(window.Player()->currentSource().url().toLocalFile(), QDir::current().absoluteFilePath("Mirvelanto.avi"));
        window.StopVideoThread();
        // An absolute path is returned unchanged.
        QCOMPARE(MainWindow::MediaPath("/srv/clips/a.avi"), QStringLiteral("/srv/clips/a.avi"));
    }

    // The page-5 pictures and their captions reach the deliveries; each
    // delivery that succeeds has added its journal line before its box
    // shows (the kiosk may end with the box open), one that fails adds none.
    void deliveriesAreWired_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QString>("savePath");
        QTest::addColumn<bool>("burnerStarts");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("burnerStarted");
        QTest::addColumn<QString>("journalled"); // the line's action and comment; empty: none

        // Expected boxes, written as title and text joined by a bar as JournalWatchingBoxes
        // records them.
        const QString copied = QStringLiteral("Сообщение|Копирование успешно завершено");
        const QString copyFailed =
            QStringLiteral("Ошибка|При копировании произошла ошибка\r\nПроверьте правильность пути для сохранения!");
        const QString flash = QStringLiteral("SAVE_FLASH;Сохранение на флеш");
        const QString disc = QStringLiteral("BURN_CD;Запись CD");
        QTest::newRow("flash picture") << "ToFlash" << "out/copy.avi" << true << QStringList{copied} << 0 << flash;
        QTest::newRow("flash caption") << "ToFlashtxt" << "out/copy.avi" << true << QStringList{copied} << 0 << flash;
        QTest::newRow("flash, missing folder")
            << "ToFlash" << "nowhere/copy.avi" << true << QStringList{copyFailed} << 0 << QString();
        QTest::newRow("disc picture") << "BurnCD" << "out/copy.avi" << true << QStringList() << 1 << disc;
        QTest::newRow("disc caption") << "BurnCDtxt" << "out/copy.avi" << true << QStringList() << 1 << disc;
        QTest::newRow("disc, burner not started")
            << "BurnCD" << "out/copy.avi" << false
            << QStringList{QStringLiteral("Ошибка|Не удалось запустить программу записи дисков.\r\nЗапись диска невозможна.")}
            << 1 << QString();
    }

    void deliveriesAreWired()
    {
        QFETCH(QString, clicked);
        QFETCH(QString, savePath);
        QFETCH(bool, burnerStarts);
        QFETCH(QStringList, boxes);
        QFETCH(int, burnerStarted);
        QFETCH(QString, journalled);

        WorkingFolder folder;
        QVERIFY(QDir().mkpath("out"));
        const QByteArray video = "the finished video";
        // Known contents let the copy be compared byte for byte.
        QVERIFY(WriteBytes("Mirvelanto.avi", video));
        // The save path and the last argument come from each row; the burner later receives that
        // last argument.
        QVERIFY(kiosk::WriteSettings("settings.ini", media, 1, 1, savePath, "e"));
        const QDateTime now(QDate(2024, 3, 9), QTime(7, 5, 3));
        // A fixed clock makes the journal line predictable; it is removed again after the window
        // is gone.
        StatisticLog::InstallClock([now] { return now; });
        // Both the boxes and the burner starter are installed before the window and outlive it.
        JournalWatchingBoxes shown;
        RecordingStarter starter(burnerStarts);

        {
            // The window is destroyed at the end of this scope, before the clock is removed and
            // the files are read.
            kiosk::DrivenWindow window;
            QLabel* picture = window.findChild<QLabel*>(clicked);
            QVERIFY(picture);
            kiosk::Click(picture);
        }
        StatisticLog::InstallClock({});

        QByteArray journal = kJournalHeader;
        if (!journalled.isEmpty())
            journal += QTextCodec::codecForName("Windows-1251")->fromUnicode("09.03.2024;07:05:03;" + journalled + ";\r\n");
        QCOMPARE(shown.shown, boxes);
        // Each snapshot taken while a box was open must equal the final journal, so a successful
        // delivery's line was written before its box, and a failed one leaves only the header.
        for (const QByteArray& meanwhile : shown.journalMeanwhile)
            QCOMPARE(meanwhile, journal);
        QCOMPARE(starter.starts.size(), burnerStarted);
        if (burnerStarted)
            QCOMPARE(starter.starts.first(),
                     QStringList({"/Q", "e", QDir::current().absoluteFilePath("Mirvelanto.iso")}));
        // The copy exists only after a successful flash delivery; disc rows and failures leave it
        // absent, and ReadBytes is expected to give an empty array.
        QCOMPARE(ReadBytes("out/copy.avi"), boxes.isEmpty() || boxes.first().startsWith("Ошибка") ? QByteArray() : video);
        QCOMPARE(ReadBytes("statistic.csv"), journal);
    }

    // Last ones: closing asks the application to quit.
    void closedWhileTheFailedJoinIsShown()
    {
        WorkingFolder folder; // no video tool here: the join fails
        Settings(1);
        kiosk::DrivenWindow window;
        // The boxes are created after the window and end before it; their first Critical box
        // closes the kiosk.
        ClosingBoxes boxes(window);
        kiosk::Click(window.Form()->buNext);
        kiosk::Click(window.Form()->buNext_2);
        kiosk::RunFor(300);

        // The failed join raises the one box, and that box ends the kiosk.
        kiosk::Click(window.Form()->laNext_3);
        QCOMPARE(int(boxes.Shown().size()), 1);
        // Nothing started again after the close: no worker, nor the trace
        // log that a new worker would take anew.
        QCOMPARE(window.Output(), nullptr);
        QCOMPARE(window.Input(), nullptr);
        QCOMPARE(FullLog::RefCount(), 0u);
    }

    void closeWaitsForEveryWorkerBeforeReleasingTheLog()
    {
        WorkingFolder folder;
        Settings(1, 3);
        kiosk::DrivenWindow window;
        kiosk::Click(window.Form()->buNext);
        // The latches are taken while the threads exist, because after the close the window's
        // pointers are null.
        std::vector<std::shared_ptr<platform::Latch>> ended{window.Input()->Finished(), window.Output()->Finished()};
        for (JobThread* job : window.Jobs())
            ended.push_back(job->Finished());
        // Starting the video thread makes the preview that the last latch belongs to.
        window.StartVideoThread();
        ended.push_back(window.Preview()->Finished());
        // Workers run for 200 ms, so the close finds them busy.
        kiosk::RunFor(200);

        // Every latch set right after AppClose returns shows that the close waited for each worker
        // before releasing the trace log.
        window.AppClose();
        for (const auto& latch : ended)
            QVERIFY(latch->IsSet());
        QCOMPARE(window.TraceLog(), nullptr);
        QCOMPARE(FullLog::RefCount(), 0u);
        // The full log was written to disk before it was released.
        QVERIFY(QFileInfo("full_log.csv").size() > 0);
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
