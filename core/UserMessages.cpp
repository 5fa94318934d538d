/*
 * Sends message boxes through an atomic pointer that starts at the real widget boxes and falls
 * back to them. The show functions and the fatal report use whichever boxes are installed when
 * they run.
 */
#include "core/UserMessages.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>

#include <atomic>
#include <cstdio>

namespace {

class WidgetMessageBoxes : public MessageBoxes {
public:
    void Critical(const QString& title, const QString& text) override
    {
        QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
    }
    void Information(const QString& title, const QString& text) override
    {
        QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
    }
};

WidgetMessageBoxes widgetBoxes;
std::atomic<MessageBoxes*> installed{&widgetBoxes};

} // namespace

MessageBoxes& CurrentMessageBoxes()
{
    return *installed.load();
}

MessageBoxes* InstallMessageBoxes(MessageBoxes* boxes)
{
    // Null is replaced by the widget boxes, so CurrentMessageBoxes never dereferences a null
    // pointer.
    return installed.exchange(boxes ? boxes : &widgetBoxes);
}

void ShowError(const QString& text)
{
    CurrentMessageBoxes().Critical(QStringLiteral("Ошибка"), text);
}

void ShowMessage(const QString& text)
{
    CurrentMessageBoxes().Information(QStringLiteral("Сообщение"), text);
}

void ReportFatalError(const QString& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to show a box on, so the text goes to
    // standard error instead.
    if (!app) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [text] {
            ShowError(text);
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}
