#pragma once

// The real kiosk program driven from outside, as at an installation: it is
// tapped through the X server (xdotool) and looked at through it (ffmpeg's
// screen grabber), so what a test sees is what a visitor would.

#include "support/KioskDriver.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <vector>

namespace realkiosk {

// Waits for the condition with a bound, so a fault fails instead of hanging.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Runs a tool to its end; true when it ended well. An X client runs on
// display when one is given, else on ours.
inline bool Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
                const QString& display = QString())
{
    QProcess tool;
    if (!display.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        tool.setProcessEnvironment(environment);
    }
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000))
        return false;
    if (output)
        *output = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// A visitor's tap, through XTEST as the touch screen gives it.
inline bool Tap(QPoint point, const QString& display = QString())
{
    return Run("xdotool", {"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"},
               nullptr, display);
}

// Whether a visible window that xdotool finds by the search given is there.
inline bool WindowFound(const QStringList& search, const QString& display = QString())
{
    QByteArray windows;
    return Run("xdotool", QStringList{"search", "--onlyvisible"} + search, &windows, display) && !windows.isEmpty();
}

// Whether the program has shown a window.
inline bool WindowShown(const QProcess& program, const QString& display = QString())
{
    return WindowFound({"--pid", QString::number(program.processId())}, display);
}

// Whether the live picture shows and the window takes taps again, read in
// the trace log: the writer posts a live frame only once the window has
// taken the one before, which it does back in its event loop, so a second
// post means that the step that started the capture threads is over and
// its end has been marked. A tap made before that would be one made while
// the kiosk was busy, which it drops.
inline bool LivePictureShown(const QString& traceLog)
{
    QFile file(traceLog);
    return file.open(QIODevice::ReadOnly) && file.readAll().count(";DrawImage;") >= 2;
}

// Where the widgets of the kiosk's pages lie on the screen when the real
// program shows its window full screen there: the same window, with a
// catalogue of the media's one clip, laid out off screen.
class WindowLayout {
public:
    explicit WindowLayout(const kiosk::Media& media) : folder(media)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.setGeometry(QGuiApplication::primaryScreen()->geometry());
        window.show();
    }
    bool Valid() const { return folder.valid; }
    MainWindowForm& Form() { return *window.Form(); }
    QSize Size() const { return window.size(); }
    QRect On(int page, QWidget* widget)
    {
        window.setCurrentIndex(page);
        QCoreApplication::processEvents();
        return QRect(window.geometry().topLeft() + widget->mapTo(&window, QPoint(0, 0)), widget->size());
    }

private:
    // The window reads its settings from the working directory, which is
    // a scratch one while the window lives.
    struct ScratchFolder {
        QTemporaryDir dir;
        QString previous = QDir::currentPath();
        bool valid;
        explicit ScratchFolder(const kiosk::Media& media)
            : valid(kiosk::WriteSettings(dir.filePath("settings.ini"), media, 1, 2) && QDir::setCurrent(dir.path()))
        {
        }
        ~ScratchFolder() { QDir::setCurrent(previous); }
    } folder;
    MainWindow window;
};

// Grabs a rectangle of the screen (on DISPLAY) a few times a second while
// it runs, into a file; each picture is packed RGB24.
class ScreenGrabber {
public:
    ScreenGrabber(QRect area, int perSecond, const QString& file) : area(area), file(file)
    {
        grabber.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        grabber.start("ffmpeg", {"-nostdin", "-v", "error", "-f", "x11grab", "-framerate", QString::number(perSecond),
                                 "-video_size", QString("%1x%2").arg(area.width()).arg(area.height()), "-i",
                                 QString::fromLocal8Bit(qgetenv("DISPLAY"))
                                     + QString("+%1,%2").arg(area.x()).arg(area.y()),
                                 "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", "file:" + file});
    }
    ~ScreenGrabber() { Stop(); }

    bool Started() { return grabber.waitForStarted(10000); }

    // The pictures taken so far, in order; grabbing goes on.
    std::vector<QByteArray> Pictures() const
    {
        QFile grabbed(file);
        const QByteArray data = grabbed.open(QIODevice::ReadOnly) ? grabbed.readAll() : QByteArray();
        const int size = area.width() * area.height() * 3;
        std::vector<QByteArray> pictures;
        for (int at = 0; size > 0 && at + size <= data.size(); at += size)
            pictures.push_back(data.mid(at, size));
        return pictures;
    }

    // Ends the grabbing; the pictures taken, in order.
    std::vector<QByteArray> Stop()
    {
        if (grabber.state() != QProcess::NotRunning) {
            grabber.terminate();
            if (!grabber.waitForFinished(10000)) {
                grabber.kill();
                grabber.waitForFinished(10000);
            }
        }
        return Pictures();
    }

private:
    QRect area;
    QString file;
    QProcess grabber;
};

} // namespace realkiosk
