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
//
// A page step can also end before the second tap of a double tap comes, and
// that tap would then act on the page the first one opened (its "Далее"
// lies where the last page's did). So a press made within the platform's
// double-click interval after the press of the tap that stepped to a page
// is dropped too, with the rest of its tap, however fast the step was; a
// press made after that interval acts.
class StaleInput : public QObject {
public:
    // Judges the visitor's input from now on: installed with the window,
    // before any tap, so that the press of every tap that steps to a page
    // is known.
    static void Install();
    // A new page shows: called by the window on every page step.
    static void PageStepped();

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
        // Where the newest press that reached the window was made: the
        // press of the tap being handled. False when none has come yet.
        bool LastPress(uint32_t& press) const
        {
            press = lastPress;
            return havePress;
        }
        // A tap pressed at `press` has stepped to a page: presses made after
        // it, up to `interval` ms later, are second taps of a double tap.
        // Only the page shown last counts.
        void DropSecondTapsAfter(uint32_t press, uint32_t interval);
        // True when the event must not reach the window.
        bool Drop(QEvent::Type type, uint32_t timestamp, Qt::MouseButton button, Qt::MouseButtons held);

    private:
        bool Stale(uint32_t timestamp) const;
        bool SecondTap(uint32_t timestamp);

        bool haveStretch = false;
        uint32_t stretchStart = 0;
        uint32_t stretchEnd = 0;
        bool haveInput = false;
        uint32_t lastInput = 0;
        bool havePress = false;
        uint32_t lastPress = 0;
        bool haveStep = false;
        uint32_t stepPress = 0;
        uint32_t stepInterval = 0;
        Qt::MouseButtons droppedButtons; // pressed while busy or as a second tap, not yet released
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
