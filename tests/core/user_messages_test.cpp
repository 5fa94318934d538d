/*
 * Checks the message functions of UserMessages through RecordingBoxes, installed with
 * InstallMessageBoxes, which returns the object it replaces so each test can put that one back.
 * ReportFatalError called on a worker thread must reach Critical on the application thread and
 * then end the event loop with code 0. ShowError and ShowMessage must use the titles shown in the
 * expected list.
 */
#include "core/UserMessages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <thread>

namespace {

struct RecordingBoxes : MessageBoxes {
    void Critical(const QString& title, const QString& text) override
    {
        shown.append(title + "|" + text);
        // Kept so the test can compare the thread of the call with app.thread().
        onThread = QThread::currentThread();
    }
    void Information(const QString& title, const QString& text) override { shown.append(title + "|" + text); }
    QStringList shown;
    QThread* onThread = nullptr;
};

} // namespace

TEST(UserMessagesTest, FatalErrorFromAWorkerIsShownOnTheApplicationThreadThenQuits)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    RecordingBoxes boxes;
    MessageBoxes* previous = InstallMessageBoxes(&boxes);

    std::thread worker([] { ReportFatalError("Не удалось!"); });
    worker.join();
    QTimer::singleShot(5000, &app, [] { QCoreApplication::exit(99); }); // a hang fails, not blocks
    const int code = app.exec();

    InstallMessageBoxes(previous);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.first(), QString("Ошибка|Не удалось!"));
    EXPECT_EQ(boxes.onThread, app.thread());
}

TEST(UserMessagesTest, BoxesCarryTheSystemsTitles)
{
    RecordingBoxes boxes;
    MessageBoxes* previous = InstallMessageBoxes(&boxes);
    ShowError("a");
    ShowMessage("b");
    InstallMessageBoxes(previous);
    EXPECT_EQ(boxes.shown, QStringList({"Ошибка|a", "Сообщение|b"}));
}
