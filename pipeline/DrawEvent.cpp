#include "pipeline/DrawEvent.h"

#include <QCoreApplication>

static_assert(DrawEvent::kType == 1001, "draw events are of type 1001");

DrawEvent::~DrawEvent()
{
    // Delivered, or dropped with its receiver: either way the frame is taken.
    if (inFlight)
        inFlight->store(false);
}

bool DrawGate::Post(QObject* receiver, cv::Mat frame, int kind)
{
    if (!receiver || inFlight->exchange(true))
        return false;
    auto* event = new DrawEvent(std::move(frame), kind);
    event->inFlight = inFlight;
    QCoreApplication::postEvent(receiver, event);
    return true;
}
