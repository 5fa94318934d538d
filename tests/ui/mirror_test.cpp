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

// Whether a pixel the view drew at a fraction of its size has the colour of
// its frame there (give or take two frame pixels, for the stretching).
bool DrawsFrameAt(QGLImage* view, const QImage& drawn, QPointF at)
{
    const QRgb colour = drawn.pixel(int(at.x() * drawn.width()), int(at.y() * drawn.height())) | 0xff000000;
    const QPoint centre(int(at.x() * view->GetWidth()), int(at.y() * view->GetHeight()));
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            if (FramePixel(view, centre + QPoint(dx, dy)) == colour)
                return true;
        }
    }
    return false;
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
        options.clips = 2;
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
        QTest::addColumn<int>("visitors");
        // The kiosk ends where it starts, on the left, for the tests after.
        QTest::newRow("kiosk on the right monitor") << 1 << 1;
        QTest::newRow("kiosk on the left monitor") << 0 << 3;
    }

    void oneMirrorOnTheOtherMonitorWhateverTheVisitors()
    {
        QFETCH(int, kioskScreen);
        QFETCH(int, visitors);
        QScreen* other = QGuiApplication::screens().at(1 - kioskScreen);
        QVERIFY(kiosk::MoveOnto(&Window(), QGuiApplication::screens().at(kioskScreen)));

        for (int visitor = 0; visitor < visitors; ++visitor)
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
            // The very picture made from scratch: the background scaled to
            // the window, the page's widgets drawn over it.
            QPixmap fresh = QPixmap::fromImage(QImage(QStringLiteral(":/page1/Images/bg.jpg"))
                                                   .scaled(Window().size(), Qt::IgnoreAspectRatio,
                                                           Qt::FastTransformation));
            shown->render(&fresh, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
            const cv::Mat expected = QImageToRGB24(fresh.toImage());
            QVERIFY(!expected.empty());
            QVERIFY(std::equal(expected.datastart, expected.dataend, view->GetData()));
            // And the mirror's view draws it, stretched over the monitor.
            const QImage drawn = view->grabFramebuffer();
            QCOMPARE(drawn.size(), view->size());
            for (QPointF at : {QPointF(0.1, 0.1), QPointF(0.5, 0.5), QPointF(0.8, 0.3), QPointF(0.3, 0.9)})
                QVERIFY2(DrawsFrameAt(view, drawn, at), qPrintable(QString("at %1, %2").arg(at.x()).arg(at.y())));
        }
        Window().setCurrentIndex(0);
    }

    void anIdlePageIsNotDrawnAgainButEveryChangeShows()
    {
        QCOMPARE(Window().currentIndex(), 0);
        QGLImage* view = Window().MirrorView();
        int drawn = 0;
        const auto counting = connect(view, &QOpenGLWidget::frameSwapped, [&drawn] { ++drawn; });
        kiosk::RunFor(2 * MainWindow::kMirrorIntervalMs);
        drawn = 0;
        kiosk::RunFor(5 * MainWindow::kMirrorIntervalMs);
        QCOMPARE(drawn, 0);

        // A visitor picks another clip: the mirror shows it at the next refresh.
        for (int cell : {1, 0}) {
            const auto before = Pixels(view);
            QVERIFY2(walk->ChooseClip(cell), walk->Error().c_str());
            QVERIFY(kiosk::WaitFor([&] { return Pixels(view) != before; }, 2 * MainWindow::kMirrorIntervalMs + 1000));
            QVERIFY(kiosk::WaitFor([&] { return drawn > 0; }, 1000));
            drawn = 0;
        }
        disconnect(counting);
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

    // Page 4 and the mirror open on nothing of a video played before: not
    // after "Назад" on page 5 (tapped before the mirror's next refresh),
    // nor for the next visitor, whose video the join has just made.
    void previewOpensOnNothingOfAnEarlierVideo()
    {
        std::vector<unsigned char> preview, mirror; // what the views hold as page 4 shows
        const auto atPageFour = connect(&Window(), &MultiPageWidget::currentIndexChanged, [&](int index) {
            if (index == 3) {
                preview = Pixels(Window().Form()->img_4);
                mirror = Pixels(Window().MirrorView());
            }
        });
        auto emptyOrTheFirstFrame = [&](const char* way) {
            QVERIFY2(kiosk::WaitFor([&] { return !Window().previewFrames.empty(); }, 20000), way);
            const cv::Mat& first = Window().previewFrames.front().image;
            const std::vector<unsigned char> firstPixels(first.datastart, first.dataend);
            QVERIFY2(preview.empty() || preview == firstPixels, way);
            QVERIFY2(mirror.empty() || mirror == firstPixels, way);
        };

        QVERIFY2(walk->LeaveChoice(), walk->Error().c_str());
        QVERIFY2(walk->Record(1500), walk->Error().c_str());
        QVERIFY2(walk->FinishRecording(), walk->Error().c_str());
        kiosk::RunFor(1000);
        QVERIFY2(walk->LeavePreview(), walk->Error().c_str());
        Window().previewFrames.clear();
        kiosk::Click(Window().Form()->buBack_5);
        emptyOrTheFirstFrame("back from page 5");

        kiosk::RunFor(1000);
        kiosk::Click(Window().Form()->buBack_4);
        QVERIFY2(walk->Record(1500), walk->Error().c_str());
        QVERIFY2(walk->FinishRecording(), walk->Error().c_str());
        emptyOrTheFirstFrame("the next recording");

        disconnect(atPageFour);
        QVERIFY2(walk->LeavePreview(), walk->Error().c_str());
        QVERIFY2(walk->GoHome(), walk->Error().c_str());
    }
};

QTEST_MAIN(MirrorTest)
#include "mirror_test.moc"
