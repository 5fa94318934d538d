#pragma once

#include <opencv2/videoio.hpp>

#include <string>

// What a recorded video file holds, read back through the video library.
struct Recording {
    int frames = 0;
    double fps = 0;
    int width = 0;
    int height = 0;
    std::string fourcc;
};

// An empty Recording when the file does not open.
inline Recording ReadRecording(const std::string& path)
{
    Recording r;
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    if (!capture.isOpened())
        return r;
    r.fps = capture.get(cv::CAP_PROP_FPS);
    r.width = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_WIDTH));
    r.height = static_cast<int>(capture.get(cv::CAP_PROP_FRAME_HEIGHT));
    const int tag = static_cast<int>(capture.get(cv::CAP_PROP_FOURCC));
    for (int i = 0; i < 4; ++i)
        r.fourcc += static_cast<char>((tag >> (8 * i)) & 0xFF);
    cv::Mat frame;
    while (capture.read(frame))
        ++r.frames;
    return r;
}
