#include "burner/BurnerWindow.h"

#include "burner/BurnThread.h"
#include "burner/DiscBurner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// The worker hands its progress and its outcome to the window's thread as
// posted events, which Qt's queue orders with a lock of its own that
// ThreadSanitizer cannot see in a Qt built without it. The worker releases
// each event once it is made, and the window's thread acquires it before it
// reads it, as the queue's lock orders them in fact.
#if defined(__SANITIZE_THREAD__)
void ReleaseToWindow(QEvent* event)
{
    __tsan_release(event);
}
void AcquireFromWorker(QEvent* event)
{
    __tsan_acquire(event);
}
#else
void ReleaseToWindow(QEvent*) {}
void AcquireFromWorker(QEvent*) {}
#endif

// A step of the burn for the window to show.
class StepEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1);

    explicit StepEvent(std::function<void(BurnerWindow&)> step) : QEvent(kType), step(std::move(step)) {}
    // Also when the event is dropped undelivered.
    ~StepEvent() override { AcquireFromWorker(this); }

    std::function<void(BurnerWindow&)> step;
};

} // namespace

BurnerWindow::BurnerWindow(std::string drive, std::string image, bool closeWhenDone, BurnThread& burn)
    : drive(std::move(drive)), image(std::move(image)), closeWhenDone(closeWhenDone), burn(burn),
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
    burner::BurnOutcome ignored;
    burn.AwaitEnd(ignored);
}

void BurnerWindow::Start()
{
    busy = true;
    status->setText(QStringLiteral("Подготовка к записи диска"));
    // Posted to the window itself: the destructor waits for the worker, and
    // events still queued for a window that is gone are dropped with it.
    auto onWindow = [this](std::function<void(BurnerWindow&)> step) {
        auto* event = new StepEvent(std::move(step));
        ReleaseToWindow(event);
        QCoreApplication::postEvent(this, event);
    };
    burn.Begin(
        [this, onWindow](std::string& detail) {
            burner::DiscBurner burner;
            const burner::BurnOutcome outcome = burner.Burn(drive, image, [&onWindow](int percent) {
                onWindow([percent](BurnerWindow& window) { window.ShowProgress(percent); });
            });
            detail = burner.Detail();
            return outcome;
        },
        [onWindow](burner::BurnOutcome outcome) {
            onWindow([outcome](BurnerWindow& window) { window.Finish(outcome); });
        });
}

bool BurnerWindow::event(QEvent* event)
{
    // Before its type is read: any event may be one the worker posted.
    AcquireFromWorker(event);
    if (event->type() != StepEvent::kType)
        return QWidget::event(event);
    static_cast<StepEvent*>(event)->step(*this);
    return true;
}

void BurnerWindow::ShowProgress(int percent)
{
    status->setText(QStringLiteral("Запись диска: %1%").arg(percent));
    progress->setValue(percent);
}

void BurnerWindow::Finish(burner::BurnOutcome outcome)
{
    busy = false;
    exitCode = burner::ExitCodeOf(outcome);
    const std::string message = burner::MessageOf(outcome);
    status->setText(QString::fromStdString(message));
    if (outcome == burner::BurnOutcome::kWritten)
        progress->setValue(100);
    burn.Tell();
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
