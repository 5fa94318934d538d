#pragma once

// Drives the real kiosk window from a program, as a visitor would: for the
// window tests, the end-to-end walk and the benchmarks. Nothing here blocks
// on a dialog or a pause the test did not ask for.

#include "core/UserMessages.h"
#include "join/MediaFixtures.h"
#include "support/TestMedia.h"
#include "pipeline/DrawEvent.h"
#include "pipeline/JobThread.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"
#include "ui/PageImages.h"
#include "ui/QGLImage.h"
#include "ui/QSliderEx.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <phonon/MediaObject>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kiosk {

// Lets the window's thread handle events until the condition holds or the
// time is up; true when it holds. Never enters a nested event loop, so a
// quit asked for meanwhile cannot end it early.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (condition())
            return true;
        if (clock.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
}

inline void RunFor(int ms)
{
    WaitFor([] { return false; }, ms);
}

// Message boxes that a test reads instead of a visitor.
class RecordingBoxes : public MessageBoxes {
public:
    struct Box {
        QString title;
        QString text;
        bool critical;
    };

    RecordingBoxes() : previous(InstallMessageBoxes(this)) {}
    ~RecordingBoxes() override { InstallMessageBoxes(previous); }

    void Critical(const QString& title, const QString& text) override { Add({title, text, true}); }
    void Information(const QString& title, const QString& text) override { Add({title, text, false}); }

    std::vector<Box> Shown()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return boxes;
    }

private:
    void Add(Box box)
    {
        std::lock_guard<std::mutex> lock(mutex);
        boxes.push_back(std::move(box));
    }

    std::mutex mutex;
    std::vector<Box> boxes;
    MessageBoxes* previous;
};

// The real window with the seams a test sets: its pauses are recorded (and
// taken only when asked), its processor count and pinning are the test's,
// and it may be shown only some of the screens.
class DrivenWindow : public MainWindow {
public:
    using MainWindow::CreateSecondScreen;
    using MainWindow::MakeResultVideo;
    using MainWindow::SetRecord;
    using MainWindow::ShowJobParams;
    using MainWindow::ShowTumbs;
    using MainWindow::StartPreview;
    using MainWindow::StartThreads;
    using MainWindow::StartVideoThread;
    using MainWindow::StopThreads;
    using MainWindow::StopVideoThread;
    using MainWindow::UpdateSecondScreen;

    std::vector<int> pauses;
    // Pauses of the capture threads' stop taken while a preview ran.
    int stopPausesWhilePreviewing = 0;
    bool realPauses = false;
    int processors = 0; // 0: the machine's
    bool realPinning = false;
    std::vector<std::pair<int, uint32_t>> pins; // job index, mask
    int screenLimit = -1; // how many screens the window is shown; -1: all

    // Preview frames as they reach the window to be drawn, the first
    // keepPreviewFrames of them since the list was last cleared, with the
    // moment and the player's position then.
    struct PreviewFrame {
        cv::Mat image; // RGB, as drawn into img_4
        std::chrono::steady_clock::time_point at;
        qint64 soundMs;
    };
    std::vector<PreviewFrame> previewFrames;
    size_t keepPreviewFrames = 0;

    // The jobs that run now, in index order.
    std::vector<JobThread*> Jobs() const
    {
        std::vector<JobThread*> jobs;
        for (int i = 0; i < JobCount(); ++i) {
            if (JobThread* job = Job(i))
                jobs.push_back(job);
        }
        return jobs;
    }

    bool event(QEvent* e) override
    {
        if (e->type() == DrawEvent::kType && previewFrames.size() < keepPreviewFrames) {
            const auto* draw = static_cast<DrawEvent*>(e);
            if (draw->kind == DrawEvent::PreviewFrame)
                previewFrames.push_back({draw->image.clone(), std::chrono::steady_clock::now(), Player()->currentTime()});
        }
        return MainWindow::event(e);
    }

protected:
    void Pause(int ms) override
    {
        pauses.push_back(ms);
        if (ms == kStopPauseMs && Preview())
            ++stopPausesWhilePreviewing;
        if (realPauses)
            MainWindow::Pause(ms);
    }
    int ProcessorCount() override { return processors > 0 ? processors : MainWindow::ProcessorCount(); }
    void PinJobThread(JobThread* job, uint32_t mask) override
    {
        pins.emplace_back(job->index(), mask);
        if (realPinning)
            MainWindow::PinJobThread(job, mask);
    }
    QList<QScreen*> Screens() const override
    {
        QList<QScreen*> all = MainWindow::Screens();
        if (screenLimit >= 0 && all.size() > screenLimit)
            all = all.mid(0, screenLimit);
        return all;
    }
};

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A press and a release at one point, as a finger on the touch screen. A
// button is clicked as such: in a window never shown it has no size yet.
inline void Click(QWidget* widget, QPoint pos = QPoint(-1, -1))
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->isVisible()) {
        button->click();
        return;
    }
    if (pos.x() < 0)
        pos = widget->rect().center();
    SendMouse(widget, QEvent::MouseButtonPress, pos);
    SendMouse(widget, QEvent::MouseButtonRelease, pos);
}

// Where a finger taps the widget: its centre on the screen.
inline QPoint ScreenCentre(const QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// Real input through the X server (XTEST), as the kiosk's touch screen
// gives it: xdotool runs the commands while this thread goes on handling
// events, so input made while the window is busy queues up in the server
// as it does on the kiosk. False, with the reason, when xdotool failed.
inline bool RealInput(const QStringList& commands, int timeoutMs, std::string& error)
{
    QProcess xdotool;
    xdotool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xdotool.start(QStringLiteral("xdotool"), commands);
    if (!xdotool.waitForStarted(10000)) {
        error = "xdotool did not start (Debian package xdotool)";
        return false;
    }
    if (!WaitFor([&xdotool] { return xdotool.state() == QProcess::NotRunning; }, timeoutMs)) {
        xdotool.kill();
        xdotool.waitForFinished(5000);
        error = "xdotool did not end";
        return false;
    }
    if (xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0) {
        error = "xdotool failed: " + commands.join(' ').toStdString();
        return false;
    }
    return true;
}

// xdotool's commands that move the pointer to a point.
inline QStringList MoveTo(QPoint point)
{
    return {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
}

// A visitor's double tap at a point: two clicks gapMs apart.
inline QStringList DoubleTapAt(QPoint point, int gapMs = 150)
{
    return MoveTo(point) + QStringList{"click", "--repeat", "2", "--delay", QString::number(gapMs), "1"};
}

inline bool MakeMedia(const QString& folder, double clipSeconds, Media& media, std::string& error)
{
    return MakeMedia(folder.toStdString(), clipSeconds, media, error);
}

// settings.ini with the given clips (all the same media), thread count,
// flash-drive destination (empty: the save dialog asks) and disc writer.
inline bool WriteSettings(const QString& path, const Media& media, int clips, int threadCount,
                          const QString& savePath = QString(), const QString& recorder = QStringLiteral("d"))
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text = "[Main]\nCount=" + QByteArray::number(clips) + "\nSavePath=" + savePath.toUtf8()
                      + "\nRecorder=" + recorder.toUtf8() + "\nThreadCount=" + QByteArray::number(threadCount) + "\n";
    for (int i = 1; i <= clips; ++i) {
        text += "[Item" + QByteArray::number(i) + "]\nName=Клип " + QByteArray::number(i) + "\nVideo="
                + QByteArray::fromStdString(media.clip) + "\nAudio=" + QByteArray::fromStdString(media.sound)
                + "\nTumb=" + QByteArray::fromStdString(media.thumbnail) + "\n";
    }
    return file.write(text) == text.size();
}

// The video tool and its template under folder/vd, as an installation has them.
inline bool InstallVideoTool(const QString& toolDir, const QString& folder)
{
    QDir(folder).mkpath(QStringLiteral("vd"));
    const QString tool = folder + "/vd/vdub";
    const QString script = folder + "/vd/join.vcf";
    QFile::remove(tool);
    QFile::remove(script);
    return QFile::copy(toolDir + "/vdub", tool) && QFile::copy(toolDir + "/join.vcf", script);
}

// A visitor's walk through the real window in a working folder of its own.
// Each step returns false with Error() set when the window did not do what
// a visitor would see it do. Steps are meant to be taken in page order:
// Open, LeaveChoice, DragHead, ..., and again from ChooseClip for the next
// visitor.
class KioskWalk {
public:
    struct Options {
        QString toolDir; // where vdub and join.vcf were built
        int clips = 1;
        int threadCount = 2;
        double clipSeconds = 12;
        bool realPauses = false;
        int timeoutMs = 60000; // for each wait
        QString savePath;                  // the flash-drive copy; empty: the save dialog asks
        QString recorder = QStringLiteral("d"); // the disc writer
    };

    explicit KioskWalk(Options walkOptions) : options(std::move(walkOptions)), previous(QDir::currentPath()) {}
    ~KioskWalk()
    {
        window.reset();
        QDir::setCurrent(previous);
    }

    const std::string& Error() const { return error; }
    DrivenWindow& Window() { return *window; }
    MainWindowForm& Form() { return *window->Form(); }
    RecordingBoxes& Boxes() { return boxes; }
    QString Folder() const { return folder.path(); }
    QString File(const QString& name) const { return folder.filePath(name); }

    // The working folder with media, settings and the video tool; the camera
    // stand-in in place of the camera; the window built and shown full
    // screen on the first screen.
    bool Open()
    {
        if (!folder.isValid())
            return Fail("no temporary folder");
        if (!MakeMedia(folder.path(), options.clipSeconds, media, error))
            return false;
        if (!WriteSettings(folder.filePath("settings.ini"), media, options.clips, options.threadCount,
                           options.savePath, options.recorder))
            return Fail("cannot write settings.ini");
        if (!InstallVideoTool(options.toolDir, folder.path()))
            return Fail("cannot copy the video tool from " + options.toolDir.toStdString());
        qputenv("MIRVELANTO_CAMERA", QByteArray::fromStdString(media.camera));
        QDir::setCurrent(folder.path());
        RegisterPageImages();

        window = std::make_unique<DrivenWindow>();
        window->realPauses = options.realPauses;
        QScreen* first = QGuiApplication::screens().value(0);
        window->winId();
        if (first) {
            window->windowHandle()->setScreen(first);
            window->setGeometry(first->geometry());
        }
        // Shown as the kiosk shows itself, but without asking for
        // activation, which the mirror's focus rule would then have to win.
        window->setWindowState(window->windowState() | Qt::WindowFullScreen);
        window->show();
        if (!WaitFor([this] { return window->isVisible() && window->windowHandle()->isExposed(); },
                     options.timeoutMs))
            return Fail("the window was never shown");
        return Expect(window->currentIndex() == 0, "the window does not start on page 1");
    }

    // Page 1: a thumbnail cell.
    bool ChooseClip(int cell)
    {
        if (window->currentIndex() != 0)
            return Fail("not on page 1");
        QLabel* const cells[] = {Form().tumb0, Form().tumb1, Form().tumb2, Form().tumb3,
                                 Form().tumb4, Form().tumb5, Form().tumb6, Form().tumb7};
        Click(cells[cell]);
        return Expect(cells[cell]->frameShape() == QFrame::Box, "the chosen cell is not framed");
    }

    // Page 1 -> 2: the live picture of the clip with the camera's heads.
    // With doubleTap, a visitor's double tap on "Далее" through the X
    // server, its taps gapMs apart, where page 2's "Далее" lies under the
    // same spot.
    bool LeaveChoice(bool doubleTap = false, int gapMs = 150)
    {
        if (doubleTap) {
            const QPoint spot = ScreenCentre(Form().buNext);
            if (!Tap(DoubleTapAt(spot, gapMs)))
                return false;
            if (window->currentIndex() == 1 && !Form().buNext_2->rect().contains(Form().buNext_2->mapFromGlobal(spot)))
                return Fail("page 2's \"Далее\" is not under page 1's");
        } else {
            Click(Form().buNext);
        }
        if (window->currentIndex() != 1)
            return Fail("\"Далее\" did not lead to page 2 but to page " + std::to_string(window->currentIndex() + 1));
        return WaitForLiveFrame(Form().img_2, "no live frame reached img_2");
    }

    // Page 2 -> 1: "Назад".
    bool BackToChoice()
    {
        Click(Form().buBack_2);
        return Expect(window->currentIndex() == 0, "\"Назад\" on page 2 did not lead to page 1");
    }

    // Page 2: drags the left or right head by a distance on the live view;
    // true when every job's head moved by the distance in clip pixels.
    bool DragHead(bool left, QPoint distance)
    {
        QGLImage* view = Form().img_2;
        const QPoint from(left ? view->width() / 4 : view->width() * 3 / 4, view->height() / 2);
        const std::vector<JobThread*> jobs = window->Jobs();
        if (jobs.empty())
            return Fail("no compositing threads");
        std::vector<QPointF> before;
        for (JobThread* job : jobs)
            before.emplace_back(left ? job->leftX() : job->rightX(), left ? job->leftY() : job->rightY());
        SendMouse(view, QEvent::MouseButtonPress, from);
        SendMouse(view, QEvent::MouseMove, from + distance);
        SendMouse(view, QEvent::MouseButtonRelease, from + distance);
        const int dx = MainWindow::DragDistance(distance.x(), view->GetWidth(), view->width());
        const int dy = MainWindow::DragDistance(distance.y(), view->GetHeight(), view->height());
        for (size_t i = 0; i < jobs.size(); ++i) {
            const QPointF now(left ? jobs[i]->leftX() : jobs[i]->rightX(), left ? jobs[i]->leftY() : jobs[i]->rightY());
            const QPointF expected(static_cast<int>(before[i].x()) + dx, static_cast<int>(before[i].y()) + dy);
            if (now != expected || (dx == 0 && dy == 0))
                return Fail("the drag did not move the head of job " + std::to_string(i));
        }
        return true;
    }

    // Page 2: the keying tolerance slider; true when every job took it.
    bool SetSensitivity(int value)
    {
        Form().hsSensitivity->setValue(value);
        for (JobThread* job : window->Jobs()) {
            if (job->colorDiff() != value)
                return Fail("a job did not take the slider's value");
        }
        return true;
    }

    // Page 2 -> 3, then records for ms of the window's time.
    bool Record(int ms)
    {
        Click(Form().buNext_2);
        if (window->currentIndex() != 2)
            return Fail("\"Далее\" on page 2 did not lead to page 3");
        for (JobThread* job : window->Jobs()) {
            if (!job->isActive())
                return Fail("a job is not recording");
        }
        recordStarted.start();
        if (!WaitForLiveFrame(Form().img_3, "no live frame reached img_3"))
            return false;
        WaitFor([this, ms] { return recordStarted.elapsed() >= ms; }, ms + options.timeoutMs);
        return true;
    }

    // Page 3 -> 4: the join, then the finished video plays; the first
    // preview frames are kept (DrivenWindow::previewFrames). With
    // tapsDuringJoin the arrow is tapped through the X server, and 0.4 s
    // later, while the window joins, the visitor taps where page 4's
    // position slider and "Далее" will be.
    bool FinishRecording(bool tapsDuringJoin = false)
    {
        recordedMs = recordStarted.elapsed();
        window->previewFrames.clear();
        window->keepPreviewFrames = std::max(window->keepPreviewFrames, kPreviewFramesKept);
        if (tapsDuringJoin) {
            const QStringList click = {QStringLiteral("click"), QStringLiteral("1")};
            if (!Tap(MoveTo(ScreenCentre(Form().laNext_3)) + click + QStringList{"sleep", "0.4"}
                     + MoveTo(ScreenCentre(Form().progres)) + click + MoveTo(ScreenCentre(Form().buNext_4)) + click))
                return false;
        } else {
            Click(Form().laNext_3);
        }
        if (window->currentIndex() != 3)
            return Fail("the end of the recording did not lead to page 4");
        if (!window->Preview())
            return Fail("no preview thread after the join");
        return Expect(WaitFor([this] { return !window->previewFrames.empty(); }, options.timeoutMs),
                      "no frame of the finished video reached img_4");
    }

    // Page 4: a click on the position slider at a fraction of its length;
    // true when it seeked (the window paused after a seek).
    bool SeekPreview(double fraction)
    {
        QSliderEx* slider = Form().progres;
        if (!WaitFor([slider] { return slider->maximum() > 0; }, options.timeoutMs))
            return Fail("the player never told the video's length");
        if (!window->Preview())
            return Fail("the preview ended before the seek");
        const size_t pausesBefore = window->pauses.size();
        // A click on the second the slider shows changes nothing and seeks
        // nothing; a slow machine may have played a short video that far
        // already: then the click goes to the other end.
        if (slider->value() == static_cast<int>(fraction * slider->maximum()))
            fraction = 1.0 - fraction;
        const int expected = static_cast<int>(fraction * slider->maximum());
        SendMouse(slider, QEvent::MouseButtonRelease, QPoint(static_cast<int>(fraction * slider->width()) + 1,
                                                              slider->height() / 2));
        if (slider->value() != expected)
            return Fail("the slider did not jump to the click");
        if (window->pauses.size() != pausesBefore + 1 || window->pauses.back() != MainWindow::kSeekPauseMs)
            return Fail("the click did not seek");
        return true;
    }

    // Page 4 -> 5.
    bool LeavePreview()
    {
        Click(Form().buNext_4);
        if (window->currentIndex() != 4)
            return Fail("\"Далее\" did not lead to page 5");
        return Expect(window->Preview() == nullptr, "the preview still runs on page 5");
    }

    // Page 5 -> 1.
    bool GoHome()
    {
        Click(Form().buHome);
        return Expect(window->currentIndex() == 0, "\"На первую\" did not lead to page 1");
    }

    // Page 5: the flash-drive picture, or its caption; true when the visitor
    // was told that the copy is done (the success box, and no other).
    bool SaveToFlash(bool caption = false)
    {
        if (window->currentIndex() != 4)
            return Fail("not on page 5");
        const size_t before = boxes.Shown().size();
        Click(caption ? Form().ToFlashtxt : Form().ToFlash);
        const auto shown = boxes.Shown();
        if (shown.size() != before + 1)
            return Fail("the copy showed " + std::to_string(shown.size() - before) + " boxes");
        const RecordingBoxes::Box& box = shown.back();
        return Expect(!box.critical && box.title == QStringLiteral("Сообщение")
                          && box.text == QStringLiteral("Копирование успешно завершено"),
                      "the copy failed: " + box.title.toStdString() + ": " + box.text.toStdString());
    }

    // Page 5: the disc picture, or its caption; true when the disc image was
    // made and no box was shown (the burner then runs on by itself). With
    // doubleTap, a visitor's double tap through the X server, its taps
    // gapMs apart.
    bool BurnDisc(bool caption = false, bool doubleTap = false, int gapMs = 150)
    {
        if (window->currentIndex() != 4)
            return Fail("not on page 5");
        const size_t before = boxes.Shown().size();
        QLabel* picture = caption ? Form().BurnCDtxt : Form().BurnCD;
        if (doubleTap) {
            if (!Tap(DoubleTapAt(ScreenCentre(picture), gapMs)))
                return false;
        } else {
            Click(picture);
        }
        const auto shown = boxes.Shown();
        if (shown.size() != before)
            return Fail("the disc showed a box: " + shown.back().title.toStdString() + ": "
                        + shown.back().text.toStdString());
        return Expect(QFile::exists(File(QStringLiteral("Mirvelanto.iso"))), "no disc image was made");
    }

    // Rewrites settings.ini with another flash-drive destination and disc
    // writer and has the window read it again, as a restart of the kiosk
    // would; on page 1, between visitors.
    bool ChangeDeliverySettings(const QString& savePath, const QString& recorder)
    {
        if (window->currentIndex() != 0)
            return Fail("not on page 1");
        if (!WriteSettings(folder.filePath("settings.ini"), media, options.clips, options.threadCount, savePath,
                           recorder))
            return Fail("cannot write settings.ini");
        window->LoadSettings();
        return Expect(window->Settings().SavePath == savePath && window->Settings().Recorder == recorder,
                      "the window did not take the new settings");
    }

    // Milliseconds between the start and the end of the last recording.
    qint64 RecordedMs() const { return recordedMs; }

    // Preview frames that FinishRecording keeps at least.
    static constexpr size_t kPreviewFramesKept = 2;

private:
    // Real input through the X server, then a while for whatever it left
    // queued to act.
    bool Tap(const QStringList& commands)
    {
        if (!RealInput(commands, options.timeoutMs, error))
            return false;
        RunFor(300);
        return true;
    }

    bool Fail(const std::string& why)
    {
        error = why;
        return false;
    }
    bool Expect(bool condition, const std::string& why) { return condition || Fail(why); }

    bool WaitForLiveFrame(QGLImage* view, const char* why)
    {
        // A frame drawn from now on: the view's pixels change.
        const std::vector<unsigned char> old = Pixels(view);
        return Expect(WaitFor([view, &old] { return view->GetWidth() > 0 && Pixels(view) != old; },
                              options.timeoutMs),
                      why);
    }

    static std::vector<unsigned char> Pixels(QGLImage* view)
    {
        const unsigned char* data = view->GetData();
        if (!data)
            return {};
        return std::vector<unsigned char>(data, data + size_t(view->GetWidth()) * view->GetHeight() * 3);
    }

    Options options;
    QString previous;
    QTemporaryDir folder;
    Media media;
    RecordingBoxes boxes;
    std::unique_ptr<DrivenWindow> window;
    std::string error;
    QElapsedTimer recordStarted;
    qint64 recordedMs = 0;
};

} // namespace kiosk
