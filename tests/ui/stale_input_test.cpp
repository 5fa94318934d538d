// Which input events made while the window was busy, or as the second tap
// of a double tap whose first stepped to a page, are dropped: the rule
// alone, on X server times. The real X input is the walk test's.
#include "ui/StaleInput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The inputs the rule is fed, aliased so that each step fits on one line.
constexpr auto Press = QEvent::MouseButtonPress;
constexpr auto Release = QEvent::MouseButtonRelease;
constexpr auto DoubleClick = QEvent::MouseButtonDblClick;
constexpr auto Move = QEvent::MouseMove;
// Not an input: the busy stretch that the newest input began ends at this
// step's time.
constexpr auto BusyEnds = QEvent::None;
// Not an input: the newest press has stepped to a page, which shows now.
constexpr auto PageShown = QEvent::User;
// The interval passed to DropSecondTapsAfter. In the quick page step, the page's tap is pressed at
// 1000, so presses up to 1400 are dropped and the press at 1401 acts.
constexpr uint32_t kDoubleClickMs = 400;
constexpr Qt::MouseButton L = Qt::LeftButton;
constexpr Qt::MouseButton R = Qt::RightButton;
// Moves, keys, the wheel and touches carry this as their changed button.
constexpr Qt::MouseButton None = Qt::NoButton;

// One input fed to the rule with the verdict Drop must give, or one of the two marker steps, which
// never reach Drop.
struct Step {
    QEvent::Type type;
    // X server time in milliseconds. It is 32-bit, so it wraps, and the wrap cases expect order to
    // be judged across 0xFFFFFFFF to 0.
    uint32_t time;
    Qt::MouseButton button;
    // The buttons held after the event: releasing L while R stays down leaves R.
    Qt::MouseButtons held;
    // Read only for input steps; markers set it false.
    bool dropped;
};

// Each case runs on a fresh Rule, so nothing carries over from the case before.
struct Case {
    std::string name;
    std::vector<Step> steps;
};

// The loop asks the rule where the newest input's stretch began, then drops what falls from there
// to this time.
Step EndOfStretch(uint32_t time)
{
    return {BusyEnds, time, None, None, false};
}

// Its time is never read: the loop takes the stepping press from the rule instead.
const Step kPageShown = {PageShown, 0, None, None, false};

// 86400000. At 25 and 30 days the tap lies more than 2^31 ms (about 24.8 days) past 1000, so order
// cannot be told by the sign of the 32-bit difference; the cases still expect the tap to act.
constexpr uint32_t kDayMs = 24 * 60 * 60 * 1000;

// A tap that begins a step, made `days` after the stretch that ended at
// 1000: it acts, however long ago that was (the server's clock wraps after
// 49.7 days), and the stretch it begins drops what is made during it.
Case TapDaysLater(uint32_t days)
{
    // At 49 days this is 4233601000, still below 2^32, so no step of the case wraps.
    const uint32_t tap = 1000 + days * kDayMs;
    // The tap at `tap` acts. Presses at tap+500 fall inside the stretch that ends at tap+1000 and
    // are dropped, and the press at tap+1001 acts.
    return {"a tap " + std::to_string(days) + " days after a busy stretch acts, and begins the next one",
            {{Release, 900, L, None, false},
             EndOfStretch(1000),
             {Press, tap, L, L, false},
             {Release, tap + 80, L, None, false},
             EndOfStretch(tap + 1000),
             {Press, tap + 500, L, L, true},
             {Release, tap + 560, L, None, true},
             {Press, tap + 1001, L, L, false}}};
}

// A stretch drops inputs timed within it even when they arrive after its end marker. Its end is
// inclusive: a press at 1000 is dropped, one at 1001 acts.
const std::vector<Case> kCases = {
    {"nothing is dropped before the first busy stretch ends",
     {{Press, 5, L, L, false}, {Release, 6, L, None, false}, {QEvent::KeyPress, 7, None, None, false}}},
    {"a double tap made while busy: both taps, to the last event, are dropped; a tap made since acts",
     {{Press, 880, L, L, false},
      {Release, 890, L, None, false},
      EndOfStretch(1000),
      {Press, 900, L, L, true},
      {Release, 910, L, None, true},
      {Press, 1000, L, L, true},
      {DoubleClick, 1000, L, L, true},
      {Release, 1000, L, None, true},
      {Press, 1001, L, L, false},
      {Release, 1050, L, None, false}}},
    {"a tap begun while busy and ended since does nothing, nor does its drag",
     {{Release, 980, L, None, false},
      EndOfStretch(1000),
      {Press, 990, L, L, true},
      {Move, 1010, None, L, true},
      {Release, 1020, L, None, true},
      {Move, 1030, None, None, false},
      {Press, 1040, L, L, false},
      {Move, 1050, None, L, false},
      {Release, 1060, L, None, false}}},
    {"only the button pressed while busy is held back",
     {{Release, 980, L, None, false},
      EndOfStretch(1000),
      {Press, 990, R, R, true},
      {Press, 1010, L, L | R, false},
      {Release, 1020, L, R, false},
      {Release, 1030, R, None, true}}},
    {"keys, the wheel and touches made while busy are dropped",
     {{QEvent::KeyRelease, 990, None, None, false},
      EndOfStretch(1000),
      {QEvent::KeyPress, 999, None, None, true},
      {QEvent::KeyRelease, 1001, None, None, false},
      {QEvent::Wheel, 1000, None, None, true},
      {QEvent::TouchBegin, 998, None, None, true},
      {QEvent::TouchEnd, 1002, None, None, false}}},
    {"the server's clock wraps within a stretch: times on both sides of the wrap are in it",
     {{Release, 0xFFFFFE00u, L, None, false},
      EndOfStretch(0x100u),
      {Press, 0xFFFFFF00u, L, L, true},
      {Release, 0x10u, L, None, true},
      {Press, 0x101u, L, L, false},
      {Release, 0x120u, L, None, false}}},
    {"only the stretch just ended counts",
     {{Release, 500, L, None, false},
      EndOfStretch(1000),
      {Press, 1200, L, L, false},
      {Release, 1210, L, None, false},
      EndOfStretch(1500),
      {Press, 1400, L, L, true},
      {Release, 1450, L, None, true},
      {Press, 1501, L, L, false}}},
    TapDaysLater(25),
    TapDaysLater(30),
    TapDaysLater(49),
    {"a quick page step: taps pressed within the double-click interval of its tap are dropped, a later one acts",
     {{Press, 1000, L, L, false},
      {Release, 1010, L, None, false},
      kPageShown,
      EndOfStretch(1070),
      {Press, 1100, L, L, true},
      {Release, 1110, L, None, true},
      {Press, 1400, L, L, true},
      {DoubleClick, 1400, L, L, true},
      {Move, 1400, None, L, true},
      {Release, 1400, L, None, true},
      {Press, 1401, L, L, false},
      {Release, 1450, L, None, false}}},
    {"a step made on a press: that press, seen again for the widget, and its release act",
     {{Press, 1000, L, L, false},
      kPageShown,
      {Press, 1000, L, L, false},
      {Move, 1020, None, L, false},
      {Release, 1050, L, None, false},
      {Press, 1300, L, L, true},
      {Release, 1310, L, None, true}}},
    {"only the page shown last counts, from the press that stepped to it",
     {{Press, 1000, L, L, false},
      {Release, 1010, L, None, false},
      kPageShown,
      {Press, 1500, L, L, false},
      {Release, 1510, L, None, false},
      kPageShown,
      {Press, 1600, L, L, true},
      {Release, 1610, L, None, true},
      {Press, 1901, L, L, false}}},
    {"a tap after the interval ends it: a tap weeks later, on the wrapped clock, acts",
     {{Press, 0xFFFFFF00u, L, L, false},
      {Release, 0xFFFFFF10u, L, None, false},
      kPageShown,
      {Press, 0x80u, L, L, true},
      {Release, 0x90u, L, None, true},
      {Press, 0x100u, L, L, false},
      {Release, 0x110u, L, None, false},
      {Press, 0xFFFFFF80u, L, L, false}}},
};

// All cases share this one test, so only the failure message, with case name and step index, tells
// which verdict broke.
TEST(StaleInputTest, InputMadeWhileBusyOrAsASecondTapIsDroppedAndNothingElse)
{
    for (const Case& c : kCases) {
        StaleInput::Rule rule;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (step.type == BusyEnds) {
                uint32_t start = 0;
                // ASSERT leaves the whole test, since without a start the steps that follow would
                // be judged against the wrong stretch.
                ASSERT_TRUE(rule.StretchStart(start)) << c.name << ", step " << i << ": no input began it";
                // In "only the stretch just ended counts", the newest input before the second
                // marker is the release at 1210. So 1210 to 1500 is dropped: the press at 1400 is
                // dropped, while 1501 acts.
                rule.DropBetween(start, step.time);
                // Markers are not inputs and must not change what the rule has seen.
                continue;
            }
            if (step.type == PageShown) {
                uint32_t press = 0;
                ASSERT_TRUE(rule.LastPress(press)) << c.name << ", step " << i << ": no press stepped";
                // In the two-page case, the second marker takes the press at 1500. The press at
                // 1600 is then dropped and the one at 1901 acts.
                rule.DropSecondTapsAfter(press, kDoubleClickMs);
                continue;
            }
            // EXPECT rather than ASSERT: after a wrong verdict, the rest of the steps and cases
            // still run and report.
            EXPECT_EQ(rule.Drop(step.type, step.time, step.button, step.held), step.dropped)
                << c.name << ", step " << i;
        }
    }
}

} // namespace
