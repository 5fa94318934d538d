// The kiosk's disc burner: "isoburn [/Q] <drive> <image>" writes the disc
// image onto a blank disc in the drive and shows how it goes in a small
// window. With /Q the window closes itself a few seconds after the end.
// The exit code tells how the burn ended (burner/BurnOutcome.h).
#include "burner/BurnOutcome.h"
#include "burner/BurnOutlivesDisplay.h"
#include "burner/BurnThread.h"
#include "burner/BurnerWindow.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    // What it says may go to a pipe whose reader has gone (the copier of a
    // terminal it was started from): a failed write must not end a burn.
    std::signal(SIGPIPE, SIG_IGN);
    // Before the application: the toolkit may report the display's loss
    // from then on, and the report must find the burn.
    BurnThread burn;
    LetBurnOutliveDisplay(burn);
    QApplication app(argc, argv);
    // The toolkit has taken its own options out of argv; what is left is
    // ours, as the bytes the caller passed.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool closeWhenDone = !arguments.empty() && arguments.front() == "/Q";
    if (closeWhenDone)
        arguments.erase(arguments.begin());
    if (arguments.size() != 2) {
        std::fprintf(stderr, "isoburn: %s\n", burner::MessageOf(burner::BurnOutcome::kBadArguments).c_str());
        return burner::ExitCodeOf(burner::BurnOutcome::kBadArguments);
    }
    BurnerWindow window(arguments[0], arguments[1], closeWhenDone, burn);
    // Shown first: a loss of the display while the window is made may crash
    // the toolkit, which must not happen in the middle of a write.
    window.show();
    window.Start();
    return app.exec();
}
