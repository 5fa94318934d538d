#include "burner/BurnOutlivesDisplay.h"

#include "burner/BurnThread.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

// How the toolkit begins both of its reports, that of its own event reading
// and that of the X library beneath it; it ends the process once its report
// has been handled.
const char kBrokenConnection[] = "The X11 connection broke";

std::atomic<BurnThread*> watched{nullptr};
QtMessageHandler previousHandler = nullptr;

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (previousHandler)
        previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (!text.startsWith(QLatin1String(kBrokenConnection)))
        return;
    BurnThread* burn = watched.load();
    burner::BurnOutcome outcome;
    // The burn's thread never touches the display, so it never comes here,
    // and it ends without the thread that waits for it.
    if (!burn || !burn->AwaitEnd(outcome))
        return;
    burn->Tell();
    std::fflush(nullptr);
    // Not exit(): the window and the application would talk to the display
    // as they went.
    _exit(burner::ExitCodeOf(outcome));
}

} // namespace

void LetBurnOutliveDisplay(BurnThread& burn)
{
    watched.store(&burn);
    previousHandler = qInstallMessageHandler(OnMessage);
}
