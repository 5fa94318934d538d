#include "pipeline/DrawEvent.h"

#include <QCoreApplication>

static_assert(DrawEvent::kType == 1001, "draw events are of type 1001");

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

namespace {

// Qt's queue of posted events is locked with Qt's own mutex, which
// ThreadSanitizer cannot see in a Qt built without it. The poster releases
// each event and this filter, which sees every event before its receiver
// does, acquires it: the frame written on the worker thread is then ordered
// before the window reads it, as the queue's lock orders it in fact.
class PostedEventOrder : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        __tsan_acquire(event);
        return false;
    }
};

void OrderPostedEvents()
{
    QCoreApplication* application = QCoreApplication::instance();
    auto* filter = new PostedEventOrder;
    filter->setParent(application);
    application->installEventFilter(filter);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(OrderPostedEvents)

static void ReleaseToReceiver(QEvent* event)
{
    __tsan_release(event);
}
#else
static void ReleaseToReceiver(QEvent*) {}
#endif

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
    ReleaseToReceiver(event);
    QCoreApplication::postEvent(receiver, event);
    return true;
}
