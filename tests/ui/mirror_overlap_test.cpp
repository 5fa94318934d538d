// No mirror where the second monitor lies over the kiosk's: cloned outputs,
// or heads laid at one origin as the plain test display (scripts/
// display-session) lays its two. A mirror there would hide every control.
#include "support/KeepDriverLoaded.h"
#include "support/KioskDriver.h"
#include "support/ScreenLayout.h"

#include <QTest>

class MirrorOverlapTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<kiosk::KioskWalk> walk;

    kiosk::DrivenWindow& Window() { return walk->Window(); }

private slots:
    void initTestCase()
    {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QVERIFY2(screens.size() == 2 && screens[0]->geometry().intersects(screens[1]->geometry()),
                 "needs two monitors that overlap: the display of scripts/display-session");
        KeepGraphicsDriverLoaded();
        kiosk::KioskWalk::Options options;
        options.toolDir = QStringLiteral(MIRVELANTO_VD_DIR);
        walk = std::make_unique<kiosk::KioskWalk>(options);
        QVERIFY2(walk->Open(), walk->Error().c_str());
    }

    void cleanupTestCase() { walk.reset(); }

    void noMirrorOverTheKiosk()
    {
        for (int visitor = 0; visitor < 2; ++visitor) {
            QVERIFY2(walk->LeaveChoice(), walk->Error().c_str());
            QCOMPARE(Window().Mirror(), nullptr);
            QCOMPARE(kiosk::VisibleMirrors(&Window()), 0);
            kiosk::Click(Window().Form()->buBack_2);
            QCOMPARE(Window().currentIndex(), 0);
        }
        // Page 1's refresh finds no mirror to draw into.
        QVERIFY(Window().MirrorTimerActive());
        kiosk::RunFor(3 * MainWindow::kMirrorIntervalMs);
        QCOMPARE(kiosk::VisibleMirrors(&Window()), 0);
    }
};

QTEST_MAIN(MirrorOverlapTest)
#include "mirror_overlap_test.moc"
