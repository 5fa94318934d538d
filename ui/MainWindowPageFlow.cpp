// The visitor's walk through the pages, and the capture threads behind it.
// Each step may hold the window's thread for seconds; the input a visitor
// makes meanwhile is dropped at its end (StaleInput), not handed to the page
// that follows.
#include "ui/MainWindow.h"

#include "core/RegularFile.h"
#include "core/UserMessages.h"
#include "pipeline/InputThread.h"
#include "pipeline/JobThread.h"
#include "pipeline/OutputThread.h"
#include "pipeline/VideoMaker.h"
#include "platform/Clock.h"
#include "platform/LargeBlocks.h"
#include "platform/TerminationSignals.h"
#include "ui/MainWindowForm.h"
#include "ui/StaleInput.h"

#include <QSlider>
#include <phonon/MediaObject>

namespace {

const char kRecording[] = "capture.avi";
const char kFinishedVideo[] = "Mirvelanto.avi";

} // namespace

int MainWindow::AutomaticJobCount(int processors)
{
    const int count = processors > 1 ? processors - 1 : 1;
    return count > kMaxJobThreads ? kMaxJobThreads : count;
}

uint32_t MainWindow::PinningMask(int jobIndex, int processors)
{
    // Bit 0, the first processor, is left to the window, camera and writer.
    if (processors < 1)
        processors = 1;
    const int bit = (jobIndex + 1) % processors;
    return bit < 32 ? (uint32_t{1} << bit) : 0;
}

void MainWindow::Pause(int ms)
{
    platform::SleepMs(ms);
}

int MainWindow::ProcessorCount()
{
    return outputThread ? outputThread->GetProcessorCount() : 1;
}

void MainWindow::PinJobThread(JobThread* job, uint32_t mask)
{
    job->SetAffinity(mask);
}

bool MainWindow::ThreadsRunning() const
{
    return outputThread || inputThread || jobThreads[0];
}

void MainWindow::LoadSelectedClip()
{
    const QString video = MediaPath(selectedClip.GetVideo());
    for (int i = 0; i < jobCount; ++i) {
        if (jobThreads[static_cast<size_t>(i)])
            jobThreads[static_cast<size_t>(i)]->LoadVideo(video);
    }
}

void MainWindow::Next_1()
{
    const StaleInput::Stretch busy;
    // Without a clip the compositing threads would open nothing.
    if (selectedClip.GetVideo().isEmpty())
        return;
    StartThreads();
    outputThread->SetRgb(true);
    LoadSelectedClip();
    setCurrentIndex(1);
    SetRecord(false);
}

void MainWindow::Back_2()
{
    const StaleInput::Stretch busy;
    StopThreads();
    setCurrentIndex(0);
}

void MainWindow::Next_2()
{
    const StaleInput::Stretch busy;
    // Again, so that the recording starts at the clip's first frame.
    LoadSelectedClip();
    SetRecord(true);
    previewSourceSet = false;
    previewSoundPlaying = false;
    // A sound that is not a regular file is missing: the player is not
    // given it to open (a FIFO would hold it for good), and plays nothing.
    const QString sound = MediaPath(selectedClip.GetAudio());
    player->setCurrentSource(IsRegularFile(sound) ? Phonon::MediaSource(QUrl::fromLocalFile(sound))
                                                  : Phonon::MediaSource());
    player->play();
    setCurrentIndex(2);
}

void MainWindow::Back_3()
{
    const StaleInput::Stretch busy;
    SetRecord(false);
    player->stop();
    setCurrentIndex(1);
}

void MainWindow::Next_3()
{
    const StaleInput::Stretch busy;
    player->stop();
    SetRecord(false);
    if (!MakeResultVideo()) {
        // The join was stopped because the kiosk is ending: no box, no new
        // threads, just the close.
        if (platform::TerminationRequested()) {
            AppClose();
            return;
        }
        // Nothing to preview or deliver: the visitor records again, on fresh
        // capture threads as after going back from the preview.
        StopThreads();
        ShowError(QStringLiteral("Не удалось сделать видеоролик.\r\nПожалуйста, запишите его ещё раз."));
        // The kiosk may have been ended while the box was open.
        if (closed)
            return;
        StartThreads();
        LoadSelectedClip();
        setCurrentIndex(1);
        return;
    }
    // The capture threads first: their stop holds the window's thread for
    // seconds, which the preview would spend playing its sound unseen.
    StopThreads();
    StartPreview();
    setCurrentIndex(3);
}

void MainWindow::Back_4()
{
    const StaleInput::Stretch busy;
    StartThreads();
    LoadSelectedClip();
    StopVideoThread();
    setCurrentIndex(1);
}

void MainWindow::Next_4()
{
    const StaleInput::Stretch busy;
    StopVideoThread();
    setCurrentIndex(4);
}

void MainWindow::Back_5()
{
    const StaleInput::Stretch busy;
    StartPreview();
    setCurrentIndex(3);
}

void MainWindow::GoHome()
{
    const StaleInput::Stretch busy;
    setCurrentIndex(0);
}

void MainWindow::StartThreads()
{
    if (!outputThread)
        outputThread = new OutputThread(this);

    const int processors = ProcessorCount();
    bool pin = false;
    if (jobCount < 1) {
        // Worked out once: later starts keep the count and do not pin.
        jobCount = AutomaticJobCount(processors);
        pin = processors > 1;
    }

    if (!jobThreads[0]) {
        for (int i = 0; i < jobCount; ++i) {
            auto* job = new JobThread(outputThread);
            jobThreads[static_cast<size_t>(i)] = job;
            job->setIndex(i);
            if (pin)
                PinJobThread(job, PinningMask(i, processors));
        }
        form->hsSensitivity->setValue(jobThreads[0]->colorDiff());
    }

    if (!inputThread) {
        inputThread = new InputThread(cameraOpener);
        inputThread->SetJobThreads(jobCount, jobThreads.data());
    }

    // Each consumer runs before its producer.
    outputThread->Resume();
    for (int i = 0; i < jobCount; ++i)
        jobThreads[static_cast<size_t>(i)]->Resume();
    inputThread->Resume();

    ShowJobParams();
    CreateSecondScreen();
    StartTimer();
}

void MainWindow::StopThreads()
{
    // Producer first; each stage is waited for before the next one stops, so
    // no thread hands a frame to one that has already gone.
    try {
        StopLiveStages(inputThread, jobThreads.data(), jobCount, outputThread, kStopPauseMs,
                       [this](int ms) { Pause(ms); });
    } catch (...) {
    }
    jobThreads.fill(nullptr);
    inputThread = nullptr;
    outputThread = nullptr;
    // Each visitor gets new workers; what the last ones freed would stay
    // with the C library otherwise, and the kiosk would grow all day.
    platform::ReturnFreedMemoryToSystem();
}

void MainWindow::SetRecord(bool record)
{
    if (inputThread)
        inputThread->ResetTiming();
    for (int i = 0; i < jobCount; ++i) {
        if (jobThreads[static_cast<size_t>(i)])
            jobThreads[static_cast<size_t>(i)]->setActive(record);
    }
    if (outputThread)
        outputThread->Reset(record);
}

bool MainWindow::MakeResultVideo()
{
    VideoMaker maker;
    return maker.MakeVideo(QString::fromLatin1(kRecording), MediaPath(selectedClip.GetAudio()),
                           QString::fromLatin1(kFinishedVideo));
}
