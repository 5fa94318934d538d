// Page 3 of the main window form: recording, the live view between the
// back and next arrows.
#include "ui/MainWindowForm.h"

#include "ui/FormStyle.h"
#include "ui/MultiPageWidget.h"
#include "ui/QGLImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

namespace {

// Builds a recording arrow capped at 50 by 50 pixels. With no minimum size it may shrink, and
// unlike the choice page's arrows it starts enabled.
QLabel* Arrow(QWidget* parent, const char* name, const char* picture)
{
    auto* arrow = new QLabel(parent);
    arrow->setObjectName(QString::fromLatin1(name));
    arrow->setMaximumSize(QSize(50, 50));
    arrow->setPixmap(QPixmap(QString::fromLatin1(picture)));
    arrow->setScaledContents(true);
    return arrow;
}

} // namespace

// Builds page3 as a single row: the back arrow, the live view img_3, and the next arrow.
void MainWindowForm::setupRecordingPage(MultiPageWidget* window)
{
    page3 = new QWidget(window);
    page3->setObjectName(QStringLiteral("page3"));
    horizontalLayout_6 = new QHBoxLayout(page3);
    horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));

    laBack_3 = Arrow(page3, "laBack_3", ":/page1/Images/back.png");
    horizontalLayout_6->addWidget(laBack_3);

    img_3 = new QGLImage(page3);
    img_3->setObjectName(QStringLiteral("img_3"));
    FormStyle::SetPolicy(img_3, QSizePolicy::Preferred, QSizePolicy::Preferred, 2, 0);
    horizontalLayout_6->addWidget(img_3);

    laNext_3 = Arrow(page3, "laNext_3", ":/page1/Images/next.png");
    horizontalLayout_6->addWidget(laNext_3);
}
