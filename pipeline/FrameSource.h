#pragma once

#include "pipeline/UsableFrame.h"

#include <QString>
#include <opencv2/core.hpp>

#include <functional>
#include <memory>

// Where frames come from: the camera, or a video file read frame by frame.
// Tests put synthetic sources in its place.
class FrameSource {
public:
    virtual ~FrameSource() = default;

    virtual bool IsOpened() const = 0;
    // The next frame; false when none came. The frame may share the
    // source's buffer until the next call: keep a copy, not the frame.
    virtual bool Read(cv::Mat& frame) = 0;
    // Moves past the next frame without handing it out; false when none came.
    virtual bool Skip() = 0;
    // The source's frame-rate property; 0 when it has none.
    virtual double Fps() const = 0;
    // The number of frames the file announces; 0 when it announces none. A
    // damaged file may still end sooner or later than announced.
    virtual int FrameCount() const { return 0; }
    // Moves so that the next Read gives the frame at index (0 is the first),
    // also after the end was met; false when the source cannot.
    virtual bool Seek(int /*index*/) { return false; }
};

// Opens a source by name: for the camera an empty name means the capture
// device, anything else a video file.
using FrameSourceOpener = std::function<std::unique_ptr<FrameSource>(const QString& name)>;

// The camera: capture device 0, or, when the environment variable
// MIRVELANTO_CAMERA names a video file, that file played in a loop (a demo
// aid for machines without a camera). A non-empty name opens that file once
// through. Never null; check IsOpened.
std::unique_ptr<FrameSource> OpenCameraSource(const QString& name);

// A clip's video file. Never null; check IsOpened.
std::unique_ptr<FrameSource> OpenClipSource(const QString& path);

