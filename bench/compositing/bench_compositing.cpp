// Time per 640x480 composite on the synthetic fixtures, and the throughput of
// several compositing threads at once. Not a test: run it by hand on the
// target machine, e.g. build/bench/compositing/bench_compositing [frames].

#include "pipeline/HeadCompositor.h"
#include "support/HeadFixtures.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 20;
constexpr double kTypicalTargetMs = 4.0;
constexpr double kWorstTargetMs = 20.0;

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
        if (result.empty()) {
            std::fprintf(stderr, "%s: no frame\n", c.name);
            std::exit(1);
        }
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

} // namespace

int main(int argc, char** argv)
{
    const int frames = std::max(200, argc > 1 ? std::atoi(argv[1]) : 300);
    const int defaultThreads = cv::getNumThreads();
    const cv::Mat clip = fixtures::GradientClip();

    CompositeParams oneHead;
    oneHead.useRight = false;
    CompositeParams fullSize;
    fullSize.leftX = fullSize.leftY = fullSize.rightX = fullSize.rightY = 0;
    fullSize.leftScale = fullSize.rightScale = 1;
    const std::vector<Case> cases = {
        {"typical, both heads", fixtures::TwoHeads(), CompositeParams(), kTypicalTargetMs},
        {"one head", fixtures::TwoHeads(), oneHead, 0},
        {"noisy background (worst case)", fixtures::NoisyTwoHeads(), CompositeParams(), kWorstTargetMs},
        {"noisy, heads at full size", fixtures::NoisyTwoHeads(), fullSize, 0},
    };

    std::printf("processors: %u, OpenCV threads by default: %d, frames per case: %d (after %d warm-up)\n",
                std::thread::hardware_concurrency(), defaultThreads, frames, kWarmUp);
    std::printf("%-32s %-10s %9s %9s %9s  %-16s %s\n", "case", "opencv", "median ms", "p95 ms", "max ms",
                "fingerprint", "target");
    bool allMet = true;
    for (int threads : {1, defaultThreads}) {
        cv::setNumThreads(threads);
        for (const Case& c : cases) {
            Stats s = TimeCase(c, clip, frames);
            char verdict[64] = "-";
            if (threads == 1 && c.targetMs > 0) {
                bool met = s.median <= c.targetMs;
                allMet = allMet && met;
                std::snprintf(verdict, sizeof verdict, "%s %g ms", met ? "met: median <=" : "MISSED: median >",
                              c.targetMs);
            }
            std::printf("%-32s %-10s %9.2f %9.2f %9.2f  %016" PRIx64 " %s\n", c.name,
                        threads == 1 ? "1 thread" : "default", s.median, s.p95, s.max,
                        fixtures::Fingerprint(CompositeHeads(clip, c.camera, c.params)), verdict);
        }
    }

    for (int threads : {1, defaultThreads}) {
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
