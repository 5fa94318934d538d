#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

class MainWindow;

// The display server can go before the kiosk: at the evening switch-off it
// may be ended first, and it can crash. The toolkit would then end the
// process itself (exit code 1) as soon as the window's thread next looks at
// the display, with the workers still running and the recording still open;
// and while the window's thread waits for a join it does not look for half
// a minute. The kiosk ends instead as on SIGHUP: with the window's close
// command (workers stopped, the recording closed, a running join stopped,
// the trace log written out) and exit code 0.

// Takes the toolkit's report of the broken connection from now on: before
// the application object exists, on the thread that will be the window's.
void CatchDisplayLoss();

// While it lives, the loss of the window's display ends the kiosk. A watch
// over the connection raises the termination request that the signals raise
// (platform/TerminationSignals.h): a running join stops, and the window
// closes on its thread. Should the toolkit find the broken connection first,
// the window's close command runs there and then, before the toolkit could
// end the process, and the process ends.
class CloseOnDisplayLoss {
public:
    explicit CloseOnDisplayLoss(MainWindow& window);
    ~CloseOnDisplayLoss();

    CloseOnDisplayLoss(const CloseOnDisplayLoss&) = delete;
    CloseOnDisplayLoss& operator=(const CloseOnDisplayLoss&) = delete;

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread watch;
};

// Whether the display was lost.
bool DisplayLost();

// Once the display is lost: closes the window (when there still is one) on
// the window's thread and ends the process with exit code 0, without
// destroying the window or the application, which would talk to the display,
// nor running the exit handlers of the libraries.
[[noreturn]] void EndAfterDisplayLoss(MainWindow* window);
