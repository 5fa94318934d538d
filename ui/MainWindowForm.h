/*
 * Holds the form's pointers to the widgets, layouts and spacers of the window's pages. Every
 * pointer is null until setupUi fills it. The window reads these fields to connect signals,
 * install event filters and place frames, so a renamed or removed field breaks the window's
 * constructor.
 */
#pragma once

class MultiPageWidget;
class QGLImage;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QSliderEx;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

// The main window's five pages. setupUi builds every widget into the page
// container and adds the pages in order; the widgets belong to the window,
// this object only points at them. It connects nothing: the window gives
// the widgets their behaviour.
class MainWindowForm {
public:
    // Page 1: clip choice.
    QWidget* page1 = nullptr;
    QVBoxLayout* Layout_1 = nullptr;
    QHBoxLayout* horizontalLayout_9 = nullptr;
    QLabel* title = nullptr;
    QLabel* laMin_1 = nullptr;
    QLabel* laClose_1 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* back = nullptr;
    QGridLayout* gridLayout = nullptr;
    // The cells are declared in no particular order; the window arranges them tumb0 to tumb7 in
    // its own array.
    QLabel* tumb3 = nullptr;
    QLabel* tumb4 = nullptr;
    QLabel* tumb5 = nullptr;
    QLabel* tumb7 = nullptr;
    QLabel* tumb6 = nullptr;
    QLabel* tumb1 = nullptr;
    QLabel* tumb0 = nullptr;
    QLabel* tumb2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* next = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* buNext = nullptr;

    // Page 2: head placement and keying.
    QWidget* page2 = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QGroupBox* groupBox = nullptr;
    // The window ties the three sliders' valueChanged to setColorDiffValue,
    // setTransparentBorderValue and setIterationBorderValue in turn.
    QSlider* hsSensitivity = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    // Each step-count button is tied to its own StepCountClick slot with the same number.
    QPushButton* buStepCount1 = nullptr;
    QPushButton* buStepCount2 = nullptr;
    QPushButton* buStepCount3 = nullptr;
    QPushButton* buStepCount4 = nullptr;
    QSlider* hsWidthBorder = nullptr;
    QLabel* label_3 = nullptr;
    QSlider* hsQualityBorder = nullptr;
    QLabel* label_4 = nullptr;
    // The window installs its event filter on these four labels, and handles their taps in
    // eventFilter rather than through signals.
    QLabel* ScaleMinLeft = nullptr;
    QLabel* ScaleMaxLeft = nullptr;
    QLabel* ScaleMaxRigth = nullptr;
    QLabel* ScaleMinRigth = nullptr;
    // Connected through clicked(bool), so the slot receives the button's checked state.
    QPushButton* buUse1 = nullptr;
    QPushButton* buUse2 = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QSpacerItem* horizontalSpacer_2 = nullptr;
    QPushButton* buNext_2 = nullptr;
    QPushButton* buBack_2 = nullptr;
    // Camera frames are drawn here while page 2 is showing, and into img_3 while page 3 is
    // showing.
    QGLImage* img_2 = nullptr;

    // Page 3: recording.
    QWidget* page3 = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QLabel* laBack_3 = nullptr;
    QGLImage* img_3 = nullptr;
    QLabel* laNext_3 = nullptr;

    // Page 4: preview.
    QWidget* page4 = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QGLImage* img_4 = nullptr;
    QHBoxLayout* horizontalLayout_8 = nullptr;
    QPushButton* buBack_4 = nullptr;
    // Its valueChanged drives the window's VideoTick.
    QSliderEx* progres = nullptr;
    QPushButton* buNext_4 = nullptr;

    // Page 5: saving the video.
    QWidget* page5 = nullptr;
    QGridLayout* layout_5 = nullptr;
    QLabel* BurnCDtxt = nullptr;
    QLabel* BurnCD = nullptr;
    QSpacerItem* horizontalSpacer_3 = nullptr;
    QSpacerItem* verticalSpacer = nullptr;
    QSpacerItem* verticalSpacer_2 = nullptr;
    QLabel* ToFlash = nullptr;
    QPushButton* buHome = nullptr;
    QLabel* ToFlashtxt = nullptr;
    QSpacerItem* verticalSpacer_3 = nullptr;
    QPushButton* buBack_5 = nullptr;
    QHBoxLayout* horizontalLayout_10 = nullptr;
    QLabel* label_6 = nullptr;
    QLabel* laMin_5 = nullptr;
    QLabel* laClose_5 = nullptr;

    void setupUi(MultiPageWidget* window);
    // Calling this before setupUi would dereference the null pointers, because it sets text on
    // widgets from every page.
    void retranslateUi(MultiPageWidget* window);

private:
    // Each of these builds one page into its page field; setupUi adds the page to the container
    // after the call returns.
    void setupChoicePage(MultiPageWidget* window);
    void setupPlacementPage(MultiPageWidget* window);
    void setupRecordingPage(MultiPageWidget* window);
    void setupPreviewPage(MultiPageWidget* window);
    void setupDeliveryPage(MultiPageWidget* window);
};
