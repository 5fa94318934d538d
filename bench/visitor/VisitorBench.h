#pragma once

// What the visitor benchmarks share: the process's own figures, a real event
// loop for a while, statistics of a sample, and the walk's options.

#include "platform/LargeBlocks.h"
#include "support/KeepDriverLoaded.h"
#include "support/KioskDriver.h"

#include <QApplication>

#include <QEventLoop>
#include <QTimer>

#include <dirent.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace visitor {

using SteadyTime = std::chrono::steady_clock::time_point;

inline SteadyTime Now()
{
    return std::chrono::steady_clock::now();
}

inline double MsBetween(SteadyTime from, SteadyTime to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Resident memory and the thread count (from /proc/self/status), what the
// C heap has handed out and not had back (which, beside resident memory,
// tells a leak from memory the allocator keeps for reuse), and the open
// descriptors.
struct ProcessFigures {
    long rssKb = -1;
    long heapKb = -1; // handed out by malloc
    long heldKb = -1; // what malloc holds from the system, in use or free
    int threads = -1;
    int descriptors = -1;
};

inline int OpenDescriptors()
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(dir);
    return count - 1; // the one opendir holds
}

inline ProcessFigures ReadProcessFigures()
{
    ProcessFigures figures;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            figures.rssKb = std::atol(line.c_str() + 6);
        else if (line.rfind("Threads:", 0) == 0)
            figures.threads = std::atoi(line.c_str() + 8);
    }
    const struct mallinfo2 heap = mallinfo2();
    figures.heapKb = static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
    figures.heldKb = static_cast<long>((heap.arena + heap.hblkhd) / 1024);
    figures.descriptors = OpenDescriptors();
    return figures;
}

// The window's thread runs a real event loop for ms, as the kiosk's own
// loop does (no polling gaps): for measurements.
inline void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// p in 0..1 of a sample, by the nearest rank; NaN when empty.
inline double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, rank > 0 ? rank - 1 : 0)];
}

inline double Mean(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return values.empty() ? std::nan("") : sum / static_cast<double>(values.size());
}

inline double StandardDeviation(const std::vector<double>& values)
{
    if (values.size() < 2)
        return std::nan("");
    const double mean = Mean(values);
    double sum = 0.0;
    for (double v : values)
        sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(values.size() - 1));
}

// Least-squares slope of y over x.
inline double Slope(const std::vector<double>& x, const std::vector<double>& y)
{
    const size_t n = std::min(x.size(), y.size());
    if (n < 2)
        return std::nan("");
    const double mx = Mean(std::vector<double>(x.begin(), x.begin() + static_cast<long>(n)));
    const double my = Mean(std::vector<double>(y.begin(), y.begin() + static_cast<long>(n)));
    double sxy = 0.0;
    double sxx = 0.0;
    for (size_t i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    return sxx > 0.0 ? sxy / sxx : std::nan("");
}

// The machine's load averages, to print beside the figures.
inline std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The kiosk as installed: real pauses and pinning; the thread count from
// the command line (0: automatic, as the shipped settings have it).
inline kiosk::KioskWalk::Options WalkOptions(int threadCount, double clipSeconds)
{
    kiosk::KioskWalk::Options options;
    options.toolDir = QStringLiteral(MIRVELANTO_VD_DIR);
    options.clips = 1;
    options.threadCount = threadCount;
    options.clipSeconds = clipSeconds;
    options.realPauses = true;
    return options;
}

// The process as the kiosk's own start makes it: the allocator set before
// anything else, then the application, with the graphics driver kept.
class KioskProcess {
public:
    KioskProcess(int& argc, char** argv) : allocatorSet(platform::ReturnLargeBlocksToSystem()), app(argc, argv)
    {
        KeepGraphicsDriverLoaded();
    }

private:
    bool allocatorSet;
    QApplication app;
};

// Opens the walk's kiosk with real pinning; false, with the reason on
// standard error, when it cannot.
inline bool OpenKiosk(kiosk::KioskWalk& walk)
{
    if (!walk.Open()) {
        std::fprintf(stderr, "cannot open the kiosk: %s\n", walk.Error().c_str());
        return false;
    }
    walk.Window().realPinning = true;
    return true;
}

inline bool NeedDisplay()
{
    if (std::getenv("DISPLAY") && *std::getenv("DISPLAY"))
        return true;
    std::fprintf(stderr, "needs an X display with a sound sink: source scripts/display-session; "
                         "start_virtual_display; start_sound_sink\n");
    return false;
}

// Command-line value after name, or fallback.
inline int IntOption(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == name)
            return std::atoi(argv[i + 1]);
    }
    return fallback;
}

} // namespace visitor
