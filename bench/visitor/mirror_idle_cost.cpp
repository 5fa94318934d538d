// What the idle kiosk costs with a mirror on a second monitor: after a
// visitor has walked through (the mirror exists from their first page
// change), the kiosk waits on the delivery page and then on the clip choice,
// with only the mirror's 200 ms refresh running. Per page: the processor
// time of the whole process and of the window's thread, in per cent of one
// core, that of the window's thread per 200 ms refresh, and how often the
// mirror's view drew.
//
// Usage: mirror_idle_cost [--seconds S]
//   --seconds  measured on each page (default 30)
// Needs two monitors side by side and a sound sink:
//   source scripts/display-session; start_virtual_display; start_sound_sink
//   scripts/side-by-side-display build/bench/visitor/mirror_idle_cost
#include "VisitorBench.h"

#include "ui/QGLImage.h"

#include <QApplication>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>

namespace {

double Seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Idles on the current page for seconds and prints what it cost.
void Measure(kiosk::KioskWalk& walk, const char* page, int seconds)
{
    // What the last page change left behind (stopping threads, the player)
    // settles first.
    visitor::RunEventLoop(2000);
    int drawn = 0;
    const QMetaObject::Connection counting =
        QObject::connect(walk.Window().MirrorView(), &QOpenGLWidget::frameSwapped, [&drawn] { ++drawn; });
    const double process = ProcessCpuSeconds();
    const double thread = ThreadCpuSeconds();
    const visitor::SteadyTime from = visitor::Now();
    visitor::RunEventLoop(seconds * 1000);
    const double wall = visitor::MsBetween(from, visitor::Now()) / 1000.0;
    QObject::disconnect(counting);
    const double threadSeconds = ThreadCpuSeconds() - thread;
    const double ticks = wall * 1000.0 / MainWindow::kMirrorIntervalMs;
    std::printf("%-7s %6.1f s   process %6.2f %% of a core   window's thread %6.2f %% (%.2f ms per refresh)   "
                "mirror view drawn %d times\n",
                page, wall, 100.0 * (ProcessCpuSeconds() - process) / wall, 100.0 * threadSeconds / wall,
                1000.0 * threadSeconds / ticks, drawn);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = std::max(1, visitor::IntOption(argc, argv, "--seconds", 30));
    if (!visitor::NeedDisplay())
        return 2;

    visitor::KioskProcess process(argc, argv);
    kiosk::KioskWalk walk(visitor::WalkOptions(0, 12));
    if (!visitor::OpenKiosk(walk))
        return 1;
    const bool walked = walk.LeaveChoice() && walk.Record(1000) && walk.FinishRecording() && walk.LeavePreview();
    if (!walked) {
        std::fprintf(stderr, "the visitor's walk failed: %s\n", walk.Error().c_str());
        return 1;
    }
    if (!walk.Window().Mirror()) {
        std::fprintf(stderr, "no mirror: needs a second monitor beside the kiosk's (scripts/side-by-side-display)\n");
        return 1;
    }
    const QSize mirror = walk.Window().Mirror()->size();
    std::printf("idle kiosk with a mirror: window %dx%d, mirror %dx%d; load %s\n", walk.Window().width(),
                walk.Window().height(), mirror.width(), mirror.height(), visitor::LoadAverage().c_str());
    Measure(walk, "page 5", seconds);
    if (!walk.GoHome()) {
        std::fprintf(stderr, "%s\n", walk.Error().c_str());
        return 1;
    }
    Measure(walk, "page 1", seconds);
    return 0;
}
