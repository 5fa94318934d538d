#pragma once

#include <QSlider>

// A slider that jumps to the value under the pointer when the left button
// is released over it, so a visitor can touch anywhere on the bar. The left
// edge maps to 0 and the right edge to the maximum.
class QSliderEx : public QSlider {
    Q_OBJECT

public:
    explicit QSliderEx(QWidget* parent = nullptr);

signals:
    void ValueChangedEx(int);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
