#include "ui/StaleInput.h"

#include <QCoreApplication>
#include <QInputEvent>
#include <QMouseEvent>
#include <QX11Info>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>

namespace {

// Worker threads post their events through Qt's queue, whose lock
// ThreadSanitizer cannot see in a Qt built without it; the posters release
// each event (pipeline/DrawEvent.cpp), and a filter installed before this
// one acquires it. This filter, installed later, sees the event first.
void AcquirePosted(QEvent* event)
{
    __tsan_acquire(event);
}

} // namespace
#else
namespace {

void AcquirePosted(QEvent*) {}

} // namespace
#endif

QPointer<StaleInput> StaleInput::instance;

void StaleInput::DropUntilNow()
{
    if (!QX11Info::isPlatformX11())
        return;
    StaleInput* filter = Installed();
    if (!filter)
        return;
    // A round trip to the server: every event it made before this time is
    // on its way to us, so none of them can slip past the mark. 0 is no
    // answer.
    const unsigned long now = QX11Info::getTimestamp();
    if (now != 0)
        filter->rule.DropUntil(static_cast<uint32_t>(now));
}

StaleInput* StaleInput::Installed()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (!instance) {
        instance = new StaleInput();
        instance->setParent(app);
        app->installEventFilter(instance);
    }
    return instance;
}

bool StaleInput::eventFilter(QObject* watched, QEvent* event)
{
    AcquirePosted(event);
    // The program's own events (tests, synthesised clicks) are not the
    // visitor's input and carry no server time.
    if (!event->spontaneous())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (rule.Drop(event->type(), static_cast<uint32_t>(mouse->timestamp()), mouse->button(), mouse->buttons()))
            return true;
        break;
    }
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        const auto* input = static_cast<QInputEvent*>(event);
        if (rule.Drop(event->type(), static_cast<uint32_t>(input->timestamp()), Qt::NoButton, Qt::NoButton))
            return true;
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void StaleInput::Rule::DropUntil(uint32_t serverTime)
{
    // Marks only move forward.
    if (!haveCutoff || static_cast<int32_t>(serverTime - cutoff) > 0)
        cutoff = serverTime;
    haveCutoff = true;
}

bool StaleInput::Rule::Stale(uint32_t timestamp) const
{
    // The server's clock wraps after 49 days; the signed difference orders
    // two times less than 24 days apart across the wrap.
    return haveCutoff && static_cast<int32_t>(timestamp - cutoff) <= 0;
}

bool StaleInput::Rule::Drop(QEvent::Type type, uint32_t timestamp, Qt::MouseButton button, Qt::MouseButtons held)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (Stale(timestamp)) {
            droppedButtons |= button;
            return true;
        }
        droppedButtons &= ~Qt::MouseButtons(button);
        return false;
    case QEvent::MouseButtonRelease:
        // A tap begun while busy does nothing, even when it ends later.
        if (Stale(timestamp) || droppedButtons.testFlag(button)) {
            droppedButtons &= ~Qt::MouseButtons(button);
            return true;
        }
        return false;
    case QEvent::MouseMove:
        return Stale(timestamp) || (held & droppedButtons);
    default:
        return Stale(timestamp);
    }
}
