// The live view's delay through the real window: from the moment the camera
// thread reads a camera frame to the moment that frame's composite is drawn
// in img_2 (placement page) or img_3 (recording page).
//
// The camera is the stand-in video, wrapped so that every frame it hands
// out carries its number in a block of grey cells inside the left head and
// the time it was read is kept. The cells come through the compositing
// unchanged (the head's core is the camera picture itself), so the number
// is read back from the drawn image (QGLImage::GetData) when the view has
// drawn and shown it (frameSwapped).
//
// Usage: live_view_delay [--seconds S] [--threads N]
//   --seconds  measured on each of the two pages (default 20)
//   --threads  ThreadCount of the settings (default 0: automatic)
// Needs an X display and a sound sink (scripts/display-session).
#include "VisitorBench.h"

#include "pipeline/DrawEvent.h"
#include "pipeline/JobThread.h"

#include <QApplication>

#include <opencv2/imgproc.hpp>

#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The code: 8 bits of the frame number and their complements, in a 4x4
// block of 12-pixel cells centred on the left head.
constexpr int kCellPx = 12;
constexpr int kCells = 16;
constexpr int kModulo = 256;
const cv::Point kHeadCentre(160, 240);
constexpr int kHeadRadius = 90;

cv::Point CellCentre(int cell)
{
    const int column = cell % 4;
    const int row = cell / 4;
    return {kHeadCentre.x + (column - 2) * kCellPx + kCellPx / 2, kHeadCentre.y + (row - 2) * kCellPx + kCellPx / 2};
}

bool CellBit(int number, int cell)
{
    const int bit = cell % 8;
    const bool value = ((number >> bit) & 1) != 0;
    return cell < 8 ? value : !value;
}

void Stamp(cv::Mat& frame, int number)
{
    for (int cell = 0; cell < kCells; ++cell) {
        const cv::Point c = CellCentre(cell);
        const int grey = CellBit(number, cell) ? 230 : 40;
        cv::rectangle(frame, cv::Rect(c.x - kCellPx / 2, c.y - kCellPx / 2, kCellPx, kCellPx),
                      cv::Scalar(grey, grey, grey), cv::FILLED);
    }
}

// The number a composite carries, or -1 when its cells do not agree with
// their complements. Camera pixel (u, v) lands on clip pixel
// (x + scale * u, y + scale * v).
int ReadStamp(const unsigned char* rgb, int width, int height, double x, double y, double scale)
{
    if (!rgb)
        return -1;
    int number = 0;
    bool bits[kCells];
    for (int cell = 0; cell < kCells; ++cell) {
        const cv::Point c = CellCentre(cell);
        const int px = static_cast<int>(x + scale * c.x);
        const int py = static_cast<int>(y + scale * c.y);
        if (px < 0 || py < 0 || px >= width || py >= height)
            return -1;
        const unsigned char* p = rgb + (static_cast<size_t>(py) * width + px) * 3;
        bits[cell] = (p[0] + p[1] + p[2]) / 3 > 135;
    }
    for (int bit = 0; bit < 8; ++bit) {
        if (bits[bit] == bits[bit + 8])
            return -1;
        number |= bits[bit] ? (1 << bit) : 0;
    }
    return number;
}

// When each numbered frame was read, for the window's thread to look up.
struct CaptureTimes {
    std::array<std::atomic<int64_t>, kModulo> readNs{};
    std::array<std::atomic<int>, kModulo> number{};
    std::atomic<int> taken{0};
};

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(visitor::Now().time_since_epoch()).count();
}

// The camera, numbering its frames.
class NumberedCamera : public FrameSource {
public:
    NumberedCamera(std::unique_ptr<FrameSource> camera, std::shared_ptr<CaptureTimes> times)
        : inner(std::move(camera)), captures(std::move(times))
    {
    }

    bool IsOpened() const override { return inner->IsOpened(); }
    bool Read(cv::Mat& frame) override
    {
        if (!inner->Read(frame))
            return false;
        const int64_t read = NowNs();
        frame.copyTo(own); // the source's buffer is not ours to paint
        const int n = captures->taken.fetch_add(1);
        Stamp(own, n % kModulo);
        captures->number[static_cast<size_t>(n % kModulo)].store(n);
        captures->readNs[static_cast<size_t>(n % kModulo)].store(read);
        frame = own;
        return true;
    }
    bool Skip() override { return inner->Skip(); }
    double Fps() const override { return inner->Fps(); }

private:
    std::unique_ptr<FrameSource> inner;
    std::shared_ptr<CaptureTimes> captures;
    cv::Mat own;
};

// Watches the window: draw events as they arrive, and each live view's
// shown frames.
class DelayProbe : public QObject {
public:
    DelayProbe(kiosk::DrivenWindow& w, std::shared_ptr<CaptureTimes> times) : window(w), captures(std::move(times))
    {
        window.installEventFilter(this);
        for (QGLImage* view : {window.Form()->img_2, window.Form()->img_3})
            connect(view, &QOpenGLWidget::frameSwapped, this, [this, view] { Shown(view); });
    }

    struct Sample {
        double arrivedMs = -1; // read -> the draw event reaches the window
        double shownMs = -1;   // read -> drawn and shown
    };

    bool measuring = false;
    std::map<int, Sample> samples; // by frame number since the camera opened
    int undecoded = 0;
    int repeats = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (measuring && watched == &window && e->type() == DrawEvent::kType) {
            auto* draw = static_cast<DrawEvent*>(e);
            if (draw->kind == DrawEvent::LiveFrame && draw->image.isContinuous()) {
                const int n = Lookup(draw->image.data, draw->image.cols, draw->image.rows);
                if (n >= 0 && samples.find(n) == samples.end())
                    samples[n].arrivedMs = ElapsedSinceRead(n);
            }
        }
        return false;
    }

private:
    void Shown(QGLImage* view)
    {
        if (!measuring || (view == window.Form()->img_2) != (window.currentIndex() == 1))
            return;
        const int n = Lookup(view->GetData(), view->GetWidth(), view->GetHeight());
        if (n < 0) {
            ++undecoded;
            return;
        }
        Sample& s = samples[n];
        if (s.shownMs >= 0) {
            ++repeats; // the writer posts its newest frame again while no newer one is due
            return;
        }
        s.shownMs = ElapsedSinceRead(n);
    }

    // The frame number since the camera opened, from the stamp's residue.
    int Lookup(const unsigned char* rgb, int width, int height)
    {
        JobThread* job = window.Job(0);
        if (!job)
            return -1;
        const int residue = ReadStamp(rgb, width, height, job->leftX(), job->leftY(), job->leftScale());
        if (residue < 0)
            return -1;
        return captures->number[static_cast<size_t>(residue)].load();
    }

    double ElapsedSinceRead(int n) const
    {
        return static_cast<double>(NowNs() - captures->readNs[static_cast<size_t>(n % kModulo)].load()) / 1e6;
    }

    kiosk::DrivenWindow& window;
    std::shared_ptr<CaptureTimes> captures;
};

// The stand-in: a still green backdrop with two discs for heads, so that
// the stamped block always lies well inside the left head's core.
bool MakeStandIn(const std::string& path)
{
    const std::string discs = "lt(hypot(X-160,Y-240)," + std::to_string(kHeadRadius) + ")+lt(hypot(X-480,Y-240),"
                              + std::to_string(kHeadRadius) + ")";
    return media::Run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 "color=c=0x28BE1E:s=640x480:r=25:d=10,format=rgb24,geq=r='if(" + discs
                                     + ",210,40)':g='if(" + discs + ",150,190)':b='if(" + discs + ",110,30)'",
                                 "-c:v", "mpeg4", "-q:v", "2", "file:" + path});
}

void Report(const char* page, const DelayProbe& probe, int firstFrame, int lastFrame, double seconds)
{
    std::vector<double> shown, arrived;
    int notShown = 0;
    for (const auto& [n, s] : probe.samples) {
        if (n < firstFrame || n > lastFrame)
            continue;
        if (s.shownMs >= 0) {
            shown.push_back(s.shownMs);
            if (s.arrivedMs >= 0)
                arrived.push_back(s.arrivedMs);
        } else {
            ++notShown;
        }
    }
    const int captured = lastFrame - firstFrame + 1;
    std::printf("%s: %d camera frames read in %.0f s, %zu drawn (%.1f/s), %d reached the window undrawn\n", page,
                captured, seconds, shown.size(), static_cast<double>(shown.size()) / seconds, notShown);
    std::printf("  read -> drawn:           median %6.1f ms   p95 %6.1f ms   min %6.1f   max %6.1f\n",
                visitor::Percentile(shown, 0.5), visitor::Percentile(shown, 0.95), visitor::Percentile(shown, 0.0),
                visitor::Percentile(shown, 1.0));
    std::printf("  read -> at the window:   median %6.1f ms   p95 %6.1f ms\n", visitor::Percentile(arrived, 0.5),
                visitor::Percentile(arrived, 0.95));
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = std::max(1, visitor::IntOption(argc, argv, "--seconds", 20));
    const int threads = visitor::IntOption(argc, argv, "--threads", 0);
    if (!visitor::NeedDisplay())
        return 2;

    visitor::KioskProcess process(argc, argv);
    kiosk::KioskWalk walk(visitor::WalkOptions(threads, 12));
    if (!visitor::OpenKiosk(walk))
        return 1;
    auto& window = walk.Window();
    const std::string standIn = walk.File("numbered-camera.avi").toStdString();
    if (!MakeStandIn(standIn)) {
        std::fprintf(stderr, "ffmpeg could not make the camera stand-in\n");
        return 1;
    }
    qputenv("MIRVELANTO_CAMERA", QByteArray::fromStdString(standIn));
    auto captures = std::make_shared<CaptureTimes>();
    window.SetCameraOpener([captures](const QString& name) -> std::unique_ptr<FrameSource> {
        return std::make_unique<NumberedCamera>(OpenCameraSource(name), captures);
    });
    DelayProbe probe(window, captures);

    std::printf("live view delay: ThreadCount %d, %d s a page; load %s\n", threads, seconds,
                visitor::LoadAverage().c_str());
    if (!walk.ChooseClip(0) || !walk.LeaveChoice()) {
        std::fprintf(stderr, "%s\n", walk.Error().c_str());
        return 1;
    }
    std::printf("compositing threads: %d\n", window.JobCount());
    visitor::RunEventLoop(1000); // the first frames of a new set of threads
    int first = captures->taken.load();
    probe.measuring = true;
    visitor::RunEventLoop(seconds * 1000);
    probe.measuring = false;
    int last = captures->taken.load() - 1;
    Report("page 2 (img_2, placing)", probe, first, last, seconds);

    if (!walk.Record(0)) {
        std::fprintf(stderr, "%s\n", walk.Error().c_str());
        return 1;
    }
    visitor::RunEventLoop(1000);
    first = captures->taken.load();
    probe.measuring = true;
    visitor::RunEventLoop(seconds * 1000);
    probe.measuring = false;
    last = captures->taken.load() - 1;
    Report("page 3 (img_3, recording)", probe, first, last, seconds);
    std::printf("undecodable draws %d, frames drawn again %d; load %s\n", probe.undecoded, probe.repeats,
                visitor::LoadAverage().c_str());
    return 0;
}
