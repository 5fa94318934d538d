#pragma once

#include "burner/BurnOutcome.h"

#include <QWidget>

#include <string>
#include <thread>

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

    BurnerWindow(std::string drive, std::string image, bool closeWhenDone);
    ~BurnerWindow() override;

    void Start();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowProgress(int percent);
    void Finish(burner::BurnOutcome outcome, const std::string& detail);

    std::string drive;
    std::string image;
    bool closeWhenDone;
    bool busy = false;
    int exitCode = 0;
    QLabel* status;
    QProgressBar* progress;
    std::thread worker;
};
