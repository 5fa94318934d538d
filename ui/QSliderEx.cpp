#include "ui/QSliderEx.h"

#include <QMouseEvent>

QSliderEx::QSliderEx(QWidget* parent) : QSlider(parent) {}

void QSliderEx::mouseReleaseEvent(QMouseEvent* event)
{
    // The base slider ends what its press started: paging towards a press on
    // the groove would otherwise repeat, and seek, after the button is up.
    QSlider::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;

    event->ignore();
    if (width() <= 0)
        return;
    const double fraction = static_cast<double>(event->x()) / static_cast<double>(width());
    // Bounded before the conversion so that a release far outside the bar
    // cannot overflow; the slider would clamp to the same value.
    const double value = qBound(static_cast<double>(minimum()), fraction * static_cast<double>(maximum()),
                                static_cast<double>(maximum()));
    setValue(static_cast<int>(value));
}
