#include "ui/MainWindow.h"

#include "core/FullLog.h"
#include "ui/MainWindowForm.h"

#include <QVBoxLayout>

#include <cstdio>

MainWindow::MainWindow(QWidget* parent) : MultiPageWidget(parent), form(new MainWindowForm)
{
    FullLog* log = FullLog::GetInstance();
    try {
        log->Open("full_log.csv", 102400);
    } catch (int) {
        // The log stays on standard output; the kiosk goes on without it.
        std::fprintf(stderr, "mirvelanto: cannot create full_log.csv, tracing to standard output\n");
    }

    form->setupUi(this);
    hideComboBox();
    pageLayout()->setContentsMargins(0, 0, 0, 0);
    setCurrentIndex(0);

    settings.Load(QStringLiteral("settings.ini"));
}

MainWindow::~MainWindow()
{
    // The widgets are the window's children; the form only points at them.
    delete form;
    FullLog::Release(false);
}
