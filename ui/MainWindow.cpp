#include "ui/MainWindow.h"

#include "core/FullLog.h"

#include <cstdio>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    FullLog* log = FullLog::GetInstance();
    try {
        log->Open("full_log.csv", 102400);
    } catch (int) {
        // The log stays on standard output; the kiosk goes on without it.
        std::fprintf(stderr, "mirvelanto: cannot create full_log.csv, tracing to standard output\n");
    }

    settings.Load(QStringLiteral("settings.ini"));
}

MainWindow::~MainWindow()
{
    FullLog::Release(false);
}
