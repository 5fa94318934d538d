// Page 5 of the main window form: saving the video to a disc or a flash
// drive.
#include "ui/MainWindowForm.h"

#include "ui/FormStyle.h"
#include "ui/MultiPageWidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>

namespace {

// Builds a delivery icon fixed at 70 by 70 pixels, with its picture stretched to fit.
QLabel* DeliveryIcon(QWidget* parent, const char* name, const char* picture)
{
    auto* icon = new QLabel(parent);
    icon->setObjectName(QString::fromLatin1(name));
    icon->setMinimumSize(QSize(70, 70));
    icon->setMaximumSize(QSize(70, 70));
    icon->setPixmap(QPixmap(QString::fromLatin1(picture)));
    icon->setScaledContents(true);
    return icon;
}

// Builds a bold 16-point caption in the given colour. The disc caption is passed green (26, 255,
// 72) and the flash caption black.
QLabel* DeliveryCaption(QWidget* parent, const char* name, const QColor& colour)
{
    auto* caption = new QLabel(parent);
    caption->setObjectName(QString::fromLatin1(name));
    FormStyle::SetPolicy(caption, QSizePolicy::Preferred, QSizePolicy::Preferred, 0, 1);
    caption->setPalette(FormStyle::TextPalette(colour, {QPalette::WindowText}));
    caption->setFont(FormStyle::PointSize(16, true));
    return caption;
}

// Each call returns a new vertical spacer, because a layout takes ownership of every item added to
// it.
QSpacerItem* RowGap()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

} // namespace

// Builds page5 on one grid three columns wide. Row 0 holds the title bar across all columns. Gaps
// sit in rows 3, 6 and 8. Rows 4 and 5 hold the disc and flash drive choices, each with its icon
// in column 1 and its caption in column 2. Row 7 holds back in column 0 and home in column 2.
void MainWindowForm::setupDeliveryPage(MultiPageWidget* window)
{
    page5 = new QWidget(window);
    page5->setObjectName(QStringLiteral("page5"));
    layout_5 = new QGridLayout(page5);
    layout_5->setObjectName(QStringLiteral("layout_5"));

    BurnCDtxt = DeliveryCaption(page5, "BurnCDtxt", QColor(26, 255, 72));
    layout_5->addWidget(BurnCDtxt, 4, 2, 1, 1);
    BurnCD = DeliveryIcon(page5, "BurnCD", ":/page1/Images/burn-cd.png");
    layout_5->addWidget(BurnCD, 4, 1, 1, 1);
    // The expanding spacer in column 0 takes the spare width and shifts the icon and caption
    // columns to the right.
    horizontalSpacer_3 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    layout_5->addItem(horizontalSpacer_3, 4, 0, 1, 1);
    verticalSpacer = RowGap();
    layout_5->addItem(verticalSpacer, 3, 0, 1, 3);
    verticalSpacer_2 = RowGap();
    // This gap in row 8 sits below the button row and pushes the content away from the bottom
    // edge.
    layout_5->addItem(verticalSpacer_2, 8, 0, 1, 3);
    ToFlash = DeliveryIcon(page5, "ToFlash", ":/page1/Images/flash-drive.png");
    layout_5->addWidget(ToFlash, 5, 1, 1, 1);

    buHome = new QPushButton(page5);
    buHome->setObjectName(QStringLiteral("buHome"));
    // The fixed vertical policy keeps the home button at its hinted height.
    FormStyle::SetPolicy(buHome, QSizePolicy::Minimum, QSizePolicy::Fixed, 0, 2);
    buHome->setPalette(FormStyle::GreenText({QPalette::ButtonText}));
    buHome->setFont(FormStyle::PointSize(16));
    layout_5->addWidget(buHome, 7, 2, 1, 1);

    ToFlashtxt = DeliveryCaption(page5, "ToFlashtxt", QColor(0, 0, 0));
    layout_5->addWidget(ToFlashtxt, 5, 2, 1, 1);
    verticalSpacer_3 = RowGap();
    layout_5->addItem(verticalSpacer_3, 6, 0, 1, 3);

    buBack_5 = new QPushButton(page5);
    buBack_5->setObjectName(QStringLiteral("buBack_5"));
    // The back button is capped at 170 pixels wide, so it takes only part of column 0.
    buBack_5->setMaximumSize(QSize(170, 16777215));
    buBack_5->setPalette(FormStyle::GreenText({QPalette::ButtonText}));
    buBack_5->setFont(FormStyle::PointSize(16));
    layout_5->addWidget(buBack_5, 7, 0, 1, 1);

    horizontalLayout_10 = new QHBoxLayout();
    horizontalLayout_10->setObjectName(QStringLiteral("horizontalLayout_10"));
    label_6 = new QLabel(page5);
    label_6->setObjectName(QStringLiteral("label_6"));
    FormStyle::SetPolicy(label_6, QSizePolicy::Preferred, QSizePolicy::Preferred, 2, 2);
    label_6->setPalette(FormStyle::GreenText({QPalette::WindowText}));
    label_6->setFont(FormStyle::PointSize(20, true));
    label_6->setAlignment(Qt::AlignCenter);
    horizontalLayout_10->addWidget(label_6);
    laMin_5 = FormStyle::WindowIcon(page5, "laMin_5", ":/page1/Images/minimize.png");
    horizontalLayout_10->addWidget(laMin_5);
    laClose_5 = FormStyle::WindowIcon(page5, "laClose_5", ":/page1/Images/close.png");
    horizontalLayout_10->addWidget(laClose_5);
    // The title bar is added last, but the grid position alone decides where it appears: row 0,
    // across all three columns.
    layout_5->addLayout(horizontalLayout_10, 0, 0, 1, 3);
}
