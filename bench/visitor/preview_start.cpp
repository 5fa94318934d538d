// How the preview of the finished video starts, through the real window: is
// the first picture the video's first frame, and does the sound start with
// it? A visitor records S seconds and taps the right arrow; the window joins
// the video, stops the capture threads and plays "Mirvelanto.avi". The
// bench notes when each preview frame reaches the window (and which frame
// of the file it is), when the player says it plays and where it says it
// is, and when the sound is really heard: the sound sink's monitor is
// recorded all along (parec) and the first sample of the preview's sound
// found in it. Then the same for a replay through "Назад" from page 5.
//
// Usage: preview_start [--seconds S] [--runs N] [--threads N]
//   --seconds  time on the recording page (default 10)
//   --runs     visitors (default 3), each with a first preview and a replay
//   --threads  ThreadCount of the settings (default 0: automatic)
// Needs an X display and a PulseAudio sound sink (scripts/display-session).
#include "VisitorBench.h"

#include <QApplication>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kSampleRate = 48000;
// The clip's sound is a sine of amplitude 1/8; silence is zeros.
constexpr int kHeard = 32767 / 32;

// Records what the sound sink plays, through its monitor, on a thread of
// its own, and dates every sample on the steady clock: a block read at t
// ends with the sample played at t.
class SinkListener {
public:
    SinkListener()
    {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        recorder = fork();
        if (recorder == 0) {
            dup2(ends[1], STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
            // The default source: the monitor of the session's null sink.
            execlp("parec", "parec", "--raw", "--format=s16le", "--channels=1", "--rate=48000", "--latency-msec=5",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        if (recorder < 0) {
            close(ends[0]);
            return;
        }
        input = ends[0];
        reader = std::thread([this] { Read(); });
    }
    ~SinkListener()
    {
        if (recorder > 0) {
            kill(recorder, SIGTERM);
            waitpid(recorder, nullptr, 0);
        }
        if (reader.joinable())
            reader.join();
        if (input >= 0)
            close(input);
    }

    bool Listening()
    {
        // parec says nothing until it plays: a first block tells it runs.
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!blocks.empty())
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The first moment after from at which a sound was heard after at
    // least 200 ms of silence; false when none yet.
    bool FirstSoundAfter(visitor::SteadyTime from, visitor::SteadyTime& heard)
    {
        std::lock_guard<std::mutex> lock(mutex);
        bool anyLoud = false;
        visitor::SteadyTime lastLoud;
        for (const Block& block : blocks) {
            const double blockMs = 1000.0 * static_cast<double>(block.samples.size()) / kSampleRate;
            const visitor::SteadyTime start =
                block.readAt - std::chrono::microseconds(static_cast<long>(blockMs * 1000.0));
            for (size_t i = 0; i < block.samples.size(); ++i) {
                if (std::abs(static_cast<int>(block.samples[i])) <= kHeard)
                    continue;
                const visitor::SteadyTime at =
                    start + std::chrono::microseconds(static_cast<long>(1e6 * static_cast<double>(i) / kSampleRate));
                if (at > from && (!anyLoud || visitor::MsBetween(lastLoud, at) >= 200)) {
                    heard = at;
                    return true;
                }
                anyLoud = true;
                lastLoud = at;
            }
        }
        return false;
    }

private:
    struct Block {
        visitor::SteadyTime readAt;
        std::vector<int16_t> samples;
    };

    void Read()
    {
        std::vector<int16_t> buffer(kSampleRate / 200); // 5 ms
        for (;;) {
            const ssize_t got = read(input, buffer.data(), buffer.size() * sizeof(int16_t));
            if (got <= 0)
                break;
            const visitor::SteadyTime now = visitor::Now();
            std::lock_guard<std::mutex> lock(mutex);
            // A partial sample waits for the next read.
            pending.insert(pending.end(), reinterpret_cast<const char*>(buffer.data()),
                           reinterpret_cast<const char*>(buffer.data()) + got);
            Block block{now, {}};
            block.samples.resize(pending.size() / sizeof(int16_t));
            std::memcpy(block.samples.data(), pending.data(), block.samples.size() * sizeof(int16_t));
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(block.samples.size() * sizeof(int16_t)));
            blocks.push_back(std::move(block));
        }
    }

    pid_t recorder = -1;
    int input = -1;
    std::thread reader;
    std::vector<char> pending;
    std::mutex mutex;
    std::vector<Block> blocks;
};

// The first frames of the finished video, in RGB as the preview draws them.
std::vector<cv::Mat> FirstFrames(const std::string& path, size_t count)
{
    std::vector<cv::Mat> frames;
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    cv::Mat frame;
    while (frames.size() < count && capture.read(frame)) {
        cv::Mat rgb;
        cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
        frames.push_back(rgb);
    }
    return frames;
}

int FrameIndex(const std::vector<cv::Mat>& frames, const cv::Mat& drawn)
{
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].size() == drawn.size() && cv::norm(frames[i], drawn, cv::NORM_INF) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// When the player said it plays, and its first position after that.
struct PlayerReports {
    bool playing = false;
    visitor::SteadyTime playingAt;
    bool ticked = false;
    visitor::SteadyTime tickAt;
    qint64 tickMs = 0;

    void Clear() { playing = ticked = false; }
};

struct Start {
    int firstFrame = -1;         // which frame of the file was drawn first
    double pictureMinusSound = 0; // first frame drawn minus sound first heard, ms
    double soundAtFirstFrame = 0; // the player's position when the first frame was drawn, ms
    std::vector<int> following;   // the frames drawn next
    double playingMinusSound = 0;  // the player's playing state minus sound first heard, ms
    double tickMinusSound = 0;     // the player's first position report minus sound first heard, ms
    qint64 tickMs = -1;            // that position
};

// The preview that the last step started: its first frames and its sound.
bool MeasureStart(kiosk::KioskWalk& walk, SinkListener& sink, visitor::SteadyTime stepStart,
                  const PlayerReports& player, Start& start)
{
    auto& window = walk.Window();
    visitor::RunEventLoop(1500);
    const std::vector<cv::Mat> frames = FirstFrames(walk.File("Mirvelanto.avi").toStdString(), 200);
    if (window.previewFrames.empty() || frames.empty()) {
        std::fprintf(stderr, "no preview frame, or the finished video cannot be read\n");
        return false;
    }
    visitor::SteadyTime heard;
    if (!sink.FirstSoundAfter(stepStart, heard)) {
        std::fprintf(stderr, "the preview's sound was never heard\n");
        return false;
    }
    const auto& first = window.previewFrames.front();
    start.firstFrame = FrameIndex(frames, first.image);
    start.pictureMinusSound = visitor::MsBetween(heard, first.at);
    start.soundAtFirstFrame = static_cast<double>(first.soundMs);
    for (size_t i = 1; i < window.previewFrames.size(); ++i)
        start.following.push_back(FrameIndex(frames, window.previewFrames[i].image));
    if (player.playing)
        start.playingMinusSound = visitor::MsBetween(heard, player.playingAt);
    if (player.ticked) {
        start.tickMinusSound = visitor::MsBetween(heard, player.tickAt);
        start.tickMs = player.tickMs;
    }
    return true;
}

void Print(const char* what, int run, const Start& start)
{
    std::printf("%-8s %3d  first frame %3d  picture - sound %+7.1f ms  player at %5.0f ms; playing state - sound "
                "%+7.1f ms, first position %lld ms - sound %+7.1f ms; frames then",
                what, run, start.firstFrame, start.pictureMinusSound, start.soundAtFirstFrame,
                start.playingMinusSound, static_cast<long long>(start.tickMs), start.tickMinusSound);
    for (int index : start.following)
        std::printf(" %d", index);
    std::printf("\n");
}

void PrintSummary(const char* what, const std::vector<double>& offsets)
{
    if (offsets.empty())
        return;
    std::printf("%-8s picture minus sound: median %+.1f ms, min %+.1f ms, max %+.1f ms over %zu starts\n", what,
                visitor::Percentile(offsets, 0.5), visitor::Percentile(offsets, 0.0),
                visitor::Percentile(offsets, 1.0), offsets.size());
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = std::max(2, visitor::IntOption(argc, argv, "--seconds", 10));
    const int runs = std::max(1, visitor::IntOption(argc, argv, "--runs", 3));
    const int threads = visitor::IntOption(argc, argv, "--threads", 0);
    if (!visitor::NeedDisplay())
        return 2;

    visitor::KioskProcess process(argc, argv);
    SinkListener sink;
    if (!sink.Listening()) {
        std::fprintf(stderr, "cannot record the sound sink's monitor (parec, Debian package pulseaudio-utils)\n");
        return 2;
    }
    kiosk::KioskWalk walk(visitor::WalkOptions(threads, seconds + 5));
    if (!visitor::OpenKiosk(walk))
        return 1;
    auto& window = walk.Window();
    // Enough frames to see whether the picture runs on from its first.
    window.keepPreviewFrames = 12;
    std::printf("preview start: %d s recorded, ThreadCount %d; load %s\n", seconds, threads,
                visitor::LoadAverage().c_str());

    PlayerReports reports;
    QObject::connect(window.Player(), &Phonon::MediaObject::stateChanged, [&reports](Phonon::State state) {
        if (state == Phonon::PlayingState && !reports.playing) {
            reports.playing = true;
            reports.playingAt = visitor::Now();
        }
    });
    QObject::connect(window.Player(), &Phonon::MediaObject::tick, [&reports](qint64 ms) {
        if (reports.playing && !reports.ticked) {
            reports.ticked = true;
            reports.tickAt = visitor::Now();
            reports.tickMs = ms;
        }
    });

    std::vector<double> firstOffsets, replayOffsets;
    for (int run = 1; run <= runs; ++run) {
        if (!walk.ChooseClip(0) || !walk.LeaveChoice() || !walk.Record(seconds * 1000)) {
            std::fprintf(stderr, "%s\n", walk.Error().c_str());
            return 1;
        }
        visitor::SteadyTime stepStart = visitor::Now();
        reports.Clear();
        if (!walk.FinishRecording()) {
            std::fprintf(stderr, "%s\n", walk.Error().c_str());
            return 1;
        }
        Start first;
        if (!MeasureStart(walk, sink, stepStart, reports, first))
            return 1;
        Print("first", run, first);
        firstOffsets.push_back(first.pictureMinusSound);

        if (!walk.LeavePreview()) {
            std::fprintf(stderr, "%s\n", walk.Error().c_str());
            return 1;
        }
        visitor::RunEventLoop(500);
        window.previewFrames.clear();
        stepStart = visitor::Now();
        reports.Clear();
        kiosk::Click(walk.Form().buBack_5);
        Start replay;
        if (!MeasureStart(walk, sink, stepStart, reports, replay))
            return 1;
        Print("replay", run, replay);
        replayOffsets.push_back(replay.pictureMinusSound);

        if (!walk.LeavePreview() || !walk.GoHome()) {
            std::fprintf(stderr, "%s\n", walk.Error().c_str());
            return 1;
        }
    }
    std::printf("\n");
    PrintSummary("first", firstOffsets);
    PrintSummary("replay", replayOffsets);
    return 0;
}
