// Qt's own dialogs speak Russian like the rest of the kiosk, whatever the
// machine's locale, and a missing translation leaves them English quietly.
#include "delivery/SaveDestinationDialog.h"
#include "ui/QtTranslation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

// Drops mnemonic ampersands, so "&Save" compares as "Save".
QString Plain(QString text)
{
    return text.remove('&');
}

// The texts a visitor reads in the save dialog and the message boxes.
struct DialogTexts {
    QString save, cancel, lookIn, fileName, overwrite, ok, title;
};

// Builds the save dialog and a message box and reads their texts as they are now, so the result
// shows whichever translator is installed. If the dialog has no button box, every field stays
// empty. A label the dialog lacks leaves its field empty.
DialogTexts Read()
{
    DialogTexts texts;
    const std::unique_ptr<QFileDialog> dialog = CreateSaveDestinationDialog();
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (!buttons)
        return texts;
    for (QAbstractButton* button : buttons->buttons()) {
        // Buttons are told apart by role, not text, because the text is what is being checked.
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            texts.save = Plain(button->text());
        else if (buttons->buttonRole(button) == QDialogButtonBox::RejectRole)
            texts.cancel = Plain(button->text());
    }
    if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel")))
        texts.lookIn = Plain(label->text());
    if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel")))
        texts.fileName = Plain(label->text());
    // The overwrite question is looked up through QFileDialog's translation context, as the
    // dialog's own prompt would be.
    texts.overwrite = QFileDialog::tr("%1 already exists.\nDo you want to replace it?");
    texts.title = dialog->windowTitle();
    QMessageBox box(QMessageBox::Information, QStringLiteral("Сообщение"), QStringLiteral("Копирование успешно завершено"),
                    QMessageBox::Ok);
    texts.ok = Plain(box.button(QMessageBox::Ok)->text());
    return texts;
}

// Counts QTranslator objects among the application object's children. The failure cases expect
// none to be left there.
int InstalledTranslators()
{
    return QCoreApplication::instance()->findChildren<QTranslator*>().size();
}

} // namespace

class QtTranslationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // An operator's machine may well run an English locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void aMissingTranslationLeavesQtsTextsEnglishQuietly_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("no such folder") << "missing";
        QTest::newRow("a folder in the file's place") << "folder";
        QTest::newRow("not a translation") << "garbage";
    }

    void aMissingTranslationLeavesQtsTextsEnglishQuietly()
    {
        QFETCH(QString, place);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString folder = dir.filePath(QStringLiteral("translations"));
        // Three failing folders: one that does not exist, one holding a directory named like the
        // .qm file, and one holding a text file that is no translation.
        if (place == "folder") {
            QVERIFY(QDir(folder).mkpath(QStringLiteral("qtbase_ru.qm")));
        } else if (place == "garbage") {
            QVERIFY(QDir().mkpath(folder));
            QFile file(folder + QStringLiteral("/qtbase_ru.qm"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("this is no translation");
        }

        // Each failure must return null and leave the dialog's buttons in English.
        QCOMPARE(InstallRussianQtTranslation(folder), nullptr);
        QCOMPARE(InstalledTranslators(), 0);
        const DialogTexts texts = Read();
        QCOMPARE(texts.save, QStringLiteral("Save"));
        QCOMPARE(texts.cancel, QStringLiteral("Cancel"));
        // Nothing was shown about it.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY2(!top->isVisible(), qPrintable(top->windowTitle()));
    }

    void theSaveDialogAndTheBoxesSpeakRussian()
    {
        QTranslator* translator = InstallRussianQtTranslation();
        // The failure message names the package expected to supply Qt's Russian translation files.
        QVERIFY2(translator, "Qt's Russian translation is missing (qttranslations5-l10n)");
        const DialogTexts texts = Read();
        const struct {
            const char* what;
            QString shown;
            QString expected;
        } rows[] = {
            {"the save button", texts.save, QStringLiteral("Сохранить")},
            {"the cancel button", texts.cancel, QStringLiteral("Отмена")},
            {"the folder's label", texts.lookIn, QStringLiteral("Перейти к:")},
            {"the file name's label", texts.fileName, QStringLiteral("Имя файла:")},
            {"the overwrite question", texts.overwrite, QStringLiteral("%1 уже существует.\nЗаменить его?")},
            // Qt's Russian keeps the Latin "OK", as Russian systems show it.
            {"the boxes' button", texts.ok, QStringLiteral("OK")},
            // The kiosk's own texts stay as they are.
            {"the dialog's title", texts.title, QStringLiteral("Сохранение ролика")},
        };
        for (const auto& row : rows)
            QVERIFY2(row.shown == row.expected, qPrintable(QString("%1: \"%2\"").arg(row.what, row.shown)));

        // The translator is removed from the application before it is deleted.
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
};

QTEST_MAIN(QtTranslationTest)
#include "qt_translation_test.moc"
