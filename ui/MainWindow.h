#pragma once

#include "core/AppSettings.h"
#include "core/FonRecord.h"
#include "pipeline/FrameSource.h"
#include "pipeline/StageStopper.h"
#include "platform/Latch.h"
#include "ui/MultiPageWidget.h"

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

class FullLog;
class InputThread;
class JobThread;
class MainWindowForm;
class OutputThread;
class QGLImage;
class QLabel;
class QScreen;
class StatisticLog;
class VideoThread;

namespace Phonon {
class MediaObject;
}

// The kiosk's one full-screen window: the five pages a visitor walks (clip
// choice, head placement, recording, preview, delivery), the worker threads
// behind them, the sound player, the second-monitor mirror and the journal.
// Everything here runs on the window's thread; the workers reach it only by
// posting draw events and by a queued VideoFinished.
//
// Relative catalogue paths and the finished video are taken from the working
// directory, where "settings.ini" is read and the join writes.
class MainWindow : public MultiPageWidget {
    Q_OBJECT

public:
    static constexpr int kMaxJobThreads = 20;
    static constexpr int kStopPauseMs = 1000;
    static constexpr int kSeekPauseMs = 100;
    static constexpr int kMirrorIntervalMs = 200;
    // How far before the end of the preview's sound the player may last
    // tell its position when the sound plays to its end: a tick a second.
    static constexpr int kSoundEndSlackMs = 1500;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

    void LoadSettings();

    // The job count for the setting, clamped to 0..20 (0: automatic).
    static int ClampThreadCount(int threadCount);
    // What StartThreads does with the automatic count on p processors: the
    // job count, and whether the jobs are pinned.
    static int AutomaticJobCount(int processors);
    // Affinity mask of job i on p processors.
    static uint32_t PinningMask(int jobIndex, int processors);
    // A mouse distance on the live view in clip pixels.
    static int DragDistance(int mouseDistance, int frameSize, int widgetSize);

    // The file a relative catalogue path names: in the working directory.
    static QString MediaPath(const QString& path);

    // For tests and benchmarks that drive the window.
    const AppSettings& Settings() const { return settings; }
    const FonRecord& SelectedClip() const { return selectedClip; }
    int FirstTumb() const { return firstTumb; }
    int JobCount() const { return jobCount; }
    JobThread* Job(int index) const;
    InputThread* Input() const { return inputThread; }
    OutputThread* Output() const { return outputThread; }
    VideoThread* Preview() const { return videoThread; }
    Phonon::MediaObject* Player() const { return player; }
    MainWindowForm* Form() const { return form; }
    QWidget* Mirror() const { return secondScreen; }
    QGLImage* MirrorView() const { return secondView; }
    bool MirrorTimerActive() const { return timer.isActive(); }
    const QPixmap& ScaledBackground() const { return scaledBackground; }
    // The trace log, null after AppClose.
    FullLog* TraceLog() const { return log; }
    // What the next camera threads open as the camera: benchmarks wrap the
    // camera to know when each of its frames was taken.
    void SetCameraOpener(FrameSourceOpener opener) { cameraOpener = std::move(opener); }

public slots:
    void DrawCamImage(cv::Mat img);
    void VideoOut(cv::Mat img);
    void ScaleLeft(double step);
    void ScaleRigth(double step);
    void stateUseLeftChanged(bool state);
    void stateUseRigthChanged(bool state);
    void setColorDiffValue(int val);
    void setTransparentBorderValue(int val);
    void setIterationBorderValue(int val);
    void StepCountClick1();
    void StepCountClick2();
    void StepCountClick3();
    void StepCountClick4();
    void Back_2();
    void Back_3();
    void Back_4();
    void Back_5();
    void Next_1();
    void Next_2();
    void Next_3();
    void Next_4();
    void GoHome();
    void BackTumb();
    void NextTumb();
    void onTime();
    void doPageChanged(int index);
    void AppMin();
    void AppClose();
    void VideoFinished();
    void VideoTick(int time);
    void VideoUpdate(qint64 time);
    void VideoTotalTimeChanged(qint64 time);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    // Seams: tests replace what would block, or what depends on the machine.
    // The window's pauses (the stop sequence and the pause after a seek).
    virtual void Pause(int ms);
    // Processors of the system, and pinning a job thread to a mask.
    virtual int ProcessorCount();
    virtual void PinJobThread(JobThread* job, uint32_t mask);
    // The screens the mirror may use.
    virtual QList<QScreen*> Screens() const;

    void StartThreads();
    void StopThreads();
    void SetRecord(bool record);
    bool MakeResultVideo();

    void StartPreview();
    void StartVideoThread();
    void StopVideoThread();

    void ShowJobParams();
    void ShowTumbs();

    void CreateSecondScreen();
    void UpdateSecondScreen();
    void StartTimer();
    void StopTimer();

    void SaveToFlash();
    void BurnToCD();

private:
    bool ThreadsRunning() const;
    void LoadSelectedClip();
    void CheckStepButtons(int checked);
    void SetStepCount(int count);
    void SelectTumb(int cell);
    void ConnectPlayer();
    bool OwnsPlayerSignal() const;
    bool PreviewSoundAtItsEnd() const;
    // scaledBackground anew for the window's size.
    void ScaleBackground();
    // The screen the kiosk's window lies on.
    QScreen* KioskScreen() const;
    void DeleteSecondScreen();
    void OnScreenRemoved(QScreen* screen);
    void StopEverything();

    MainWindowForm* form;
    OutputThread* outputThread = nullptr;
    InputThread* inputThread = nullptr;
    FrameSourceOpener cameraOpener = OpenCameraSource;
    std::array<JobThread*, kMaxJobThreads> jobThreads{};
    int jobCount = 0;
    VideoThread* videoThread = nullptr;
    std::shared_ptr<platform::Latch> videoThreadEnded; // set once the last preview thread has gone
    Phonon::MediaObject* player = nullptr;
    bool playerConnected = false;
    // The player's source that the preview plays; finished() of any other
    // (the clip's sound, a source that failed) leaves the picture alone.
    bool previewSourceSet = false;
    bool previewSoundPlaying = false;
    // Where the player said it was in the preview's sound while playing it,
    // and how long it said that is; -1 until said.
    qint64 previewSoundAt = -1;
    qint64 previewSoundLength = -1;
    AppSettings settings;
    FonRecord selectedClip;
    int firstTumb = 0;
    std::array<QLabel*, 8> tumbs{};
    int dragStartX = 0;
    int dragStartY = 0;
    bool sliderSetByPlayer = false;
    QPoint pressPos;
    bool dragging = false;
    bool dragLeft = false;
    QTimer timer;
    QWidget* secondScreen = nullptr;
    QGLImage* secondView = nullptr;
    std::array<QWidget*, 5> pages{};
    QImage background;
    QPixmap scaledBackground;
    QImage mirrorPicture; // page 1 or 5 over the background, drawn anew on each refresh
    StatisticLog* statisticLog = nullptr;
    FullLog* log = nullptr;
    // Set by AppClose: a step that was waiting meanwhile (on a box) starts
    // nothing again.
    bool closed = false;
};
