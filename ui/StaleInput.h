#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <cstdint>

// Taps that a visitor makes while the window's thread is busy (a page step
// starting or stopping the workers, the join, a delivery) wait in the X
// server's queue and would reach whatever the window shows once the step
// has ended: the second tap of a double tap would act on the next page.
//
// At the end of each busy stretch the window marks the X server's current
// time; from then on, spontaneous input events that the server made up to
// that time are dropped, and so is the rest of a tap or drag that such an
// event began. Events sent by the program itself are never touched. Off X11
// nothing is dropped.
class StaleInput : public QObject {
public:
    // Drops the input made up to now that the window has not handled yet:
    // at the end of a busy stretch. (A box shown during one needs nothing:
    // the server sent the taps queued before it to the window, which the
    // box, being modal, keeps from them.)
    static void DropUntilNow();

    // Ends a busy stretch when it goes out of scope, whichever way the step
    // returns: one at the top of each step.
    class Stretch {
    public:
        Stretch() = default;
        ~Stretch() { DropUntilNow(); }
        Stretch(const Stretch&) = delete;
        Stretch& operator=(const Stretch&) = delete;
    };

    // The decision alone, for one input event: its type, its X server time,
    // the mouse button it presses or releases and the buttons it holds.
    class Rule {
    public:
        // Events made up to serverTime (wrapping 32-bit milliseconds) are stale.
        void DropUntil(uint32_t serverTime);
        // True when the event must not reach the window.
        bool Drop(QEvent::Type type, uint32_t timestamp, Qt::MouseButton button, Qt::MouseButtons held);

    private:
        bool Stale(uint32_t timestamp) const;

        bool haveCutoff = false;
        uint32_t cutoff = 0;
        Qt::MouseButtons droppedButtons; // pressed while busy, not yet released
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StaleInput() = default;
    static StaleInput* Installed();

    Rule rule;
    static QPointer<StaleInput> instance;
};
