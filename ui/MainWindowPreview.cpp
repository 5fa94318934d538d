// The preview of the finished video: its sound in the player, its picture
// from a VideoThread, the position slider between them.
#include "ui/MainWindow.h"

#include "pipeline/VideoThread.h"
#include "ui/MainWindowForm.h"
#include "ui/QGLImage.h"
#include "ui/QSliderEx.h"

#include <phonon/MediaObject>

namespace {

const char kFinishedVideo[] = "Mirvelanto.avi";

} // namespace

void MainWindow::ConnectPlayer()
{
    if (playerConnected)
        return;
    playerConnected = true;
    connect(player, SIGNAL(tick(qint64)), this, SLOT(VideoUpdate(qint64)));
    connect(player, SIGNAL(finished()), this, SLOT(VideoFinished()));
    connect(player, SIGNAL(totalTimeChanged(qint64)), this, SLOT(VideoTotalTimeChanged(qint64)));
}

void MainWindow::StartPreview()
{
    // The views still hold the last frame of the video played before (the
    // last visitor's, or this one's before "Назад"), and the new video's
    // first frame comes only after the page shows.
    form->img_4->Clear();
    if (secondView)
        secondView->Clear();
    ConnectPlayer();
    previewSoundPlaying = false;
    previewSourceSet = true;
    previewSoundAt = -1;
    previewSoundLength = -1;
    player->setCurrentSource(
        Phonon::MediaSource(QUrl::fromLocalFile(MediaPath(QString::fromLatin1(kFinishedVideo)))));
    player->play();
    form->progres->setSliderPosition(0);
    player->setTickInterval(1000);
    StartVideoThread();
}

void MainWindow::StartVideoThread()
{
    StopVideoThread();
    videoThread = new VideoThread(this);
    videoThreadEnded = videoThread->Finished();
    videoThread->OpenFile(MediaPath(QString::fromLatin1(kFinishedVideo)));
    videoThread->Resume();
}

void MainWindow::StopVideoThread()
{
    if (!videoThread)
        return;
    player->stop();
    previewSoundPlaying = false;
    videoThread->Stop();
    videoThread = nullptr;
}

bool MainWindow::OwnsPlayerSignal() const
{
    return sender() == player;
}

bool MainWindow::PreviewSoundAtItsEnd() const
{
    // Without any sound output the player plays on its own clock and gives
    // up seconds before the end (at once for a short video): there its end
    // says nothing about the picture. Only a position it has told counts: a
    // video shorter than the slack would otherwise end before it began.
    return previewSoundPlaying && player->state() != Phonon::ErrorState && previewSoundLength > 0
           && previewSoundAt > 0 && previewSoundAt >= previewSoundLength - kSoundEndSlackMs;
}

void MainWindow::VideoFinished()
{
    // The player also ends an older source (the clip's sound, a queued end
    // from before this preview), a source it could not open, and one it
    // had no sound output for; none may cut the picture short, which then
    // ends at its own end of file.
    if (OwnsPlayerSignal() && !PreviewSoundAtItsEnd())
        return;
    StopVideoThread();
}

void MainWindow::VideoOut(cv::Mat img)
{
    if (secondView)
        secondView->SetImage(img);
    form->img_4->SetImage(img);
}

void MainWindow::VideoUpdate(qint64 time)
{
    // Where the sound has got to tells its end from the player giving up.
    if (previewSoundPlaying)
        previewSoundAt = time;
    const int seconds = static_cast<int>(time / 1000);
    QSliderEx* slider = form->progres;
    // Only a move that really changes the value reaches VideoTick, which
    // clears the flag; set for any other it would swallow the next seek.
    const int bounded = qBound(slider->minimum(), seconds, slider->maximum());
    if (bounded == slider->value())
        return;
    sliderSetByPlayer = true;
    slider->setSliderPosition(seconds);
    if (slider->value() != bounded)
        sliderSetByPlayer = false; // the slider did not follow (held by the visitor)
}

void MainWindow::VideoTotalTimeChanged(qint64 time)
{
    if (previewSourceSet)
        previewSoundLength = time;
    form->progres->setMaximum(static_cast<int>(time / 1000));
}

void MainWindow::VideoTick(int time)
{
    if (sliderSetByPlayer) {
        sliderSetByPlayer = false;
        return;
    }
    if (!videoThread)
        return;
    const qint64 ms = static_cast<qint64>(time) * 1000;
    player->seek(ms);
    videoThread->SetPosition(ms);
    Pause(kSeekPauseMs);
}
