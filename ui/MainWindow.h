#pragma once

#include "core/AppSettings.h"
#include "ui/MultiPageWidget.h"

class MainWindowForm;

// The kiosk's one full-screen window: the container of the five pages.
class MainWindow : public MultiPageWidget {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    const AppSettings& Settings() const { return settings; }

private:
    MainWindowForm* form;
    AppSettings settings;
};
