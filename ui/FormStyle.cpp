/*
 * Builds the palettes, fonts, size policies and picture labels that the form sets on its widgets.
 * Each helper returns a fresh object or widget and keeps no state between calls.
 */
#include "ui/FormStyle.h"

#include <QBrush>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

namespace FormStyle {

QPalette TextPalette(const QColor& colour, std::initializer_list<QPalette::ColorRole> roles)
{
    QPalette palette;
    const QBrush enabled(colour, Qt::SolidPattern);
    // The disabled grey is the same whatever colour is given.
    const QBrush disabled(QColor(120, 120, 120), Qt::SolidPattern);
    // Roles left out of the list keep the default palette's brushes, and an empty list returns a
    // default palette.
    for (QPalette::ColorRole role : roles) {
        palette.setBrush(QPalette::Active, role, enabled);
        palette.setBrush(QPalette::Inactive, role, enabled);
        palette.setBrush(QPalette::Disabled, role, disabled);
    }
    return palette;
}

QPalette GreenText(std::initializer_list<QPalette::ColorRole> roles)
{
    return TextPalette(QColor(0, 170, 0), roles);
}

QFont PointSize(int points, bool bold)
{
    QFont font;
    font.setPointSize(points);
    if (bold) {
        // With Qt 5's weight scale, 75 is the same weight that setBold gives, so the second call
        // leaves the font as it is.
        font.setBold(true);
        font.setWeight(75);
    }
    return font;
}

void SetPolicy(QWidget* widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical,
               int horizontalStretch, int verticalStretch)
{
    QSizePolicy policy(horizontal, vertical);
    policy.setHorizontalStretch(horizontalStretch);
    policy.setVerticalStretch(verticalStretch);
    // A new QSizePolicy starts with height-for-width off, so the widget's current flag is copied
    // over.
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
}

QLabel* WindowIcon(QWidget* parent, const char* name, const char* picture)
{
    auto* icon = new QLabel(parent);
    icon->setObjectName(QString::fromLatin1(name));
    icon->setMinimumSize(QSize(60, 60));
    // A picture that fails to load leaves the label empty but still 60 x 60 at least.
    icon->setPixmap(QPixmap(QString::fromLatin1(picture)));
    icon->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return icon;
}

} // namespace FormStyle
