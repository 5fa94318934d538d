// The mirror on a second monitor: the live picture on pages 2 and 3, the
// preview on page 4, and pages 1 and 5 over the background, refreshed by a
// 200 ms timer. It only shows: it takes no input and never the focus, and it
// only ever fills a monitor apart from the kiosk's.
#include "ui/MainWindow.h"

#include "ui/MainWindowForm.h"
#include "ui/QGLImage.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

namespace {

// A monitor the mirror may fill without hiding any of the kiosk: a cloned
// output, or a head laid over the kiosk's, would put the mirror over its
// controls.
bool LiesApart(const QScreen* screen, const QScreen* kiosk)
{
    return screen && kiosk && screen != kiosk && !screen->geometry().intersects(kiosk->geometry());
}

} // namespace

QList<QScreen*> MainWindow::Screens() const
{
    return QGuiApplication::screens();
}

void MainWindow::CreateSecondScreen()
{
    const QList<QScreen*> screens = Screens();
    if (screens.size() < 2)
        return;
    // Made anew on the layout of now: where no monitor lies apart from the
    // kiosk's (cloned outputs), there is no mirror.
    DeleteSecondScreen();

    QScreen* const own = KioskScreen();
    QScreen* other = nullptr;
    for (QScreen* screen : screens) {
        if (LiesApart(screen, own)) {
            other = screen;
            break;
        }
    }
    if (!other)
        return;

    secondScreen = new QWidget(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    secondScreen->setAttribute(Qt::WA_ShowWithoutActivating);
    secondScreen->setAttribute(Qt::WA_TransparentForMouseEvents);
    secondScreen->setFocusPolicy(Qt::NoFocus);
    secondView = new QGLImage(secondScreen);
    secondView->setAttribute(Qt::WA_TransparentForMouseEvents);
    secondView->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(secondScreen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(secondView);

    secondScreen->winId(); // makes the native window, so it can be given its screen
    secondScreen->windowHandle()->setScreen(other);
    // Without a window manager full screen alone does not resize the window.
    secondScreen->setGeometry(other->geometry());
    // Full screen without the activation that showFullScreen asks for: the
    // focus stays with the kiosk.
    secondScreen->setWindowState(secondScreen->windowState() | Qt::WindowFullScreen);
    secondScreen->show();
}

QScreen* MainWindow::KioskScreen() const
{
    return windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
}

void MainWindow::DeleteSecondScreen()
{
    QWidget* doomed = secondScreen;
    secondScreen = nullptr;
    secondView = nullptr;
    delete doomed;
}

void MainWindow::OnScreenRemoved(QScreen* removed)
{
    if (!secondScreen)
        return;
    int left = 0;
    for (QScreen* screen : Screens()) {
        if (screen != removed)
            ++left;
    }
    QScreen* mirrorScreen = secondScreen->windowHandle() ? secondScreen->windowHandle()->screen() : nullptr;
    if (left >= 2 && mirrorScreen != removed && LiesApart(mirrorScreen, KioskScreen()))
        return;
    // The toolkit is still busy with the removal: the window goes once it
    // is done; from now on nothing draws into it.
    QWidget* doomed = secondScreen;
    secondScreen = nullptr;
    secondView = nullptr;
    doomed->hide();
    doomed->deleteLater();
}

void MainWindow::UpdateSecondScreen()
{
    if (!secondView)
        return;
    const int index = currentIndex();
    switch (index) {
    case 1:
        secondView->CopyImage(form->img_2);
        return;
    case 2:
        secondView->CopyImage(form->img_3);
        return;
    case 3:
        return;
    default:
        break;
    }
    if (index < 0 || index >= static_cast<int>(pages.size()) || width() <= 0 || height() <= 0)
        return;
    // Five times a second: the background is the one the window scaled for
    // its size, and the picture's memory is kept from one refresh to the next.
    if (scaledBackground.size() != size())
        ScaleBackground();
    if (mirrorPicture.size() != size())
        mirrorPicture = QImage(size(), QImage::Format_RGB32);
    {
        QPainter painter(&mirrorPicture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawPixmap(0, 0, scaledBackground);
    }
    pages[static_cast<size_t>(index)]->render(&mirrorPicture, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    secondView->SetQImage(mirrorPicture);
}

void MainWindow::StartTimer()
{
    timer.start();
}

void MainWindow::StopTimer()
{
    timer.stop();
}

void MainWindow::doPageChanged(int index)
{
    // On the live pages every frame refreshes the mirror instead.
    if (index == 1 || index == 2)
        StopTimer();
    else
        StartTimer();
}

void MainWindow::onTime()
{
    UpdateSecondScreen();
}
