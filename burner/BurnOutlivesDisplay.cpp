#include "burner/BurnOutlivesDisplay.h"

#include "burner/BurnThread.h"
#include "core/DisplayLossReport.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

std::atomic<BurnThread*> watched{nullptr};

void FinishTheBurn()
{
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
    OnDisplayLossReport(FinishTheBurn);
}
