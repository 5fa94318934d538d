#include "ui/StaleInput.h"

#include <QApplication>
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

bool StaleInput::ServerTime(uint32_t& time)
{
    // 0 is no answer.
    const unsigned long now = QX11Info::getTimestamp();
    time = static_cast<uint32_t>(now);
    return now != 0;
}

StaleInput::Stretch::Stretch()
{
    if (!QX11Info::isPlatformX11())
        return;
    StaleInput* filter = Installed();
    if (!filter)
        return;
    // Normally the tap being handled, which the filter has just let through;
    // only before the first input ever comes does it take a round trip.
    if (!filter->rule.StretchStart(start) && !ServerTime(start))
        return;
    started = true;
}

StaleInput::Stretch::~Stretch()
{
    if (!started || !instance)
        return;
    // A round trip: every event the server made up to its end is on its way
    // to us, so none of them can slip past it.
    uint32_t end = 0;
    if (ServerTime(end))
        instance->rule.DropBetween(start, end);
}

void StaleInput::Install()
{
    if (QX11Info::isPlatformX11())
        Installed();
}

void StaleInput::PageStepped()
{
    if (!QX11Info::isPlatformX11() || !instance)
        return;
    // No press has reached the window yet: no tap made this step.
    uint32_t press = 0;
    if (!instance->rule.LastPress(press))
        return;
    instance->rule.DropSecondTapsAfter(press, static_cast<uint32_t>(qMax(0, QApplication::doubleClickInterval())));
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

void StaleInput::Rule::DropBetween(uint32_t from, uint32_t until)
{
    stretchStart = from;
    stretchEnd = until;
    haveStretch = true;
}

bool StaleInput::Rule::Stale(uint32_t timestamp) const
{
    // Offsets from the stretch's start, modulo 2^32: right across the
    // server clock's wrap, and for any time since the stretch.
    return haveStretch && static_cast<uint32_t>(timestamp - stretchStart) <= static_cast<uint32_t>(stretchEnd - stretchStart);
}

void StaleInput::Rule::DropSecondTapsAfter(uint32_t press, uint32_t interval)
{
    stepPress = press;
    stepInterval = interval;
    haveStep = true;
}

bool StaleInput::Rule::SecondTap(uint32_t timestamp)
{
    if (!haveStep)
        return false;
    // The stepping press itself (every press reaches the filter twice: for
    // the window, then for the widget) is no second tap.
    const uint32_t after = timestamp - stepPress;
    if (after == 0)
        return false;
    if (after <= stepInterval)
        return true;
    // Presses come in the order they were made: once one lies beyond the
    // interval, all later ones do (and a press weeks later, once the
    // server's clock has wrapped, is no second tap either).
    haveStep = false;
    return false;
}

bool StaleInput::Rule::Drop(QEvent::Type type, uint32_t timestamp, Qt::MouseButton button, Qt::MouseButtons held)
{
    // Input reaches us in the order the server made it: the newest judged is
    // the one being handled when a step begins.
    haveInput = true;
    lastInput = timestamp;
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (Stale(timestamp) || SecondTap(timestamp)) {
            droppedButtons |= button;
            return true;
        }
        droppedButtons &= ~Qt::MouseButtons(button);
        havePress = true;
        lastPress = timestamp;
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
