// The mirror on a second monitor beside the kiosk's, as at an event: run on
// two monitors side by side (scripts/side-by-side-display).
#include "support/KeepDriverLoaded.h"
#include "support/KioskDriver.h"
#include "support/ScreenLayout.h"

#include <QTest>

namespace {

using kiosk::VisibleMirrors;

std::vector<unsigned char> Pixels(QGLImage* view)
{
    const unsigned char* data = view->GetData();
    return data ? std::vector<unsigned char>(data, data + size_t(view->GetWidth()) * view->GetHeight() * 3)
                : std::vector<unsigned char>();
}

QRgb FramePixel(QGLImage* view, QPoint p)
{
    const unsigned char* px = view->GetData() + (size_t(p.y()) * view->GetWidth() + p.x()) * 3;
    return qRgb(px[0], px[1], px[2]);
}

} // namespace

class MirrorTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<kiosk::KioskWalk> walk;

    kiosk::DrivenWindow& Window() { return walk->Window(); }

    // Page 1 -> 2 -> 1, as a visitor who changes their mind.
    void VisitAndReturn()
    {
        QVERIFY2(walk->LeaveChoice(), walk->Error().c_str());
        kiosk::Click(Window().Form()->buBack_2);
        QCOMPARE(Window().currentIndex(), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(kiosk::SideBySide(), "needs two monitors side by side: run it under scripts/side-by-side-display");
        KeepGraphicsDriverLoaded();
        kiosk::KioskWalk::Options options;
        options.toolDir = QStringLiteral(MIRVELANTO_VD_DIR);
        walk = std::make_unique<kiosk::KioskWalk>(options);
        QVERIFY2(walk->Open(), walk->Error().c_str());
    }

    void cleanupTestCase() { walk.reset(); }

    void noMirrorBeforeTheFirstVisitor()
    {
        QCOMPARE(Window().Mirror(), nullptr);
        QVERIFY(!Window().MirrorTimerActive());
        QCOMPARE(VisibleMirrors(&Window()), 0);
    }

    void noMirrorWithOneScreen()
    {
        Window().screenLimit = 1;
        VisitAndReturn();
        Window().screenLimit = -1;
        QCOMPARE(Window().Mirror(), nullptr);
        QCOMPARE(VisibleMirrors(&Window()), 0);
    }

    void oneMirrorOnTheOtherMonitorWhateverTheVisitors_data()
    {
        QTest::addColumn<int>("kioskScreen");
        QTest::newRow("kiosk on the left monitor") << 0;
        QTest::newRow("kiosk on the right monitor") << 1;
    }

    void oneMirrorOnTheOtherMonitorWhateverTheVisitors()
    {
        QFETCH(int, kioskScreen);
        QScreen* other = QGuiApplication::screens().at(1 - kioskScreen);
        QVERIFY(kiosk::MoveOnto(&Window(), QGuiApplication::screens().at(kioskScreen)));

        for (int visitor = 0; visitor < 3; ++visitor)
            VisitAndReturn();
        QWidget* mirror = Window().Mirror();
        QVERIFY(mirror);
        QCOMPARE(VisibleMirrors(&Window()), 1);
        QVERIFY(kiosk::WaitFor([&] { return mirror->windowHandle()->screen() == other; }, 5000));
        QCOMPARE(mirror->geometry(), other->geometry());
        QVERIFY(!mirror->geometry().intersects(Window().geometry()));
        QVERIFY(mirror->windowState() & Qt::WindowFullScreen);
        // It takes no input and never the focus.
        kiosk::RunFor(200);
        QVERIFY(QGuiApplication::focusWindow() != mirror->windowHandle());
        QVERIFY(QApplication::activeWindow() != mirror);
        QVERIFY(mirror->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(mirror->windowFlags() & Qt::WindowTransparentForInput);
        QCOMPARE(Window().MirrorView()->focusPolicy(), Qt::NoFocus);

        // Back where the kiosk starts, with its mirror beside it.
        QVERIFY(kiosk::MoveOnto(&Window(), QGuiApplication::screens().at(0)));
        QVERIFY(kiosk::WaitFor([&] { return Window().geometry() == QGuiApplication::screens().at(0)->geometry(); }, 5000));
        VisitAndReturn();
    }

    void timerFollowsThePage()
    {
        QVERIFY(Window().MirrorTimerActive()); // page 1 after a visitor
        QVERIFY2(walk->LeaveChoice(), walk->Error().c_str());
        QVERIFY(!Window().MirrorTimerActive());
        // Live pages: each frame refreshes the mirror with the view's frame.
        QCOMPARE(Pixels(Window().MirrorView()), Pixels(Window().Form()->img_2));
        QVERIFY2(walk->Record(300), walk->Error().c_str());
        QVERIFY(!Window().MirrorTimerActive());
        QCOMPARE(Pixels(Window().MirrorView()), Pixels(Window().Form()->img_3));
        kiosk::Click(Window().Form()->laBack_3);
        QCOMPARE(Window().currentIndex(), 1);
        QVERIFY(!Window().MirrorTimerActive());
        kiosk::Click(Window().Form()->buBack_2);
        QVERIFY(Window().MirrorTimerActive());
    }

    void pagesOneAndFiveShowOverTheBackground()
    {
        for (int page : {0, 4}) {
            Window().setCurrentIndex(page);
            QVERIFY(Window().MirrorTimerActive());
            QVERIFY(kiosk::WaitFor([&] { return Window().MirrorView()->GetWidth() == Window().width(); }, 5000));
            kiosk::RunFor(3 * MainWindow::kMirrorIntervalMs);
            QGLImage* view = Window().MirrorView();
            QCOMPARE(QSize(view->GetWidth(), view->GetHeight()), Window().size());
            const QImage background = Window().ScaledBackground().toImage();
            QWidget* shown = Window().widget(page);
            // Where the page has no widget the background shows; over a
            // widget the page's own picture does.
            int onBackground = 0, differing = 0;
            for (int y = 5; y < Window().height(); y += 37) {
                for (int x = 5; x < Window().width(); x += 41) {
                    const QPoint p(x, y);
                    const bool bare = shown->childAt(p) == nullptr;
                    const bool same = FramePixel(view, p) == (background.pixel(p) | 0xff000000);
                    onBackground += bare && same;
                    differing += bare && !same;
                }
            }
            QVERIFY2(onBackground > 50 && differing == 0,
                     qPrintable(QString("page %1: %2 on background, %3 not").arg(page + 1).arg(onBackground).arg(differing)));
            // And what it shows is what the mirror's view drew.
            const QImage drawn = view->grabFramebuffer();
            QVERIFY(!drawn.isNull());
        }
        Window().setCurrentIndex(0);
    }

    void minimisingTakesTheMirrorAlong()
    {
        QVERIFY(Window().Mirror());
        kiosk::Click(Window().Form()->laMin_1);
        QVERIFY(Window().windowState() & Qt::WindowMinimized);
        QVERIFY(Window().Mirror()->windowState() & Qt::WindowMinimized);
        Window().setWindowState(Qt::WindowFullScreen);
        Window().Mirror()->setWindowState(Qt::WindowFullScreen);
    }

    void aRemovedScreenTakesTheMirrorAlong()
    {
        QVERIFY2(walk->LeaveChoice(), walk->Error().c_str());
        QWidget* mirror = Window().Mirror();
        QVERIFY(mirror);
        emit qGuiApp->screenRemoved(mirror->windowHandle()->screen());
        QCOMPARE(Window().Mirror(), nullptr);
        QVERIFY(kiosk::WaitFor([&] { return VisibleMirrors(&Window()) == 0; }, 5000));
        // The kiosk goes on: live frames still arrive and are drawn.
        QVERIFY2(walk->DragHead(true, QPoint(30, 0)), walk->Error().c_str());
        const auto before = Pixels(Window().Form()->img_2);
        QVERIFY(kiosk::WaitFor([&] { return Pixels(Window().Form()->img_2) != before; }, 20000));
        // The next start of the threads makes a mirror again.
        kiosk::Click(Window().Form()->buBack_2);
        QVERIFY2(walk->LeaveChoice(), walk->Error().c_str());
        QVERIFY(Window().Mirror());
        QCOMPARE(VisibleMirrors(&Window()), 1);
        kiosk::Click(Window().Form()->buBack_2);
    }
};

QTEST_MAIN(MirrorTest)
#include "mirror_test.moc"
