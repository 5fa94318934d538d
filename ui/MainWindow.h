#pragma once

#include "core/AppSettings.h"

#include <QMainWindow>

// The kiosk's one full-screen window.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    const AppSettings& Settings() const { return settings; }

private:
    AppSettings settings;
};
