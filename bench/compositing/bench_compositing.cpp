// Time per 640x480 composite: on one frame pair composited again and again
// (warm: both frames stay in the processor's caches), on a stream of
// distinct frame pairs larger than the last-level cache composited in turn
// (cold: every frame comes from memory, as in the live pipeline), and the
// throughput of several compositing threads at once. Not a test: run it by
// hand on the target machine, pinned to one processor for steady figures:
//   taskset -c 3 build/bench/compositing/bench_compositing [frames]

#include "pipeline/HeadCompositor.h"
#include "compositing/FrameStream.h"
#include "support/HeadFixtures.h"

#include <opencv2/core/utility.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 20;
constexpr double kWarmTargetMs = 0.6;
constexpr double kColdTargetMs = 0.8;
constexpr double kNoisyTargetMs = 3.0;
constexpr int kMinStreamPairs = 100;
// When the cache size is not reported: more than any last-level cache of
// the machines the kiosk runs on.
constexpr size_t kAssumedCacheBytes = 256u << 20;
// Composites the writer still holds while the next ones are made.
constexpr size_t kHeldResults = 8;

struct Case {
    const char* name;
    cv::Mat camera;
    CompositeParams params;
    double targetMs; // median on one thread; 0: none
};

struct Stats {
    double median, p95, max;
};

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

Stats Summarise(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<size_t>(q * times.size()))]; };
    return {at(0.5), at(0.95), times.back()};
}

void FailOnEmpty(const cv::Mat& result, const char* name)
{
    if (result.empty()) {
        std::fprintf(stderr, "%s: no frame\n", name);
        std::exit(1);
    }
}

Stats TimeCase(const Case& c, const cv::Mat& clip, int frames)
{
    for (int i = 0; i < kWarmUp; ++i)
        CompositeHeads(clip, c.camera, c.params);
    std::vector<double> times;
    times.reserve(frames);
    for (int i = 0; i < frames; ++i) {
        auto start = Clock::now();
        cv::Mat result = CompositeHeads(clip, c.camera, c.params);
        times.push_back(Ms(Clock::now() - start));
        FailOnEmpty(result, c.name);
    }
    return Summarise(times);
}

struct Stream {
    std::vector<cv::Mat> cameras, clips;
    size_t bytes = 0;
};

size_t LastLevelCacheBytes()
{
    for (int level : {_SC_LEVEL4_CACHE_SIZE, _SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE}) {
        const long size = sysconf(level);
        if (size > 0)
            return static_cast<size_t>(size);
    }
    return 0;
}

// Enough distinct pairs that the whole stream is a quarter larger than the
// last-level cache: by the time a pair comes round again it has left it.
Stream MakeStream(size_t cacheBytes)
{
    const size_t pairBytes = 2 * 640 * 480 * 3;
    const size_t pairs = std::max<size_t>(kMinStreamPairs, (cacheBytes + cacheBytes / 4) / pairBytes + 1);
    Stream stream;
    for (size_t i = 0; i < pairs; ++i) {
        stream.cameras.push_back(fixtures::StreamCamera(static_cast<int>(i)));
        stream.clips.push_back(fixtures::StreamClip(static_cast<int>(i)));
        stream.bytes += pairBytes;
    }
    return stream;
}

// Every pair once, in turn, `passes` times over; the composites are held a
// while as the writer holds them. The fingerprint covers every composite.
Stats TimeStream(const Stream& stream, int passes, uint64_t& fingerprint)
{
    const CompositeParams params;
    std::vector<double> times;
    std::deque<cv::Mat> held;
    fingerprint = 0;
    for (int pass = 0; pass < passes; ++pass)
        for (size_t i = 0; i < stream.cameras.size(); ++i) {
            auto start = Clock::now();
            cv::Mat result = CompositeHeads(stream.clips[i], stream.cameras[i], params);
            times.push_back(Ms(Clock::now() - start));
            FailOnEmpty(result, "stream");
            if (pass == 0)
                fingerprint = fingerprint * 31 + fixtures::Fingerprint(result);
            held.push_back(result);
            if (held.size() > kHeldResults)
                held.pop_front();
        }
    return Summarise(times);
}

// Frames per second of `threads` compositing threads working at once, each
// on its own frames, as the job threads do.
double Throughput(const Case& c, const cv::Mat& clip, int threads, int framesPerThread)
{
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            cv::Mat camera = c.camera.clone(), ownClip = clip.clone();
            for (int i = 0; i < kWarmUp; ++i)
                CompositeHeads(ownClip, camera, c.params);
            ++ready;
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < framesPerThread; ++i)
                CompositeHeads(ownClip, camera, c.params);
        });
    while (ready < threads)
        std::this_thread::yield();
    auto start = Clock::now();
    go = true;
    for (auto& w : workers)
        w.join();
    return threads * framesPerThread / (Ms(Clock::now() - start) / 1000.0);
}

const char* Verdict(double median, double targetMs, bool& allMet)
{
    static char text[64];
    if (targetMs <= 0)
        return "-";
    const bool met = median <= targetMs;
    allMet = allMet && met;
    std::snprintf(text, sizeof text, "%s %g ms", met ? "met: median <=" : "MISSED: median >", targetMs);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = std::max(100, argc > 1 ? std::atoi(argv[1]) : 300);
    const int defaultThreads = cv::getNumThreads();
    const cv::Mat clip = fixtures::GradientClip();

    CompositeParams oneHead;
    oneHead.useRight = false;
    CompositeParams fullSize;
    fullSize.leftX = fullSize.leftY = fullSize.rightX = fullSize.rightY = 0;
    fullSize.leftScale = fullSize.rightScale = 1;
    const std::vector<Case> cases = {
        {"typical, both heads (warm)", fixtures::TwoHeads(), CompositeParams(), kWarmTargetMs},
        {"one head", fixtures::TwoHeads(), oneHead, 0},
        {"noisy background (worst case)", fixtures::NoisyTwoHeads(), CompositeParams(), kNoisyTargetMs},
        {"noisy, heads at full size", fixtures::NoisyTwoHeads(), fullSize, 0},
    };

    const size_t reportedCache = LastLevelCacheBytes();
    const Stream stream = MakeStream(reportedCache > 0 ? reportedCache : kAssumedCacheBytes);
    const int passes = std::max(1, frames / static_cast<int>(stream.cameras.size()));

    std::printf("processors: %u, OpenCV threads by default: %d, frames per case: %d (after %d warm-up)\n",
                std::thread::hardware_concurrency(), defaultThreads, frames, kWarmUp);
    std::printf("last-level cache: %.1f MiB%s; cold stream: %zu distinct pairs, %.1f MiB, %d pass%s\n",
                (reportedCache > 0 ? reportedCache : kAssumedCacheBytes) / 1048576.0,
                reportedCache > 0 ? "" : " (not reported; assumed)", stream.cameras.size(),
                stream.bytes / 1048576.0, passes, passes == 1 ? "" : "es");
    std::printf("%-32s %-10s %9s %9s %9s  %-16s %s\n", "case", "opencv", "median ms", "p95 ms", "max ms",
                "fingerprint", "target");
    bool allMet = true;
    std::vector<int> threadCounts = {1};
    if (defaultThreads != 1)
        threadCounts.push_back(defaultThreads);
    for (int threads : threadCounts) {
        cv::setNumThreads(threads);
        const char* label = threads == 1 ? "1 thread" : "default";
        for (const Case& c : cases) {
            const Stats s = TimeCase(c, clip, frames);
            std::printf("%-32s %-10s %9.2f %9.2f %9.2f  %016" PRIx64 " %s\n", c.name, label, s.median, s.p95,
                        s.max, fixtures::Fingerprint(CompositeHeads(clip, c.camera, c.params)),
                        threads == 1 ? Verdict(s.median, c.targetMs, allMet) : "-");
        }
        uint64_t fingerprint = 0;
        const Stats s = TimeStream(stream, passes, fingerprint);
        std::printf("%-32s %-10s %9.2f %9.2f %9.2f  %016" PRIx64 " %s\n", "stream of distinct pairs (cold)", label,
                    s.median, s.p95, s.max, fingerprint,
                    threads == 1 ? Verdict(s.median, kColdTargetMs, allMet) : "-");
    }

    for (int threads : threadCounts) {
        cv::setNumThreads(threads);
        std::printf("\nthroughput, typical case, OpenCV %s:\n", threads == 1 ? "on 1 thread" : "with its default");
        double single = 0;
        for (int compositors : {1, 2, 4}) {
            double fps = Throughput(cases[0], clip, compositors, frames);
            if (compositors == 1)
                single = fps;
            std::printf("  %d compositing thread%s at once: %8.1f frames/s (x%.2f)\n", compositors,
                        compositors == 1 ? " " : "s", fps, fps / single);
        }
    }
    cv::setNumThreads(defaultThreads);
    std::printf("\ntargets on one thread %s\n", allMet ? "met" : "MISSED");
    return 0;
}
