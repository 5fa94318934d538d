#include "core/DisplayLossReport.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>

namespace {

// How the toolkit begins both of its reports, that of its own event reading
// and that of the X library beneath it.
const char kBrokenConnection[] = "The X11 connection broke";

std::atomic<void (*)()> reportAction{nullptr};
QtMessageHandler previousHandler = nullptr;

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (previousHandler)
        previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    void (*action)() = reportAction.load();
    if (action && text.startsWith(QLatin1String(kBrokenConnection)))
        action();
}

} // namespace

void OnDisplayLossReport(void (*onReport)())
{
    reportAction.store(onReport);
    previousHandler = qInstallMessageHandler(OnMessage);
}
