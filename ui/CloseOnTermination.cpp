/*
 * Routes the termination signals to the window's close command: CatchTerminationSignals installs
 * the platform handlers early, and CloseOnTermination watches the platform's notifier descriptor
 * from the window's event loop and runs AppClose there.
 */
#include "ui/CloseOnTermination.h"

#include "platform/TerminationSignals.h"
#include "ui/MainWindow.h"

#include <QSocketNotifier>

#include <cstdio>
#include <string>

void CatchTerminationSignals()
{
    std::string error;
    if (!platform::InstallTerminationHandlers(error))
        std::fprintf(stderr, "mirvelanto: the termination signals end the kiosk outright: %s\n", error.c_str());
}

void CloseOnTermination(MainWindow& window)
{
    const int fd = platform::TerminationNotifier();
    // A negative descriptor means there is no notifier, and no close command is tied to the
    // signals.
    if (fd < 0)
        return;
    // Owned by the window, so it goes before the window's fields do.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        // Draining and then disabling the notifier makes the close command run only once, however
        // many signals came.
        platform::DrainTerminationNotifier();
        notifier->setEnabled(false);
        window.AppClose();
    });
}
