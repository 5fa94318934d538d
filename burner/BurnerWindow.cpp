#include "burner/BurnerWindow.h"

#include "burner/DiscBurner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

BurnerWindow::BurnerWindow(std::string drive, std::string image, bool closeWhenDone)
    : drive(std::move(drive)), image(std::move(image)), closeWhenDone(closeWhenDone),
      status(new QLabel(this)), progress(new QProgressBar(this))
{
    setWindowTitle(QStringLiteral("Запись диска"));
    auto* layout = new QVBoxLayout(this);
    status->setWordWrap(true);
    layout->addWidget(status);
    layout->addWidget(progress);
    progress->setRange(0, 100);
    progress->setValue(0);
    resize(360, 90);
}

BurnerWindow::~BurnerWindow()
{
    if (worker.joinable())
        worker.join();
}

void BurnerWindow::Start()
{
    busy = true;
    status->setText(QStringLiteral("Подготовка к записи диска"));
    QPointer<BurnerWindow> self(this);
    worker = std::thread([this, self] {
        burner::DiscBurner burner;
        const burner::BurnOutcome outcome = burner.Burn(drive, image, [self](int percent) {
            QMetaObject::invokeMethod(
                qApp, [self, percent] { if (self) self->ShowProgress(percent); }, Qt::QueuedConnection);
        });
        const std::string detail = burner.Detail();
        QMetaObject::invokeMethod(
            qApp, [self, outcome, detail] { if (self) self->Finish(outcome, detail); }, Qt::QueuedConnection);
    });
}

void BurnerWindow::ShowProgress(int percent)
{
    status->setText(QStringLiteral("Запись диска: %1%").arg(percent));
    progress->setValue(percent);
}

void BurnerWindow::Finish(burner::BurnOutcome outcome, const std::string& detail)
{
    busy = false;
    exitCode = burner::ExitCodeOf(outcome);
    const std::string message = burner::MessageOf(outcome);
    status->setText(QString::fromStdString(message));
    if (outcome == burner::BurnOutcome::kWritten)
        progress->setValue(100);
    std::fprintf(outcome == burner::BurnOutcome::kWritten ? stdout : stderr, "isoburn: %s\n", message.c_str());
    if (!detail.empty())
        std::fprintf(stderr, "%s\n", detail.c_str());
    if (closeWhenDone)
        QTimer::singleShot(kCloseDelayMs, this, [this] { QCoreApplication::exit(exitCode); });
}

void BurnerWindow::closeEvent(QCloseEvent* event)
{
    if (busy) {
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::exit(exitCode);
}
