// Visitors one after another through the real window, as on a day at an
// event: choice, placement, recording, the join and the preview to its end,
// the delivery page and home. Per cycle: the wall time of each page step and
// the process's resident memory, threads and open descriptors, which must
// stay flat however many visitors come.
//
// Usage: visitor_soak [cycles] [--threads N] [--record-ms M]
//   cycles      visitors (default 50)
//   --threads   ThreadCount of the settings (default 0: automatic)
//   --record-ms time on the recording page (default 4000)
// Needs an X display and a sound sink (scripts/display-session).
#include "VisitorBench.h"


#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Cycle {
    double choose = 0;  // page 1 -> 2: the click on "Далее" to the first live frame
    double place = 0;   // page 2: a head dragged, the tolerance set
    double record = 0;  // page 2 -> 3: the click to the first recorded frame shown
    double finish = 0;  // page 3 -> 4: the click to the first preview frame (join and stop pauses)
    double preview = 0; // page 4: a seek, then the preview played to its end
    double leave = 0;   // page 4 -> 5
    double home = 0;    // page 5 -> 1
    visitor::ProcessFigures after;
};

void PrintSummary(const char* what, const std::vector<double>& values, const char* unit)
{
    if (values.empty())
        return;
    std::vector<double> index;
    for (size_t i = 0; i < values.size(); ++i)
        index.push_back(static_cast<double>(i + 1));
    const double max = *std::max_element(values.begin(), values.end());
    // The trend over the second half, once start-up allocations are done.
    const size_t half = values.size() / 2;
    const std::vector<double> lateIndex(index.begin() + static_cast<long>(half), index.end());
    const std::vector<double> lateValues(values.begin() + static_cast<long>(half), values.end());
    std::printf("%-12s first %9.0f  last %9.0f  max %9.0f %s   trend %+8.2f %s/cycle (all), %+8.2f %s/cycle "
                "(second half)\n",
                what, values.front(), values.back(), max, unit, visitor::Slope(index, values), unit,
                visitor::Slope(lateIndex, lateValues), unit);
}

} // namespace

int main(int argc, char** argv)
{
    int cycles = 50;
    if (argc > 1 && argv[1][0] != '-')
        cycles = std::max(1, std::atoi(argv[1]));
    const int threads = visitor::IntOption(argc, argv, "--threads", 0);
    const int recordMs = visitor::IntOption(argc, argv, "--record-ms", 4000);
    if (!visitor::NeedDisplay())
        return 2;

    visitor::KioskProcess process(argc, argv);
    kiosk::KioskWalk walk(visitor::WalkOptions(threads, 12));
    if (!visitor::OpenKiosk(walk))
        return 1;
    const visitor::ProcessFigures start = visitor::ReadProcessFigures();
    std::printf("visitor soak: %d cycles, ThreadCount %d, %d ms recorded; load %s\n", cycles, threads, recordMs,
                visitor::LoadAverage().c_str());
    std::printf("window shown: rss %ld KiB, heap %ld KiB (held %ld KiB), threads %d, fds %d\n", start.rssKb,
                start.heapKb, start.heldKb, start.threads, start.descriptors);
    std::printf("%5s %8s %8s %8s %8s %8s %8s %8s   %9s %9s %9s %7s %4s\n", "cycle", "1->2", "place", "2->3", "3->4",
                "preview", "4->5", "5->1", "rss KiB", "heap KiB", "held KiB", "threads", "fds");

    std::vector<Cycle> done;
    for (int i = 0; i < cycles; ++i) {
        Cycle c;
        auto step = [&](double& into, auto&& action) {
            const visitor::SteadyTime from = visitor::Now();
            const bool ok = action();
            into = visitor::MsBetween(from, visitor::Now());
            return ok;
        };
        const bool ok =
            step(c.choose, [&] { return walk.ChooseClip(0) && walk.LeaveChoice(); })
            && step(c.place,
                    [&] { return walk.DragHead(i % 2 == 0, QPoint(30, -20)) && walk.SetSensitivity(50 + i % 20); })
            && step(c.record, [&] { return walk.Record(0); }) && (visitor::RunEventLoop(recordMs), true)
            && step(c.finish, [&] { return walk.FinishRecording(); })
            && step(c.preview,
                    [&] {
                        kiosk::RunFor(500);
                        // Ahead: the preview has just started from its first
                        // second, and a click on the second shown seeks nothing.
                        if (!walk.SeekPreview(0.75))
                            return false;
                        // The picture ends at the end of the file and stops itself.
                        return kiosk::WaitFor([&] { return walk.Window().Preview() == nullptr; }, 60000);
                    })
            && step(c.leave, [&] { return walk.LeavePreview(); }) && step(c.home, [&] { return walk.GoHome(); });
        if (!ok) {
            std::fprintf(stderr, "cycle %d: %s\n", i + 1,
                         walk.Error().empty() ? "the preview never ended" : walk.Error().c_str());
            return 1;
        }
        // Threads stopped on the way end on their own: let them.
        kiosk::RunFor(200);
        c.after = visitor::ReadProcessFigures();
        done.push_back(c);
        std::printf("%5d %8.0f %8.0f %8.0f %8.0f %8.0f %8.0f %8.0f   %9ld %9ld %9ld %7d %4d\n", i + 1, c.choose,
                    c.place, c.record, c.finish, c.preview, c.leave, c.home, c.after.rssKb, c.after.heapKb,
                    c.after.heldKb, c.after.threads, c.after.descriptors);
        std::fflush(stdout);
    }
    for (const auto& box : walk.Boxes().Shown())
        std::printf("box shown: %s: %s\n", qPrintable(box.title), qPrintable(box.text));

    std::vector<double> rss, heap, held, fds, threadCounts;
    for (const Cycle& c : done) {
        rss.push_back(static_cast<double>(c.after.rssKb));
        heap.push_back(static_cast<double>(c.after.heapKb));
        held.push_back(static_cast<double>(c.after.heldKb));
        fds.push_back(c.after.descriptors);
        threadCounts.push_back(c.after.threads);
    }
    std::printf("\nafter each cycle, on page 1 (load %s):\n", visitor::LoadAverage().c_str());
    PrintSummary("rss", rss, "KiB");
    PrintSummary("heap in use", heap, "KiB");
    PrintSummary("heap held", held, "KiB");
    PrintSummary("threads", threadCounts, "");
    PrintSummary("descriptors", fds, "");
    auto median = [&](double Cycle::*field) {
        std::vector<double> v;
        for (const Cycle& c : done)
            v.push_back(c.*field);
        return visitor::Percentile(v, 0.5);
    };
    std::printf("median step ms: 1->2 %.0f, place %.0f, 2->3 %.0f, 3->4 %.0f, preview %.0f, 4->5 %.0f, 5->1 %.0f\n",
                median(&Cycle::choose), median(&Cycle::place), median(&Cycle::record), median(&Cycle::finish),
                median(&Cycle::preview), median(&Cycle::leave), median(&Cycle::home));
    return 0;
}
