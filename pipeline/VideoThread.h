#pragma once

#include "core/FonThread.h"
#include "core/Mutex.h"
#include "pipeline/DrawEvent.h"

#include <QString>
#include <QtGlobal>
#include <opencv2/videoio.hpp>

#include <cstdint>

class QObject;

// Plays the picture of the finished video for the preview: reads its frames
// at the file's own frame rate and posts each, in RGB order, to the receiver
// as a preview DrawEvent. At the end of the file it calls the receiver's
// slot VideoFinished() once, queued to the receiver's thread, and then
// idles until stopped. Frame n after an open or a seek is due n * 1000 / fps
// ms after the first, on the clock, so the picture keeps pace with the sound.
//
// Create it with new, open the file, then resume it; it deletes itself once
// stopped. OpenFile, SetPosition and SetCorrection may be called from the
// window's thread while it runs.
class VideoThread : public FonThread {
public:
    static constexpr int kDefaultPeriodMs = 30;

    explicit VideoThread(QObject* receiver);
    ~VideoThread() override;

    // A file that cannot be opened leaves the thread idle: no frame, no end.
    void OpenFile(const QString& fileName);
    bool Step() override;
    // Seeks to ms (at least 1) plus the position offset; the frame there is
    // the next one posted.
    void SetPosition(qint64 ms);
    // Added to the file's frame rate and to every seek; the rate correction
    // takes effect at the next OpenFile.
    void SetCorrection(double fpsCorrection, int positionOffset);

    // Milliseconds the loop waits before the next step.
    int Period() const { return period.load(); }

private:
    void ReportEnd();

    QObject* const receiver;
    Mutex mutex; // guards everything below against the window's thread
    cv::VideoCapture capture;
    double fpsCorrection = 0.0;
    int positionOffset = 0;
    double frameIntervalMs = kDefaultPeriodMs;
    bool endReported = false;
    // The clock time of the first frame after an open or a seek, and the
    // frames read since.
    bool anchored = false;
    uint32_t anchorMs = 0;
    int64_t framesSinceAnchor = 0;
    DrawGate gate;
};
