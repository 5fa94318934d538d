#pragma once

#include "core/Mutex.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <map>

// Buffer between the compositing threads, which finish frames out of order,
// and the recording writer, which wants the newest frame due at its clock.
// Frames are kept ordered by time, at most one per time. The buffer holds a
// reference to every frame it stores and drops it when it throws the frame
// away; the reference count makes that safe for owning and non-owning
// buffers alike, so a frame whose data a caller still holds lives on there.
class FrameMap {
public:
    explicit FrameMap(bool owner = false);
    ~FrameMap();
    FrameMap(const FrameMap&) = delete;
    FrameMap& operator=(const FrameMap&) = delete;

    // Stores the frame under its time. With exactly one entry stored, a frame
    // not later than it is late and dropped; a frame whose time is already
    // stored is dropped and the stored one stays.
    void Add(int timeMs, cv::Mat frame);

    // timeMs >= 1: the newest frame due at timeMs (time <= timeMs); every
    // older entry is dropped and the returned one stays stored, so it comes
    // back until a newer frame is due. Empty when nothing is due.
    // timeMs <= 0: the earliest frame; with more than one entry the earliest
    // is dropped first and the next one returned.
    // The result shares its data with the stored frame.
    cv::Mat Get(int timeMs);

    // Get(timeMs), then Get(0): the due frame makes way for a later one.
    cv::Mat GetAndAdvance(int timeMs);

    void Clear();

    // Whether the frames belong to the buffer. Kept for the writer, which
    // hands its frames over; with shared frame data it changes no rule.
    bool IsOwner() const;
    void SetOwner(bool owner);
    bool IsEmpty() const;
    int Size() const;
    // Time of the earliest entry, -1 when empty.
    int FirstTime() const;

private:
    std::map<int, cv::Mat> frames;
    mutable Mutex mutex;
    std::atomic<bool> owner;
};
