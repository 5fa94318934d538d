#include "ui/CloseOnDisplayLoss.h"

#include "core/DisplayLossReport.h"
#include "platform/TerminationSignals.h"
#include "ui/MainWindow.h"

#include <QX11Info>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr auto kWatchInterval = std::chrono::milliseconds(100);

std::atomic<bool> lost{false};
std::atomic<MainWindow*> windowToClose{nullptr};
std::thread::id windowThread;

void NoteLoss()
{
    lost.store(true);
    platform::RequestTermination();
}

void OnReport()
{
    NoteLoss();
    if (std::this_thread::get_id() != windowThread) {
        // Only the window's thread may close the window; the request just
        // raised brings it there, and its end ends this thread too.
        for (;;)
            pause();
    }
    EndAfterDisplayLoss(windowToClose.load());
}

} // namespace

void CatchDisplayLoss()
{
    windowThread = std::this_thread::get_id();
    OnDisplayLossReport(OnReport);
}

CloseOnDisplayLoss::CloseOnDisplayLoss(MainWindow& window)
{
    windowToClose.store(&window);
    xcb_connection_t* connection = QX11Info::isPlatformX11() ? QX11Info::connection() : nullptr;
    if (!connection)
        return;
    // The toolkit's own reading notices the broken connection at once, but
    // acts on it only when the window's thread comes back to its events.
    watch = std::thread([this, connection] {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            if (xcb_connection_has_error(connection)) {
                NoteLoss();
                return;
            }
            wake.wait_for(lock, kWatchInterval);
        }
    });
}

CloseOnDisplayLoss::~CloseOnDisplayLoss()
{
    windowToClose.store(nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (watch.joinable())
        watch.join();
}

bool DisplayLost()
{
    return lost.load();
}

void EndAfterDisplayLoss(MainWindow* window)
{
    if (window)
        window->AppClose();
    std::fflush(nullptr);
    _exit(0);
}
