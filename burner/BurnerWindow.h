#pragma once

#include "burner/BurnOutcome.h"

#include <QWidget>

#include <string>

class BurnThread;
class QLabel;
class QProgressBar;

// The burner's small window: it runs one burn on a thread of its own, shows
// its progress and how it ended, and then ends the program with the
// outcome's exit code, by itself after a few seconds when asked to close
// itself, else when the visitor closes it. It cannot be closed while the
// disc is being written.
class BurnerWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCloseDelayMs = 5000;

    // The burn runs on burn, which must outlive the window.
    BurnerWindow(std::string drive, std::string image, bool closeWhenDone, BurnThread& burn);
    ~BurnerWindow() override;

    void Start();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowProgress(int percent);
    void Finish(burner::BurnOutcome outcome);

    std::string drive;
    std::string image;
    bool closeWhenDone;
    BurnThread& burn;
    bool busy = false;
    int exitCode = 0;
    QLabel* status;
    QProgressBar* progress;
};
