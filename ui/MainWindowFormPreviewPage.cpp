// Page 4 of the main window form: the preview of the finished video with
// its position slider.
#include "ui/MainWindowForm.h"

#include "ui/FormStyle.h"
#include "ui/MultiPageWidget.h"
#include "ui/QGLImage.h"
#include "ui/QSliderEx.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds a page button in 16-point text, at least 170 pixels wide. Both buttons on this page share
// that width on either side of the slider.
QPushButton* PageButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(QSize(170, 0));
    button->setFont(FormStyle::PointSize(16));
    return button;
}

} // namespace

// Builds page4 as a column: the preview view img_4 on top, and below it a row of back, the
// position slider progres, and next.
void MainWindowForm::setupPreviewPage(MultiPageWidget* window)
{
    page4 = new QWidget(window);
    page4->setObjectName(QStringLiteral("page4"));
    horizontalLayout_7 = new QHBoxLayout(page4);
    horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
    verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));

    img_4 = new QGLImage(page4);
    img_4->setObjectName(QStringLiteral("img_4"));
    FormStyle::SetPolicy(img_4, QSizePolicy::Preferred, QSizePolicy::Preferred, 0, 2);
    verticalLayout_3->addWidget(img_4);

    horizontalLayout_8 = new QHBoxLayout();
    horizontalLayout_8->setObjectName(QStringLiteral("horizontalLayout_8"));
    buBack_4 = PageButton(page4, "buBack_4");
    horizontalLayout_8->addWidget(buBack_4);
    // The preview sets the range once it knows the video's length.
    progres = new QSliderEx(page4);
    progres->setObjectName(QStringLiteral("progres"));
    // Only the orientation is set here, so the slider keeps its default range until the preview
    // changes it.
    progres->setOrientation(Qt::Horizontal);
    horizontalLayout_8->addWidget(progres);
    buNext_4 = PageButton(page4, "buNext_4");
    horizontalLayout_8->addWidget(buNext_4);
    verticalLayout_3->addLayout(horizontalLayout_8);

    horizontalLayout_7->addLayout(verticalLayout_3);
}
