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
// A busy stretch runs from the input that began it (the tap being handled,
// by its X server time) to the X server's time when it ends; from then on,
// spontaneous input events that the server made within that stretch are
// dropped, and so is the rest of a tap or drag that such an event began.
// Only the stretch just ended counts: input made after it always reaches the
// window, however long the kiosk has waited since (the server's clock wraps
// after 49.7 days, so "made before the end" alone would take a tap made
// 25 days later for an old one). Events sent by the program itself are
// never touched. Off X11 nothing is dropped.
class StaleInput : public QObject {
public:
    // Ends a busy stretch when it goes out of scope, whichever way the step
    // returns: one at the top of each step. (A box shown during one needs
    // nothing: the server sent the taps queued before it to the window,
    // which the box, being modal, keeps from them.)
    class Stretch {
    public:
        Stretch();
        ~Stretch();
        Stretch(const Stretch&) = delete;
        Stretch& operator=(const Stretch&) = delete;

    private:
        bool started = false;
        uint32_t start = 0;
    };

    // The decision alone, for one input event: its type, its X server time,
    // the mouse button it presses or releases and the buttons it holds.
    class Rule {
    public:
        // Where a stretch beginning now begins: at the input being handled,
        // the newest the rule has judged. False when none has come yet.
        bool StretchStart(uint32_t& start) const
        {
            start = lastInput;
            return haveInput;
        }
        // Events made from `from` to `until` (wrapping 32-bit milliseconds,
        // both included) are stale; the stretch before no longer counts.
        void DropBetween(uint32_t from, uint32_t until);
        // True when the event must not reach the window.
        bool Drop(QEvent::Type type, uint32_t timestamp, Qt::MouseButton button, Qt::MouseButtons held);

    private:
        bool Stale(uint32_t timestamp) const;

        bool haveStretch = false;
        uint32_t stretchStart = 0;
        uint32_t stretchEnd = 0;
        bool haveInput = false;
        uint32_t lastInput = 0;
        Qt::MouseButtons droppedButtons; // pressed while busy, not yet released
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StaleInput() = default;
    static StaleInput* Installed();
    // The X server's time now, by a round trip (every event it made before
    // is then on its way to us); false when it gives no answer.
    static bool ServerTime(uint32_t& time);

    Rule rule;
    static QPointer<StaleInput> instance;
};
