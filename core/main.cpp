#include "platform/LargeBlocks.h"
#include "ui/CloseOnDisplayLoss.h"
#include "ui/CloseOnTermination.h"
#include "ui/MainWindow.h"
#include "ui/PageImages.h"
#include "ui/QtTranslation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

int main(int argc, char* argv[])
{
    // Every visitor gets new worker threads that pass full frames around;
    // freed, those frames must go back to the system, or the kiosk grows
    // all day.
    platform::ReturnLargeBlocksToSystem();
    CatchTerminationSignals();
    CatchDisplayLoss();

    // Sources are UTF-8 and so are file names; the texts our files keep in
    // Windows-1251 are converted where they are written.
    QApplication app(argc, argv);
    RegisterPageImages();
    InstallRussianQtTranslation();

    MainWindow window;
    CloseOnTermination(window);
    const CloseOnDisplayLoss displayLoss(window);
    // Without a window manager full screen alone does not resize the window.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->geometry());
    window.showFullScreen();

    const int status = app.exec();
    // Destroying the window and the application would talk to the display.
    if (DisplayLost())
        EndAfterDisplayLoss(&window);
    return status;
}
