#pragma once

// The monitors a test display offers the kiosk and its mirror.

#include "support/KioskDriver.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace kiosk {

// Two monitors that can show different things: neither covers any of the other.
inline bool LieApart(const QScreen* a, const QScreen* b)
{
    return a && b && a != b && !a->geometry().intersects(b->geometry());
}

// The display's first two monitors, as scripts/side-by-side-display lays them.
inline bool SideBySide()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return screens.size() == 2 && LieApart(screens[0], screens[1]);
}

// Top-level windows on show besides the kiosk's: its mirror, if any.
inline int VisibleMirrors(const QWidget* kiosk)
{
    int count = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != kiosk && top->isVisible())
            ++count;
    }
    return count;
}

// Moves the shown kiosk onto a monitor, full screen there as far as its
// least size allows; true once the toolkit has it there.
inline bool MoveOnto(QWidget* window, QScreen* screen)
{
    window->windowHandle()->setScreen(screen);
    window->setGeometry(screen->geometry());
    window->setWindowState(window->windowState() | Qt::WindowFullScreen);
    return WaitFor(
        [&] { return window->windowHandle()->screen() == screen && window->pos() == screen->geometry().topLeft(); },
        5000);
}

} // namespace kiosk
