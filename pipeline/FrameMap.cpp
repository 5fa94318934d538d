#include "pipeline/FrameMap.h"

FrameMap::FrameMap(bool ownsFrames) : owner(ownsFrames) {}

FrameMap::~FrameMap()
{
    Clear();
}

void FrameMap::Add(int timeMs, cv::Mat frame)
{
    MutexLocker lock(mutex);
    // Only a lone entry guards against late frames: it is the frame the
    // writer shows again until something newer comes in.
    if (frames.size() == 1 && timeMs <= frames.begin()->first)
        return;
    frames.emplace(timeMs, std::move(frame)); // a stored time keeps its frame
}

cv::Mat FrameMap::Get(int timeMs)
{
    MutexLocker lock(mutex);
    if (frames.empty())
        return cv::Mat();
    if (timeMs <= 0) {
        if (frames.size() > 1)
            frames.erase(frames.begin());
        return frames.begin()->second;
    }
    auto due = frames.upper_bound(timeMs);
    if (due == frames.begin())
        return cv::Mat();
    --due; // the newest entry not later than timeMs
    frames.erase(frames.begin(), due);
    return due->second;
}

cv::Mat FrameMap::GetAndAdvance(int timeMs)
{
    MutexLocker lock(mutex);
    Get(timeMs);
    return Get(0);
}

void FrameMap::Clear()
{
    MutexLocker lock(mutex);
    frames.clear();
}

bool FrameMap::IsOwner() const
{
    return owner;
}

void FrameMap::SetOwner(bool ownsFrames)
{
    owner = ownsFrames;
}

bool FrameMap::IsEmpty() const
{
    MutexLocker lock(mutex);
    return frames.empty();
}

int FrameMap::Size() const
{
    MutexLocker lock(mutex);
    return static_cast<int>(frames.size());
}

int FrameMap::FirstTime() const
{
    MutexLocker lock(mutex);
    return frames.empty() ? -1 : frames.begin()->first;
}
