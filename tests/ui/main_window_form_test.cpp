/*
 * Checks that MainWindowForm::setupUi builds the kiosk's window as a fixed five-page tree on a
 * MultiPageWidget. The tests check page order and titles, the class of each named widget and the
 * page it sits on, the texts, slider ranges and checked states, the thumbnail grid, the pictures
 * and how they are scaled, and the colours and fonts. initTestCase builds the tree once, and each
 * slot reads that same window. Qt Test runs the slots in the order they are declared, so the slots
 * after retranslatingAgainKeepsPicturesAndTexts read a tree that has been translated twice.
 */
#include "ui/MainWindowForm.h"

#include "ui/MultiPageWidget.h"
#include "ui/QGLImage.h"
#include "ui/QSliderEx.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <memory>

// One window built once: the form is a fixed tree, each test reads a part.
class MainWindowFormTest : public QObject {
    Q_OBJECT

private:
    // Made in initTestCase and released in cleanupTestCase, so it lives through every test slot.
    // The pointers that form fills in point into it.
    std::unique_ptr<MultiPageWidget> window;
    MainWindowForm form;

    template <typename T>
    T* Named(const char* name)
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase()
    {
        window = std::make_unique<MultiPageWidget>();
        // Fills in the form's widget pointers and builds the widgets as children of window.
        form.setupUi(window.get());
    }

    void cleanupTestCase() { window.reset(); }

    void buildsTheFivePagesInOrder()
    {
        QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Mirvelanto"));
        QCOMPARE(window->size(), QSize(1062, 701));
        QCOMPARE(window->count(), 5);
        QCOMPARE(window->currentIndex(), 0);
        // Page i must be the stack's widget i, named page(i + 1) and titled "Page (i + 1)".
        QWidget* const pages[] = {form.page1, form.page2, form.page3, form.page4, form.page5};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(window->widget(i), pages[i]);
            QCOMPARE(pages[i]->objectName(), QStringLiteral("page%1").arg(i + 1));
            QCOMPARE(pages[i]->windowTitle(), QStringLiteral("Page %1").arg(i + 1));
        }
    }

    // The page column counts from 1, as the page names do; the test subtracts 1 to index the
    // stack.
    void namedWidgetsHaveTheirClasses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<int>("page");
        const struct {
            const char* name;
            const char* className;
            int page;
        } widgets[] = {
            {"title", "QLabel", 1},        {"laMin_1", "QLabel", 1},           {"laClose_1", "QLabel", 1},
            {"back", "QLabel", 1},         {"next", "QLabel", 1},              {"tumb0", "QLabel", 1},
            {"tumb7", "QLabel", 1},        {"buNext", "QPushButton", 1},       {"groupBox", "QGroupBox", 2},
            {"hsSensitivity", "QSlider", 2}, {"hsWidthBorder", "QSlider", 2},  {"hsQualityBorder", "QSlider", 2},
            {"buStepCount4", "QPushButton", 2}, {"ScaleMaxRigth", "QLabel", 2}, {"buUse2", "QPushButton", 2},
            {"img_2", "QGLImage", 2},      {"buBack_2", "QPushButton", 2},     {"laBack_3", "QLabel", 3},
            {"img_3", "QGLImage", 3},      {"laNext_3", "QLabel", 3},          {"img_4", "QGLImage", 4},
            {"progres", "QSliderEx", 4},   {"buNext_4", "QPushButton", 4},     {"BurnCD", "QLabel", 5},
            {"BurnCDtxt", "QLabel", 5},    {"ToFlash", "QLabel", 5},           {"ToFlashtxt", "QLabel", 5},
            {"buHome", "QPushButton", 5},  {"buBack_5", "QPushButton", 5},     {"label_6", "QLabel", 5},
            {"laClose_5", "QLabel", 5},
        };
        for (const auto& w : widgets)
            QTest::newRow(w.name) << QString::fromLatin1(w.name) << QString::fromLatin1(w.className) << w.page;
    }

    void namedWidgetsHaveTheirClasses()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(int, page);
        // The search goes through all descendants, so a name used twice anywhere in the window
        // makes the count fail.
        const QList<QWidget*> found = window->findChildren<QWidget*>(name);
        QCOMPARE(found.size(), 1);
        // The meta-object gives the most-derived class, so a widget built as a plain QWidget where
        // a QGLImage is expected fails here.
        QCOMPARE(QString::fromLatin1(found[0]->metaObject()->className()), className);
        // The page only has to be an ancestor of the widget, not its direct parent, since widgets
        // sit inside layouts and group boxes.
        QVERIFY(window->widget(page - 1)->isAncestorOf(found[0]));
    }

    // The texts are compared exactly as written, spelling included. The empty rows check that
    // labels showing a picture carry no text.
    void texts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("title") << "title" << "Выбирите клип";
        QTest::newRow("buNext") << "buNext" << "Далее";
        QTest::newRow("buUse1") << "buUse1" << "Использовать левое поле";
        QTest::newRow("buUse2") << "buUse2" << "Использовать правое поле";
        QTest::newRow("label") << "label" << "чувствительность";
        QTest::newRow("label_2") << "label_2" << "кол-во проходов";
        QTest::newRow("label_3") << "label_3" << "ширина прозрачного бордюра";
        QTest::newRow("label_4") << "label_4" << "качество бордюра";
        QTest::newRow("buStepCount3") << "buStepCount3" << "3";
        QTest::newRow("buBack_2") << "buBack_2" << "Назад";
        QTest::newRow("buNext_4") << "buNext_4" << "Далее";
        QTest::newRow("BurnCDtxt") << "BurnCDtxt" << "записать диск";
        QTest::newRow("ToFlashtxt") << "ToFlashtxt" << "сохранить на flash";
        QTest::newRow("buHome") << "buHome" << "На первую";
        QTest::newRow("label_6") << "label_6" << "Сохранение ролика";
        QTest::newRow("laMin_1") << "laMin_1" << "";
        QTest::newRow("tumb5") << "tumb5" << "";
    }

    void texts()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QWidget* widget = window->findChild<QWidget*>(name);
        QVERIFY(widget != nullptr);
        // Reading the "text" property lets one test cover both labels and buttons.
        const QString shown = widget->property("text").toString();
        QCOMPARE(shown, text);
    }

    void startingRangesAndStates()
    {
        QCOMPARE(form.hsSensitivity->minimum(), 0);
        QCOMPARE(form.hsSensitivity->maximum(), 99);
        QCOMPARE(form.hsWidthBorder->minimum(), 0);
        QCOMPARE(form.hsWidthBorder->maximum(), 50);
        QCOMPARE(form.hsQualityBorder->minimum(), 1);
        QCOMPARE(form.hsQualityBorder->maximum(), 15);
        QCOMPARE(form.hsQualityBorder->value(), 1);
        QCOMPARE(form.progres->orientation(), Qt::Horizontal);

        QPushButton* const steps[] = {form.buStepCount1, form.buStepCount2, form.buStepCount3, form.buStepCount4};
        for (QPushButton* step : steps) {
            QVERIFY(step->isCheckable());
            // Of the four step-count buttons, only buStepCount2 starts checked.
            QCOMPARE(step->isChecked(), step == form.buStepCount2);
        }
        QVERIFY(form.buUse1->isChecked());
        QVERIFY(form.buUse2->isChecked());
        QVERIFY(!form.back->isEnabled());
        QVERIFY(!form.next->isEnabled());
        QCOMPARE(form.groupBox->title(), QString());
    }

    void thumbnailsStandInTheirCells()
    {
        QLabel* const cells[] = {form.tumb0, form.tumb1, form.tumb2, form.tumb3,
                                 form.tumb4, form.tumb5, form.tumb6, form.tumb7};
        for (int i = 0; i < 8; ++i) {
            int row = -1, column = -1, rows = 0, columns = 0;
            // Cell i lies at row 1 + i / 4 and column 1 + i % 4. For example, tumb5 is at row 2,
            // column 2.
            form.gridLayout->getItemPosition(form.gridLayout->indexOf(cells[i]), &row, &column, &rows, &columns);
            QCOMPARE(row, 1 + i / 4);
            QCOMPARE(column, 1 + i % 4);
            QCOMPARE(cells[i]->frameShape(), QFrame::NoFrame);
            QCOMPARE(cells[i]->lineWidth(), 7);
            QVERIFY(cells[i]->hasScaledContents());
        }
    }

    // The window icons keep their own size in the top right corner; every
    // other picture is scaled to its label.
    void picturesAndHowTheyAreShown()
    {
        const struct {
            QLabel* label;
            QSize picture;
            bool scaled;
        } pictures[] = {
            {form.laMin_1, {59, 59}, false},        {form.laClose_5, {60, 60}, false},
            {form.back, {107, 109}, true},          {form.laNext_3, {107, 110}, true},
            {form.ScaleMinLeft, {246, 246}, true},  {form.ScaleMaxRigth, {246, 246}, true},
            {form.BurnCD, {204, 204}, true},        {form.ToFlash, {204, 204}, true},
        };
        for (const auto& p : pictures) {
            // This is the size of the picture loaded into the label, not the size of the label.
            QCOMPARE(p.label->pixmap(Qt::ReturnByValue).size(), p.picture);
            QCOMPARE(p.label->hasScaledContents(), p.scaled);
            if (!p.scaled)
                QCOMPARE(p.label->alignment(), Qt::AlignRight | Qt::AlignTop);
        }
    }

    void retranslatingAgainKeepsPicturesAndTexts()
    {
        // Running the translation a second time must not clear the pictures it does not set or
        // change the title's text.
        form.retranslateUi(window.get());
        QVERIFY(!form.laMin_1->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(!form.BurnCD->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(form.title->text(), QStringLiteral("Выбирите клип"));
    }

    void coloursAndFonts()
    {
        const QPalette title = form.title->palette();
        QCOMPARE(title.color(QPalette::Active, QPalette::WindowText), QColor(0, 170, 0));
        QCOMPARE(title.color(QPalette::Inactive, QPalette::WindowText), QColor(0, 170, 0));
        // Disabled text is grey, while active and inactive text share the title's green.
        QCOMPARE(title.color(QPalette::Disabled, QPalette::WindowText), QColor(120, 120, 120));
        QCOMPARE(form.buNext->palette().color(QPalette::Active, QPalette::ButtonText), QColor(0, 170, 0));
        QCOMPARE(form.BurnCDtxt->palette().color(QPalette::Active, QPalette::WindowText), QColor(26, 255, 72));
        QCOMPARE(form.ToFlashtxt->palette().color(QPalette::Active, QPalette::WindowText), QColor(0, 0, 0));
        QCOMPARE(form.title->font().pointSize(), 24);
        QCOMPARE(form.label_6->font().pointSize(), 20);
        QVERIFY(form.label_6->font().bold());
        QCOMPARE(form.buStepCount1->font().pointSize(), 14);
        QCOMPARE(form.buHome->font().pointSize(), 16);
    }

    void captionsOfTheKeyingControlsAreNotCut()
    {
        // Each caption's preferred width must fit the width it has, so none of its text is cut
        // off.
        for (QLabel* caption : {form.label, form.label_2, form.label_3, form.label_4})
            QVERIFY2(caption->sizeHint().width() <= caption->width(), qPrintable(caption->text()));
        for (QPushButton* button : {form.buUse1, form.buUse2})
            QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->text()));
    }
};

QTEST_MAIN(MainWindowFormTest)
#include "main_window_form_test.moc"
