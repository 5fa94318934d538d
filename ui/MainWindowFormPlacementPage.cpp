// Page 2 of the main window form: head placement and keying, with the
// controls at fixed places in a group box beside the live view.
#include "ui/MainWindowForm.h"

#include "ui/FormStyle.h"
#include "ui/MultiPageWidget.h"
#include "ui/QGLImage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// As wide as the buttons above them: narrower captions cut their texts in
// the default sans-serif font.
constexpr int kCaptionWidth = 209;

// Places a horizontal slider at x 8 and the given y, 193 by 33 pixels. The group box has no
// layout, so every control in it keeps these absolute pixel positions. A slider whose range is not
// set afterwards keeps QSlider's default of 0 to 99, as hsSensitivity does.
QSlider* Slider(QWidget* parent, const char* name, int y)
{
    auto* slider = new QSlider(parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setGeometry(QRect(8, y, 193, 33));
    slider->setOrientation(Qt::Horizontal);
    return slider;
}

// Places a caption label at the given absolute geometry inside the group box.
QLabel* Caption(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* caption = new QLabel(parent);
    caption->setObjectName(QString::fromLatin1(name));
    caption->setGeometry(geometry);
    return caption;
}

// Places one checkable step-count button, 49 by 41, in the row at y 360. The callers use x 8, 64,
// 120 and 176: steps of 56 pixels, which leave 7-pixel gaps. No button group is set, so checking
// one does not uncheck the others.
QPushButton* StepCount(QWidget* parent, const char* name, int x)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(QRect(x, 360, 49, 41));
    button->setFont(FormStyle::PointSize(14));
    button->setCheckable(true);
    return button;
}

// Places a zoom icon at the given geometry, with its picture stretched to fill it.
QLabel* Zoom(QWidget* parent, const char* name, const QRect& geometry, const char* picture)
{
    auto* zoom = new QLabel(parent);
    zoom->setObjectName(QString::fromLatin1(name));
    zoom->setGeometry(geometry);
    zoom->setPixmap(QPixmap(QString::fromLatin1(picture)));
    zoom->setScaledContents(true);
    return zoom;
}

// Places a 209 by 49 checkable button at x 8 and the given y. It starts checked.
QPushButton* UseHead(QWidget* parent, const char* name, int y)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(QRect(8, y, 209, 49));
    button->setCheckable(true);
    button->setChecked(true);
    return button;
}

// Builds a page button in 16-point text, at most 170 pixels wide.
QPushButton* PageButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMaximumSize(QSize(170, 16777215));
    button->setFont(FormStyle::PointSize(16));
    return button;
}

} // namespace

// Builds page2 as one row with no spacing. On the left is a group box of controls at fixed pixel
// places. On the right is a grid with the live view img_2 across its top row and back and next
// below it. From the top, the group box holds buUse1, the left zoom pair, buUse2, the right zoom
// pair, and then each caption 24 pixels above the slider or button row it heads.
void MainWindowForm::setupPlacementPage(MultiPageWidget* window)
{
    page2 = new QWidget(window);
    page2->setObjectName(QStringLiteral("page2"));
    verticalLayout_2 = new QVBoxLayout(page2);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    horizontalLayout_5 = new QHBoxLayout();
    horizontalLayout_5->setSpacing(0);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));

    groupBox = new QGroupBox(page2);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    FormStyle::SetPolicy(groupBox, QSizePolicy::Minimum, QSizePolicy::Preferred, 0, 0);
    // The 230-pixel minimum leaves room for controls that end at x 8 + 209 = 217.
    groupBox->setMinimumSize(QSize(230, 0));

    hsSensitivity = Slider(groupBox, "hsSensitivity", 288);
    label = Caption(groupBox, "label", QRect(8, 264, kCaptionWidth, 16));
    label_2 = Caption(groupBox, "label_2", QRect(8, 336, kCaptionWidth, 16));
    buStepCount1 = StepCount(groupBox, "buStepCount1", 8);
    buStepCount1->setChecked(false);
    buStepCount2 = StepCount(groupBox, "buStepCount2", 64);
    // Only the second step-count button starts checked; the third and fourth keep the unchecked
    // default.
    buStepCount2->setChecked(true);
    buStepCount3 = StepCount(groupBox, "buStepCount3", 120);
    buStepCount4 = StepCount(groupBox, "buStepCount4", 176);
    hsWidthBorder = Slider(groupBox, "hsWidthBorder", 440);
    hsWidthBorder->setMaximum(50);
    label_3 = Caption(groupBox, "label_3", QRect(8, 416, kCaptionWidth, 16));
    hsQualityBorder = Slider(groupBox, "hsQualityBorder", 512);
    hsQualityBorder->setMinimum(1);
    hsQualityBorder->setMaximum(15);
    label_4 = Caption(groupBox, "label_4", QRect(8, 488, kCaptionWidth, 16));
    ScaleMinLeft = Zoom(groupBox, "ScaleMinLeft", QRect(8, 72, 41, 41), ":/page1/Images/zoom-out.png");
    ScaleMaxLeft = Zoom(groupBox, "ScaleMaxLeft", QRect(64, 72, 41, 41), ":/page1/Images/zoom-in.png");
    ScaleMaxRigth = Zoom(groupBox, "ScaleMaxRigth", QRect(64, 200, 41, 41), ":/page1/Images/zoom-in.png");
    ScaleMinRigth = Zoom(groupBox, "ScaleMinRigth", QRect(8, 200, 41, 41), ":/page1/Images/zoom-out.png");
    buUse1 = UseHead(groupBox, "buUse1", 8);
    buUse2 = UseHead(groupBox, "buUse2", 136);
    horizontalLayout_5->addWidget(groupBox);

    gridLayout_2 = new QGridLayout();
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    // The grid sits against the group box on the left and keeps a 10-pixel bottom margin.
    gridLayout_2->setContentsMargins(0, -1, -1, 10);
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    // The spacer in row 1, column 1 pushes back (column 0) and next (column 2) to opposite sides
    // under the view.
    gridLayout_2->addItem(horizontalSpacer_2, 1, 1, 1, 1);
    buNext_2 = PageButton(page2, "buNext_2");
    gridLayout_2->addWidget(buNext_2, 1, 2, 1, 1);
    buBack_2 = PageButton(page2, "buBack_2");
    gridLayout_2->addWidget(buBack_2, 1, 0, 1, 1);
    img_2 = new QGLImage(page2);
    img_2->setObjectName(QStringLiteral("img_2"));
    gridLayout_2->addWidget(img_2, 0, 0, 1, 3);
    horizontalLayout_5->addLayout(gridLayout_2);

    verticalLayout_2->addLayout(horizontalLayout_5);
}
