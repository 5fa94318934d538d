#pragma once

#include "core/Cp1251.h"
#include "core/FonThread.h"
#include "core/FullLog.h"
#include "core/UserMessages.h"
#include "pipeline/CompositeSink.h"
#include "pipeline/FrameSource.h"
#include "pipeline/JobThread.h"

#include <QTemporaryDir>
#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// Frame k of a synthetic source carries k in its first pixel, on a plain
// green picture or a copy of the given one.
inline cv::Mat NumberedFrame(int number, cv::Size size = cv::Size(8, 6), const cv::Mat& picture = cv::Mat())
{
    cv::Mat frame = picture.empty() ? cv::Mat(size, CV_8UC3, cv::Scalar(40, 200, 40)) : picture.clone();
    frame.at<cv::Vec3b>(0, 0) = cv::Vec3b(number & 255, (number >> 8) & 255, (number >> 16) & 255);
    return frame;
}

inline int FrameNumber(const cv::Mat& frame, int column = 0)
{
    const cv::Vec3b p = frame.at<cv::Vec3b>(0, column);
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

// Numbered frames 1, 2, 3 ... up to frameTotal (forever when negative).
class SyntheticSource : public FrameSource {
public:
    struct Options {
        double fps = 25.0;
        int frameTotal = -1;
        bool opened = true;
        cv::Size size = cv::Size(8, 6);
        cv::Mat picture;                    // when set, the frames are copies of it
        int readDelayMs = 0;                // a camera that stalls on every read
        std::function<bool(int)> delivers;  // read number -> whether a frame comes
        int announcedFrames = -1;           // the count it announces; negative: frameTotal (0 when endless)
        bool seekable = true;
    };
    SyntheticSource() = default;
    explicit SyntheticSource(Options o) : options(std::move(o)) {}

    bool IsOpened() const override { return options.opened; }
    bool Read(cv::Mat& frame) override
    {
        if (options.readDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(options.readDelayMs));
        const int read = ++reads;
        if (options.delivers && !options.delivers(read))
            return false;
        if (!Advance())
            return false;
        frame = NumberedFrame(position, options.size, options.picture);
        return true;
    }
    bool Skip() override { return Advance(); }
    double Fps() const override { return options.fps; }
    int FrameCount() const override
    {
        if (options.announcedFrames >= 0)
            return options.announcedFrames;
        return options.frameTotal > 0 ? options.frameTotal : 0;
    }
    bool Seek(int index) override
    {
        if (!options.seekable || index < 0)
            return false;
        position = options.frameTotal >= 0 ? std::min(index, options.frameTotal) : index;
        return true;
    }

private:
    bool Advance()
    {
        if (!options.opened || (options.frameTotal >= 0 && position >= options.frameTotal))
            return false;
        ++position;
        return true;
    }

    Options options;
    int position = 0;
    int reads = 0;
};

inline FrameSourceOpener OpenerOf(SyntheticSource::Options options, std::vector<QString>* names = nullptr)
{
    return [options, names](const QString& name) {
        if (names)
            names->push_back(name);
        return std::make_unique<SyntheticSource>(options);
    };
}

// The trace log on a file, read back without the time fields.
class LogCapture {
public:
    LogCapture()
    {
        path = dir.filePath("full_log.csv").toStdString();
        log = FullLog::GetInstance();
        log->Open(path, 0);
    }
    ~LogCapture() { FullLog::Release(true); }

    // "tag;first;second;text;v1;v2;" per line.
    std::vector<std::string> Lines() const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        std::vector<std::string> lines;
        std::istringstream stream(FromCp1251(content.str()));
        std::string line;
        while (std::getline(stream, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t stamp = line.find(" ;");
            const size_t clock = line.find(';', stamp + 2);
            lines.push_back(line.substr(clock + 1));
        }
        return lines;
    }

    // Lines from the given position on, with the given text.
    std::vector<std::string> LinesWith(const std::string& text, size_t from = 0) const
    {
        std::vector<std::string> found;
        const std::vector<std::string> all = Lines();
        for (size_t i = from; i < all.size(); ++i) {
            if (all[i].find(";" + text + ";") != std::string::npos)
                found.push_back(all[i]);
        }
        return found;
    }

    size_t Count() const { return Lines().size(); }

private:
    QTemporaryDir dir;
    std::string path;
    FullLog* log;
};

class RecordingBoxes : public MessageBoxes {
public:
    RecordingBoxes() { previous = InstallMessageBoxes(this); }
    ~RecordingBoxes() override { InstallMessageBoxes(previous); }
    void Critical(const QString& title, const QString& text) override { critical.push_back(title + "|" + text); }
    void Information(const QString& title, const QString& text) override { information.push_back(title + "|" + text); }
    std::vector<QString> critical;
    std::vector<QString> information;

private:
    MessageBoxes* previous;
};

// Composites handed on by a job: the clip frame and camera frame numbers
// the test compositing writes into the result, with the time.
struct Handed {
    int clipFrame;
    int cameraFrame;
    double timeMs;
};

class RecordingSink : public CompositeSink {
public:
    void AddImage(cv::Mat image, double timeMs) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        handed.push_back({FrameNumber(image, 0), FrameNumber(image, 1), timeMs});
    }
    std::vector<Handed> Taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return handed;
    }

private:
    std::mutex mutex;
    std::vector<Handed> handed;
};

// A stamp of a frame taken before the camera clock's last restart.
inline FrameStamp StaleStamp()
{
    auto clock = std::make_shared<CameraClock>();
    const CameraClock::Reading taken = clock->Now();
    clock->Restart();
    return FrameStamp(clock, taken);
}

// Ends a worker that was never resumed and waits until it is gone.
inline bool EndThread(FonThread* thread)
{
    auto finished = thread->Finished();
    thread->Stop();
    thread->Resume();
    return finished->Wait(10000);
}

// A job whose compositing marks the result with the clip frame's number
// (pixel 0) and the camera frame's number (pixel 1); before it, an optional
// hook may stall or throw.
class MarkingJob : public JobThread {
public:
    MarkingJob(CompositeSink* sink, FrameSourceOpener opener, std::function<void()> hook = {})
        : JobThread(sink, std::move(opener)), beforeComposite(std::move(hook))
    {
    }

protected:
    cv::Mat Composite(const cv::Mat& clip, const cv::Mat& camera, const CompositeParams&) override
    {
        if (beforeComposite)
            beforeComposite();
        cv::Mat result = clip.clone();
        result.at<cv::Vec3b>(0, 1) = camera.at<cv::Vec3b>(0, 0);
        return result;
    }

private:
    std::function<void()> beforeComposite;
};

} // namespace testing_support
