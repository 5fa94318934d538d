#include "ui/CloseOnDisplayLoss.h"

#include "platform/TerminationSignals.h"
#include "ui/MainWindow.h"

#include <QString>
#include <QX11Info>
#include <QtGlobal>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

// How the toolkit begins both of its reports, that of its own event reading
// and that of the X library beneath it; it ends the process once its report
// has been handled.
const char kBrokenConnection[] = "The X11 connection broke";

constexpr auto kWatchInterval = std::chrono::milliseconds(100);

std::atomic<bool> lost{false};
std::atomic<MainWindow*> windowToClose{nullptr};
QtMessageHandler previousHandler = nullptr;
std::thread::id windowThread;

void NoteLoss()
{
    lost.store(true);
    platform::RequestTermination();
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (previousHandler)
        previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (!text.startsWith(QLatin1String(kBrokenConnection)))
        return;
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
    previousHandler = qInstallMessageHandler(OnMessage);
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
