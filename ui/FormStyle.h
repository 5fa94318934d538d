#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QSizePolicy>

#include <initializer_list>

class QLabel;
class QWidget;

// Small helpers the main window form uses to set the properties it gives
// its widgets, so that each page reads as a list of widgets.
namespace FormStyle {

// The given roles in one colour while the widget is enabled (active and
// inactive groups) and grey (120, 120, 120) while it is disabled.
QPalette TextPalette(const QColor& colour, std::initializer_list<QPalette::ColorRole> roles);

// The kiosk's green (0, 170, 0) text.
QPalette GreenText(std::initializer_list<QPalette::ColorRole> roles);

// The application's font family at a point size; bold means weight 75.
QFont PointSize(int points, bool bold = false);

// Sets a size policy with stretch factors, keeping the widget's
// height-for-width flag.
void SetPolicy(QWidget* widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical,
               int horizontalStretch, int verticalStretch);

// A minimise or close picture, unscaled in the top right corner of its
// 60 x 60 area.
QLabel* WindowIcon(QWidget* parent, const char* name, const char* picture);

} // namespace FormStyle
