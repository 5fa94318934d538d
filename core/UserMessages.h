#pragma once

#include <QString>

// Message boxes behind a seam, so tests never block on one. The system's
// failure box is titled "Ошибка", its success box "Сообщение"; both have no
// parent and an Ok button.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Both return when the visitor has closed the box.
    virtual void Critical(const QString& title, const QString& text) = 0;
    virtual void Information(const QString& title, const QString& text) = 0;
};

MessageBoxes& CurrentMessageBoxes();
// Installs boxes (null restores the real ones); returns the previous ones.
MessageBoxes* InstallMessageBoxes(MessageBoxes* boxes);

// On the window's thread only.
void ShowError(const QString& text);
void ShowMessage(const QString& text);

// From any thread: the window's thread shows the failure box and, once it
// is closed, asks the application to quit. Returns at once.
void ReportFatalError(const QString& text);
