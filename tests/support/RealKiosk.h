#pragma once

// The real kiosk program driven from outside, as at an installation: it is
// tapped through the X server (xdotool) and looked at through it (ffmpeg's
// screen grabber), so what a test sees is what a visitor would.

#include "support/KioskDriver.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowForm.h"
#include "ui/PageImages.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <string>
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

// Whether the process has the file open (any of its descriptors on it).
// A file not made yet is open nowhere; a descriptor closed while it is
// looked at names nothing (its link reads as empty, as that file's
// canonical path does).
inline bool HoldsOpen(qint64 pid, const QString& file)
{
    const QString target = QFileInfo(file).canonicalFilePath();
    if (target.isEmpty())
        return false;
    const QString fds = QString("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(fds + "/" + fd) == target)
            return true;
    }
    return false;
}

// Runs a tool to its end; true when it ended well. An X client runs on
// display when one is given, else on ours.
inline bool Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
                const QString& display = QString(), int timeoutMs = 10000)
{
    QProcess tool;
    if (!display.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        tool.setProcessEnvironment(environment);
    }
    tool.start(program, arguments);
    if (!tool.waitForFinished(timeoutMs))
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

// Pictures as small grey thumbnails, kThumbnail bytes each, so that a
// frame of a video and the same frame drawn on the screen at any size
// compare alike.
constexpr int kThumbnailWidth = 32;
constexpr int kThumbnailHeight = 24;
constexpr int kThumbnail = kThumbnailWidth * kThumbnailHeight;

inline QString ThumbnailFilter()
{
    return QString("scale=%1:%2,format=gray").arg(kThumbnailWidth).arg(kThumbnailHeight);
}

// A picture file as a thumbnail; empty when it cannot be read.
inline QByteArray PictureThumbnail(const QString& file)
{
    QByteArray picture;
    Run("ffmpeg", {"-nostdin", "-v", "error", "-i", "file:" + file, "-vf", ThumbnailFilter(), "-f", "rawvideo", "-"},
        &picture);
    return picture.size() == kThumbnail ? picture : QByteArray();
}

// Where a visitor taps on the way to the preview, where page 4 shows the
// video, and the screen these lie on; then the way on to page 5, its
// deliveries, and what page 5 shows where its flash-drive picture lies.
struct WalkPlaces {
    QPoint firstClip, next1, next2, next3;
    QRect preview;
    QSize screen;
    QPoint next4, toFlash, burnCd;
    QRect flashPicture;
    QByteArray flashThumbnail;
};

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
    WalkPlaces Walk()
    {
        MainWindowForm& form = Form();
        const QRect flash = On(4, form.ToFlash);
        QTemporaryDir scratch;
        const QString shot = scratch.filePath("page5.png");
        window.grab(QRect(form.ToFlash->mapTo(&window, QPoint(0, 0)), form.ToFlash->size())).save(shot);
        return {On(0, form.tumb0).center(), On(0, form.buNext).center(), On(1, form.buNext_2).center(),
                On(2, form.laNext_3).center(), On(3, form.img_4), Size(), On(3, form.buNext_4).center(),
                flash.center(), On(4, form.BurnCD).center(), flash, PictureThumbnail(shot)};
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

// What a test of the real program needs before its walk to the preview:
// the media (a 20 s clip and the camera) and where the taps lie.
inline bool PrepareWalk(const QString& folder, kiosk::Media& media, WalkPlaces& places, std::string& error)
{
    RegisterPageImages();
    if (!kiosk::MakeMedia(folder, 20, media, error))
        return false;
    WindowLayout layout(media);
    if (!layout.Valid())
        return (error = "the window's scratch folder could not be made"), false;
    places = layout.Walk();
    if (places.flashThumbnail.isEmpty())
        return (error = "page 5 could not be pictured"), false;
    return true;
}

// Every frame of a video file as a thumbnail, in order.
inline QByteArray VideoThumbnails(const QString& video)
{
    QByteArray frames;
    Run("ffmpeg", {"-nostdin", "-v", "error", "-i", "file:" + video, "-map", "0:v:0", "-vf", ThumbnailFilter(), "-f",
                   "rawvideo", "-"},
        &frames, QString(), 120000);
    return frames.left(frames.size() - frames.size() % kThumbnail);
}

// What a rectangle of the screen (of display, or DISPLAY) shows now, as a
// thumbnail; empty when it could not be grabbed.
inline QByteArray ScreenThumbnail(QRect area, const QString& display = QString())
{
    QByteArray picture;
    const QString screen = display.isEmpty() ? QString::fromLocal8Bit(qgetenv("DISPLAY")) : display;
    Run("ffmpeg", {"-nostdin", "-v", "error", "-f", "x11grab", "-video_size",
                   QString("%1x%2").arg(area.width()).arg(area.height()), "-i",
                   screen + QString("+%1,%2").arg(area.x()).arg(area.y()),
                   "-frames:v", "1", "-vf", ThumbnailFilter(), "-f", "rawvideo", "-"},
        &picture);
    return picture.size() == kThumbnail ? picture : QByteArray();
}

// The mean difference, per pixel, between two thumbnails.
inline double ThumbnailDistance(const char* a, const char* b)
{
    long total = 0;
    for (int i = 0; i < kThumbnail; ++i)
        total += std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i])));
    return double(total) / kThumbnail;
}

// How far apart (mean grey levels) a picture of the screen may be from what
// the laid-out window shows there and still be the same page.
constexpr double kSamePicture = 4.0;

// Whether page 5 shows on display: its flash-drive picture lies where the
// layout put it.
inline bool DeliveryPageShown(const WalkPlaces& places, const QString& display = QString())
{
    const QByteArray picture = ScreenThumbnail(places.flashPicture, display);
    return !picture.isEmpty()
           && ThumbnailDistance(picture.constData(), places.flashThumbnail.constData()) <= kSamePicture;
}

} // namespace realkiosk
