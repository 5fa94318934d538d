// Which input events made while the window was busy are dropped: the rule
// alone, on X server times. The real X input is the walk test's.
#include "ui/StaleInput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Input {
    QEvent::Type type;
    uint32_t time;
    Qt::MouseButton button;
    Qt::MouseButtons held;
    bool dropped;
};

struct Case {
    const char* name;
    std::vector<uint32_t> marks; // ends of busy stretches, in order
    std::vector<Input> inputs;
};

constexpr auto Press = QEvent::MouseButtonPress;
constexpr auto Release = QEvent::MouseButtonRelease;
constexpr auto DoubleClick = QEvent::MouseButtonDblClick;
constexpr auto Move = QEvent::MouseMove;
constexpr Qt::MouseButton L = Qt::LeftButton;
constexpr Qt::MouseButton R = Qt::RightButton;
constexpr Qt::MouseButton None = Qt::NoButton;

const Case kCases[] = {
    {"nothing is dropped before the first busy stretch ends",
     {},
     {{Press, 5, L, L, false}, {Release, 6, L, None, false}, {QEvent::KeyPress, 7, None, None, false}}},
    {"a double tap made while busy: both taps, to the last event, are dropped; a tap made since acts",
     {1000},
     {{Press, 900, L, L, true},
      {Release, 910, L, None, true},
      {Press, 1000, L, L, true},
      {DoubleClick, 1000, L, L, true},
      {Release, 1000, L, None, true},
      {Press, 1001, L, L, false},
      {Release, 1050, L, None, false}}},
    {"a tap begun while busy and ended since does nothing, nor does its drag",
     {1000},
     {{Press, 990, L, L, true},
      {Move, 1010, None, L, true},
      {Release, 1020, L, None, true},
      {Move, 1030, None, None, false},
      {Press, 1040, L, L, false},
      {Move, 1050, None, L, false},
      {Release, 1060, L, None, false}}},
    {"only the button pressed while busy is held back",
     {1000},
     {{Press, 990, R, R, true},
      {Press, 1010, L, L | R, false},
      {Release, 1020, L, R, false},
      {Release, 1030, R, None, true}}},
    {"keys, the wheel and touches made while busy are dropped",
     {1000},
     {{QEvent::KeyPress, 999, None, None, true},
      {QEvent::KeyRelease, 1001, None, None, false},
      {QEvent::Wheel, 1000, None, None, true},
      {QEvent::TouchBegin, 998, None, None, true},
      {QEvent::TouchEnd, 1002, None, None, false}}},
    {"the server's clock wraps: times just past the wrap are later",
     {0xFFFFFF00u},
     {{Press, 0xFFFFFE00u, L, L, true}, {Release, 0xFFFFFF00u, L, None, true}, {Press, 0x10u, L, L, false},
      {Release, 0x20u, L, None, false}}},
    {"a mark never moves back",
     {2000, 1500},
     {{Press, 1800, L, L, true}, {Release, 1900, L, None, true}, {Press, 2001, L, L, false}}},
};

TEST(StaleInputTest, InputMadeWhileBusyIsDroppedAndNothingElse)
{
    for (const Case& c : kCases) {
        StaleInput::Rule rule;
        for (uint32_t mark : c.marks)
            rule.DropUntil(mark);
        for (size_t i = 0; i < c.inputs.size(); ++i) {
            const Input& in = c.inputs[i];
            EXPECT_EQ(rule.Drop(in.type, in.time, in.button, in.held), in.dropped) << c.name << ", input " << i;
        }
    }
}

} // namespace
