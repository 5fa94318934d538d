/*
 * Builds the main window's five pages into the page container and then gives the widgets their
 * texts. setupUi sets up the window itself, has each page built and added in turn, calls
 * retranslateUi once every widget exists, and finally connects slots by name. The order in which
 * pages are added fixes their indices, and the window's code relies on those indices.
 */
#include "ui/MainWindowForm.h"

#include "ui/FormStyle.h"
#include "ui/MultiPageWidget.h"
#include "ui/PageImages.h"
#include "ui/QSliderEx.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>

void MainWindowForm::setupUi(MultiPageWidget* window)
{
    RegisterPageImages();

    // A name the window already has is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    // The window makes itself application-modal once it is built.
    window->setWindowModality(Qt::NonModal);
    // Starting size only; the window can be resized later.
    window->resize(1062, 701);
    FormStyle::SetPolicy(window, QSizePolicy::Maximum, QSizePolicy::Maximum, 0, 0);

    // Each page is complete before the next one is started.
    setupChoicePage(window);
    // Pages are added in order, so page1 is index 0 through page5 at index 4; DrawCamImage depends
    // on this, taking indices 1 and 2 for the live pages.
    window->addPage(page1);
    setupPlacementPage(window);
    window->addPage(page2);
    setupRecordingPage(window);
    window->addPage(page3);
    setupPreviewPage(window);
    window->addPage(page4);
    setupDeliveryPage(window);
    window->addPage(page5);

    // This must come after all five pages are built, because it sets text on widgets from every
    // page.
    retranslateUi(window);

    // Only window slots named on_<objectName>_<signal> are matched to the children's object names;
    // the window's other connections are made in its own constructor.
    QMetaObject::connectSlotsByName(window);
}

void MainWindowForm::retranslateUi(MultiPageWidget* window)
{
    // The translation context is always "MainWindow", whatever object name the window has.
    auto text = [](const char* source) { return QCoreApplication::translate("MainWindow", source, nullptr); };

    window->setWindowTitle(text("Mirvelanto"));
    title->setText(text("Выбирите клип"));
    // Widgets given an empty string here show no text of their own.
    laMin_1->setText(QString());
    laClose_1->setText(QString());
    back->setText(QString());
    tumb3->setText(QString());
    tumb4->setText(QString());
    tumb5->setText(QString());
    tumb7->setText(QString());
    tumb6->setText(QString());
    tumb1->setText(QString());
    tumb0->setText(QString());
    tumb2->setText(QString());
    next->setText(QString());
    buNext->setText(text("Далее"));

    groupBox->setTitle(QString());
    label->setText(text("чувствительность"));
    label_2->setText(text("кол-во проходов"));
    buStepCount1->setText(text("1"));
    buStepCount2->setText(text("2"));
    buStepCount3->setText(text("3"));
    buStepCount4->setText(text("4"));
    label_3->setText(text("ширина прозрачного бордюра"));
    label_4->setText(text("качество бордюра"));
    ScaleMinLeft->setText(QString());
    ScaleMaxLeft->setText(QString());
    ScaleMaxRigth->setText(QString());
    ScaleMinRigth->setText(QString());
    buUse1->setText(text("Использовать левое поле"));
    buUse2->setText(text("Использовать правое поле"));
    buNext_2->setText(text("Далее"));
    buBack_2->setText(text("Назад"));

    laBack_3->setText(QString());
    laNext_3->setText(QString());

    buBack_4->setText(text("Назад"));
    buNext_4->setText(text("Далее"));

    BurnCDtxt->setText(text("записать диск"));
    BurnCD->setText(QString());
    ToFlash->setText(QString());
    buHome->setText(text("На первую"));
    ToFlashtxt->setText(text("сохранить на flash"));
    buBack_5->setText(text("Назад"));
    label_6->setText(text("Сохранение ролика"));
    laMin_5->setText(QString());
    laClose_5->setText(QString());
}
