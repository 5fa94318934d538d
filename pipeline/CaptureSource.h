#pragma once

#include "pipeline/FrameSource.h"

#include <opencv2/videoio.hpp>

#include <string>

// A FrameSource over an OpenCV capture: a device or a video file.
class CaptureSource : public FrameSource {
public:
    // Opened on nothing: gives no frame.
    CaptureSource() = default;
    // Device index through V4L2.
    explicit CaptureSource(int device);
    // Video file through FFmpeg; with loop, the end of the file starts it over.
    CaptureSource(const std::string& path, bool loop);

    bool IsOpened() const override;
    bool Read(cv::Mat& frame) override;
    bool Skip() override;
    double Fps() const override;
    int FrameCount() const override;
    bool Seek(int index) override;

private:
    bool Rewind();

    cv::VideoCapture capture;
    bool loop = false;
};
