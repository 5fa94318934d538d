/*
 * Tests QSliderEx, a slider whose left-button release sets the value under the pointer. Each test
 * builds a horizontal slider of known width and range, sends a release alone or a press then a
 * release, and checks the value and the valueChanged count. The last test also checks that no
 * paging or dragging outlasts the release. Release sends a bare release event with no press before
 * it. HandleCentre asks the style where the handle is drawn, so that a press can land on it.
 */
#include "ui/QSliderEx.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

// Lets Qt::MouseButton serve as a data column type and be read back with QFETCH.
Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {

// Shows whether a press left the slider paging.
class ProbedSlider : public QSliderEx {
public:
    using QAbstractSlider::repeatAction;
};

// Sends the release straight to the slider at mid-height, with no button still held and no press
// before it.
void Release(QSliderEx& slider, int x, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, slider.height() / 2), button, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&slider, &release);
}

// Fills a style option from the slider's current range and position, so the style computes the
// same handle rectangle it paints.
QPoint HandleCentre(QSliderEx& slider)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider).center();
}

} // namespace

class PositionSliderTest : public QObject {
    Q_OBJECT

private slots:
    void leftReleaseJumpsToThePointer_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        // Expected values follow x / width × maximum, truncated and clamped to 0..maximum. For
        // example, 150/600 × 200 = 50, and 599/600 × 7 = 6.99 gives 6. Positions of -40 and 900
        // clamp to 0 and 100. The last rows need a product far beyond int's range, 30000 ×
        // 2000000000, and a maximum of 0.
        QTest::newRow("a quarter") << 150 << 600 << 200 << 50;
        QTest::newRow("truncated, not rounded") << 599 << 600 << 7 << 6;
        QTest::newRow("left edge") << 0 << 600 << 100 << 0;
        QTest::newRow("right edge") << 600 << 600 << 100 << 100;
        QTest::newRow("left of the slider") << -40 << 600 << 100 << 0;
        QTest::newRow("right of the slider") << 900 << 600 << 100 << 100;
        QTest::newRow("far right of a long video") << 30000 << 300 << 2000000000 << 2000000000;
        QTest::newRow("maximum 0") << 300 << 600 << 0 << 0;
    }

    void leftReleaseJumpsToThePointer()
    {
        QFETCH(int, x);
        QFETCH(int, width);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QSliderEx slider;
        slider.setOrientation(Qt::Horizontal);
        slider.resize(width, 30);
        slider.setMaximum(maximum);
        // Starts away from most expected values, so a jump shows in the signal count. With maximum
        // 0 the start of 1 clamps to 0, which already equals the expected value, so no signal is
        // expected.
        slider.setValue(maximum / 3 + 1); // somewhere else
        const int before = slider.value();
        QSignalSpy changed(&slider, &QSlider::valueChanged);

        Release(slider, x);

        QCOMPARE(slider.value(), value);
        // valueChanged must fire once if the value moved and never if it did not.
        QCOMPARE(changed.count(), value == before ? 0 : 1);
    }

    void otherReleasesChangeNothing_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("x");
        QTest::newRow("right button") << Qt::RightButton << 500;
        QTest::newRow("middle button") << Qt::MiddleButton << 500;
        // x 60 on a 600-wide slider of 0..100 maps to 10, the value already set, so even a left
        // release changes nothing.
        QTest::newRow("left on the current value") << Qt::LeftButton << 60;
    }

    void otherReleasesChangeNothing()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, x);
        QSliderEx slider;
        slider.setOrientation(Qt::Horizontal);
        slider.resize(600, 30);
        slider.setMaximum(100);
        slider.setValue(10);
        QSignalSpy changed(&slider, &QSlider::valueChanged);

        Release(slider, x, button);

        QCOMPARE(slider.value(), 10);
        QCOMPARE(changed.count(), 0);
    }

    // What a press starts (paging towards a press on the groove, dragging
    // the handle) must be over once the button is up.
    void releaseEndsWhatThePressStarted_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("onHandle");
        QTest::newRow("left on the groove") << Qt::LeftButton << false;
        QTest::newRow("left on the handle, dragged") << Qt::LeftButton << true;
        QTest::newRow("middle on the groove") << Qt::MiddleButton << false;
    }

    void releaseEndsWhatThePressStarted()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, onHandle);
        ProbedSlider slider;
        slider.setOrientation(Qt::Horizontal);
        slider.resize(600, 30);
        slider.setMaximum(100);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));

        // x 450 of 600 on a 0..100 slider maps to 75, the value checked after a left release.
        const QPoint target(450, slider.height() / 2);
        QTest::mousePress(&slider, button, Qt::NoModifier, onHandle ? HandleCentre(slider) : target);
        // A press on the groove starts a repeating page action, and a press on the handle sets the
        // slider down. One of them must be active before the release.
        QVERIFY(slider.repeatAction() != QAbstractSlider::SliderNoAction || slider.isSliderDown());
        if (onHandle) {
            // Moving to x 300 with the button held drags the handle, so the value must leave 0.
            QMouseEvent move(QEvent::MouseMove, QPointF(300, target.y()), Qt::NoButton, button, Qt::NoModifier);
            QCoreApplication::sendEvent(&slider, &move);
            QVERIFY(slider.value() > 0);
        }
        QTest::mouseRelease(&slider, button, Qt::NoModifier, target);

        QCOMPARE(slider.repeatAction(), QAbstractSlider::SliderNoAction);
        QVERIFY(!slider.isSliderDown());
        // Only a left release jumps to the pointer. The middle-button row checks just that paging
        // ended.
        if (button == Qt::LeftButton)
            QCOMPARE(slider.value(), 75); // the value under the pointer at the release
    }
};

QTEST_MAIN(PositionSliderTest)
#include "position_slider_test.moc"
