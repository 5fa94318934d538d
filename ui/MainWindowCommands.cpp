// Delivery of the finished video, and the window commands of pages 1 and 5.
// A delivery holds the window's thread (the disc image, the copy): taps made
// meanwhile are dropped at its end (StaleInput).
#include "ui/MainWindow.h"

#include "core/FullLog.h"
#include "delivery/DeliveryActions.h"
#include "delivery/StatisticLog.h"
#include "pipeline/InputThread.h"
#include "pipeline/JobThread.h"
#include "pipeline/OutputThread.h"
#include "pipeline/VideoThread.h"
#include "ui/StaleInput.h"

#include <QCoreApplication>

static_assert(kDeliverySaveFlash == SAVE_FLASH && kDeliveryBurnCd == BURN_CD,
              "the deliveries are journalled under the journal's own codes");

namespace {

// The catalogue's files as the window opens them: no delivery may write
// over one.
QStringList CatalogueMedia(const AppSettings& settings)
{
    QStringList media;
    for (const FonRecord& item : settings.GetItems())
        media << MainWindow::MediaPath(item.GetVideo()) << MainWindow::MediaPath(item.GetAudio())
              << MainWindow::MediaPath(item.GetTumb());
    return media;
}

} // namespace

void MainWindow::SaveToFlash()
{
    const StaleInput::Stretch busy;
    SaveVideoToFlash(settings.SavePath, CatalogueMedia(settings),
                     [this](int action) { statisticLog->AddRecord(action); });
}

void MainWindow::BurnToCD()
{
    const StaleInput::Stretch busy;
    BurnVideoToDisc(settings.Recorder, CatalogueMedia(settings),
                    [this](int action) { statisticLog->AddRecord(action); });
}

void MainWindow::AppMin()
{
    showMinimized();
    if (secondScreen)
        secondScreen->showMinimized();
}

void MainWindow::AppClose()
{
    closed = true;
    QCoreApplication::quit();
    // The log is destroyed whoever still holds it: every worker that might
    // still be in its last step is waited for first.
    StopEverything();
    if (log) {
        FullLog::Release(true);
        log = nullptr;
    }
}

void MainWindow::StopEverything()
{
    if (ThreadsRunning()) {
        // Each stage is waited for, so the pauses between them add nothing.
        StopLiveStages(inputThread, jobThreads.data(), jobCount, outputThread, 0, PauseFunction());
        jobThreads.fill(nullptr);
        inputThread = nullptr;
        outputThread = nullptr;
    }
    StopVideoThread();
    if (videoThreadEnded) {
        videoThreadEnded->Wait();
        videoThreadEnded.reset();
    }
}
