// The finished video's picture-to-sound offset, as a visitor takes it home.
// The clip flashes white for 100 ms exactly when its sound clicks, once a
// second. A visitor records it through the real window (heads in place) for
// about 30 s; in "Mirvelanto.avi" every flash onset is found in the picture
// (brightness of a band the heads never cover, decoded with OpenCV) and
// every click onset in the sound (decoded to raw samples with ffmpeg), and
// each flash is set against the click of its second.
//
// Usage: picture_sound_offset [--seconds S] [--threads N] [--keep FILE] [--video FILE]
//   --seconds  time on the recording page (default 30)
//   --threads  ThreadCount of the settings (default 0: automatic)
//   --keep     copy the finished video to FILE
//   --video    analyse this finished video only, recording nothing
// Needs an X display and a sound sink (scripts/display-session).
#include "VisitorBench.h"


#include <QApplication>
#include <QFile>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kClipFps = 30;
constexpr int kSampleRate = 48000;
constexpr double kClipSeconds = 45;
// Rows of the clip that no head reaches (heads sit around row 160).
const cv::Rect kBand(0, 380, 640, 100);

// A flash of three frames at every whole second, and a 5 ms 1 kHz click at
// the same instants; none at 0 s, where the first frame of the recording
// is the clip's first frame whatever the timing.
bool MakeFlashClip(const std::string& video, const std::string& sound)
{
    const std::string seconds = std::to_string(kClipSeconds);
    return media::Run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 "color=c=0x202020:s=640x480:r=" + std::to_string(kClipFps) + ":d=" + seconds
                                     + ",format=gray,geq=lum='if(gte(N," + std::to_string(kClipFps) + ")*lt(mod(N,"
                                     + std::to_string(kClipFps) + "),3),235,32)'",
                                 "-pix_fmt", "yuv420p", "-c:v", "mpeg4", "-q:v", "2", "file:" + video})
           && media::Run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                    "aevalsrc='if(gte(t,1)*lt(mod(t,1),0.005),0.8*sin(2*PI*1000*t),0)':s="
                                        + std::to_string(kSampleRate) + ":d=" + seconds,
                                    "-ac", "2", "file:" + sound});
}

// Milliseconds of every rise of the band's brightness through the middle
// of its range, and the frame rate.
std::vector<double> FlashOnsets(const std::string& path, double& fps, int& frames)
{
    std::vector<double> onsets;
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    if (!capture.isOpened())
        return onsets;
    fps = capture.get(cv::CAP_PROP_FPS);
    std::vector<double> brightness;
    cv::Mat frame, grey;
    while (capture.read(frame)) {
        cv::cvtColor(frame(kBand & cv::Rect(0, 0, frame.cols, frame.rows)), grey, cv::COLOR_BGR2GRAY);
        brightness.push_back(cv::mean(grey)[0]);
    }
    frames = static_cast<int>(brightness.size());
    if (brightness.empty() || fps <= 0)
        return onsets;
    const double low = *std::min_element(brightness.begin(), brightness.end());
    const double high = *std::max_element(brightness.begin(), brightness.end());
    const double middle = (low + high) / 2;
    for (size_t i = 1; i < brightness.size(); ++i) {
        if (brightness[i - 1] < middle && brightness[i] >= middle)
            onsets.push_back(1000.0 * static_cast<double>(i) / fps);
    }
    if (!brightness.empty() && brightness[0] >= middle)
        onsets.insert(onsets.begin(), 0.0);
    return onsets;
}

// Milliseconds of every click: a sample above a fifth of full scale after
// at least half a second of quiet.
std::vector<double> ClickOnsets(const std::string& path, double& seconds)
{
    std::vector<double> onsets;
    const std::string raw = path + ".sound.raw";
    if (!media::Run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", "file:" + path, "-map", "0:a:0", "-f", "s16le",
                               "-ac", "1", "-ar", std::to_string(kSampleRate), "file:" + raw}))
        return onsets;
    std::ifstream in(raw, std::ios::binary);
    std::vector<int16_t> samples;
    int16_t s;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s))
        samples.push_back(s);
    std::remove(raw.c_str());
    seconds = static_cast<double>(samples.size()) / kSampleRate;
    long quiet = kSampleRate; // the start counts as quiet
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(static_cast<int>(samples[i])) > 32767 / 5) {
            if (quiet >= kSampleRate / 2)
                onsets.push_back(1000.0 * static_cast<double>(i) / kSampleRate);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

std::string ProbeStartTimes(const std::string& path)
{
    const std::string text = media::ProbeStream(path, "v:0", "start_time");
    const std::string audio = media::ProbeStream(path, "a:0", "start_time");
    auto clean = [](std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return s;
    };
    return "picture " + clean(text) + ", sound " + clean(audio);
}

int Analyse(const std::string& path)
{
    double fps = 0;
    int frames = 0;
    double soundSeconds = 0;
    const std::vector<double> flashes = FlashOnsets(path, fps, frames);
    const std::vector<double> clicks = ClickOnsets(path, soundSeconds);
    std::printf("%s: %d frames at %.3f fps (%.2f s), sound %.2f s; stream starts: %s\n", path.c_str(), frames, fps,
                frames / (fps > 0 ? fps : 1), soundSeconds, ProbeStartTimes(path).c_str());
    std::printf("%zu flashes, %zu clicks\n", flashes.size(), clicks.size());
    if (flashes.empty() || clicks.empty())
        return 1;

    // Each click with the first flash from 300 ms before it to 700 ms after
    // it: the flashes come once a second, so an offset is told only within
    // a second, and a late picture is the likelier fault.
    std::vector<double> at, offsets;
    std::printf("%8s %10s %10s %10s\n", "click", "click ms", "flash ms", "offset ms");
    for (size_t i = 0; i < clicks.size(); ++i) {
        const double click = clicks[i];
        double best = 1e9;
        for (double flash : flashes) {
            if (flash >= click - 300) {
                best = flash;
                break;
            }
        }
        if (best >= click + 700) {
            std::printf("%8zu %10.1f %10s\n", i + 1, click, "none");
            continue;
        }
        at.push_back(click / 1000.0);
        offsets.push_back(best - click);
        std::printf("%8zu %10.1f %10.1f %+10.1f\n", i + 1, click, best, best - click);
    }
    if (offsets.empty())
        return 1;
    const size_t n = offsets.size();
    const size_t fifth = std::max<size_t>(1, n / 5);
    const std::vector<double> head(offsets.begin(), offsets.begin() + static_cast<long>(fifth));
    const std::vector<double> tail(offsets.end() - static_cast<long>(fifth), offsets.end());
    std::printf("\npicture minus sound (positive: the picture is late), %zu pairs over %.1f s:\n", n,
                at.back() - at.front());
    std::printf("  median %+.1f ms, mean %+.1f ms, sd %.1f ms, min %+.1f ms, p5 %+.1f ms, p95 %+.1f ms, max %+.1f ms\n",
                visitor::Percentile(offsets, 0.5), visitor::Mean(offsets), visitor::StandardDeviation(offsets),
                visitor::Percentile(offsets, 0.0), visitor::Percentile(offsets, 0.05),
                visitor::Percentile(offsets, 0.95), visitor::Percentile(offsets, 1.0));
    std::printf("  drift: slope %+.2f ms per 10 s; first fifth mean %+.1f ms, last fifth mean %+.1f ms\n",
                10.0 * visitor::Slope(at, offsets), visitor::Mean(head), visitor::Mean(tail));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--video")
            return Analyse(argv[i + 1]);
    }
    const int seconds = std::max(5, visitor::IntOption(argc, argv, "--seconds", 30));
    const int threads = visitor::IntOption(argc, argv, "--threads", 0);
    if (!visitor::NeedDisplay())
        return 2;

    visitor::KioskProcess process(argc, argv);
    // The walk's own clip is replaced by the flashing one under its names.
    kiosk::KioskWalk walk(visitor::WalkOptions(threads, 1));
    if (!visitor::OpenKiosk(walk))
        return 1;
    const FonRecord clip = walk.Window().Settings().GetItems().value(0);
    if (!MakeFlashClip(clip.GetVideo().toStdString(), clip.GetAudio().toStdString())) {
        std::fprintf(stderr, "ffmpeg could not make the flashing clip\n");
        return 1;
    }
    std::printf("picture-to-sound offset: ThreadCount %d, %d s recorded; load %s\n", threads, seconds,
                visitor::LoadAverage().c_str());
    if (!walk.ChooseClip(0) || !walk.LeaveChoice()) {
        std::fprintf(stderr, "%s\n", walk.Error().c_str());
        return 1;
    }
    std::printf("compositing threads: %d\n", walk.Window().JobCount());
    visitor::RunEventLoop(1000);
    if (!walk.Record(0)) {
        std::fprintf(stderr, "%s\n", walk.Error().c_str());
        return 1;
    }
    visitor::RunEventLoop(seconds * 1000);
    if (!walk.FinishRecording()) {
        std::fprintf(stderr, "%s\n", walk.Error().c_str());
        return 1;
    }
    std::printf("recorded %.1f s; load %s\n", walk.RecordedMs() / 1000.0, visitor::LoadAverage().c_str());
    const std::string finished = walk.File("Mirvelanto.avi").toStdString();
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--keep") {
            QFile::remove(QString::fromLocal8Bit(argv[i + 1]));
            if (QFile::copy(QString::fromStdString(finished), QString::fromLocal8Bit(argv[i + 1])))
                std::printf("finished video kept as %s\n", argv[i + 1]);
        }
    }
    return Analyse(finished);
}
