// Page 1 of the main window form: the clip choice.
#include "ui/MainWindowForm.h"

#include "ui/FormStyle.h"
#include "ui/MultiPageWidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Builds one 50 by 50 paging arrow showing the picture at the given resource path. Equal minimum
// and maximum sizes pin it to 50 pixels square, and scaled contents stretch any picture to that
// square. It starts disabled, and nothing in this page enables it.
QLabel* PagingArrow(QWidget* parent, const char* name, const char* picture)
{
    auto* arrow = new QLabel(parent);
    arrow->setObjectName(QString::fromLatin1(name));
    arrow->setEnabled(false);
    FormStyle::SetPolicy(arrow, QSizePolicy::Minimum, QSizePolicy::Minimum, 0, 0);
    arrow->setMinimumSize(QSize(50, 50));
    arrow->setMaximumSize(QSize(50, 50));
    arrow->setPixmap(QPixmap(QString::fromLatin1(picture)));
    arrow->setScaledContents(true);
    return arrow;
}

// The window frames the chosen cell with the Box shape; the raised 7-pixel
// line shows only then.
QLabel* Thumbnail(QWidget* parent, QGridLayout* grid, const char* name, int row, int column)
{
    // Makes one thumbnail cell and places it in the grid at the given row and column, spanning a
    // single cell. The caller keeps the returned pointer in the matching member.
    auto* cell = new QLabel(parent);
    cell->setObjectName(QString::fromLatin1(name));
    FormStyle::SetPolicy(cell, QSizePolicy::Preferred, QSizePolicy::Preferred, 1, 1);
    cell->setFrameShadow(QFrame::Raised);
    // The 7-pixel line has no effect until a frame shape is set; this helper sets none, so
    // QLabel's default of no frame applies.
    cell->setLineWidth(7);
    cell->setScaledContents(true);
    cell->setAlignment(Qt::AlignCenter);
    grid->addWidget(cell, row, column, 1, 1);
    return cell;
}

} // namespace

// Builds page1 as a child of the window in three rows stacked by Layout_1: the title with the
// minimize and close icons, the thumbnail grid between the back and next arrows, and buNext at the
// right. Every widget and layout it creates is stored in a member of the form.
void MainWindowForm::setupChoicePage(MultiPageWidget* window)
{
    page1 = new QWidget(window);
    page1->setObjectName(QStringLiteral("page1"));
    Layout_1 = new QVBoxLayout(page1);
    Layout_1->setObjectName(QStringLiteral("Layout_1"));
    // SetMaximumSize makes the layout cap page1 at its own maximum size hint.
    Layout_1->setSizeConstraint(QLayout::SetMaximumSize);

    horizontalLayout_9 = new QHBoxLayout();
    horizontalLayout_9->setObjectName(QStringLiteral("horizontalLayout_9"));
    title = new QLabel(page1);
    title->setObjectName(QStringLiteral("title"));
    FormStyle::SetPolicy(title, QSizePolicy::Preferred, QSizePolicy::Preferred, 1, 1);
    // 16777215 is Qt's largest widget size, so only the height is fixed at 70 while the width
    // stays free.
    title->setMinimumSize(QSize(0, 70));
    title->setMaximumSize(QSize(16777215, 70));
    title->setPalette(FormStyle::GreenText({QPalette::WindowText}));
    title->setFont(FormStyle::PointSize(24));
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    horizontalLayout_9->addWidget(title);
    // The window icons follow the title left to right: minimize, then close.
    laMin_1 = FormStyle::WindowIcon(page1, "laMin_1", ":/page1/Images/minimize.png");
    horizontalLayout_9->addWidget(laMin_1);
    laClose_1 = FormStyle::WindowIcon(page1, "laClose_1", ":/page1/Images/close.png");
    horizontalLayout_9->addWidget(laClose_1);
    Layout_1->addLayout(horizontalLayout_9);

    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    // A fixed-size layout holds the arrow at its size hint, so the grid beside it gets the spare
    // width.
    horizontalLayout_2->setSizeConstraint(QLayout::SetFixedSize);
    back = PagingArrow(page1, "back", ":/page1/Images/back.png");
    horizontalLayout_2->addWidget(back);
    horizontalLayout_3->addLayout(horizontalLayout_2);

    // Row 0 and column 0 of the grid stay empty.
    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(20);
    gridLayout->setVerticalSpacing(10);
    // A left margin of 0 puts the grid against the back arrow; -1 keeps the style's default on the
    // other three sides.
    gridLayout->setContentsMargins(0, -1, -1, -1);
    // The thumbnails fill rows 1 and 2 and columns 1 to 4, with tumbN at row 1 + N / 4 and column
    // 1 + N % 4. For example, tumb5 lands at row 2, column 2. The position comes from the
    // arguments, so the order of these calls does not move any cell.
    tumb3 = Thumbnail(page1, gridLayout, "tumb3", 1, 4);
    tumb4 = Thumbnail(page1, gridLayout, "tumb4", 2, 1);
    tumb5 = Thumbnail(page1, gridLayout, "tumb5", 2, 2);
    tumb7 = Thumbnail(page1, gridLayout, "tumb7", 2, 4);
    tumb6 = Thumbnail(page1, gridLayout, "tumb6", 2, 3);
    tumb1 = Thumbnail(page1, gridLayout, "tumb1", 1, 2);
    tumb0 = Thumbnail(page1, gridLayout, "tumb0", 1, 1);
    // No frame is also what the other cells have by QLabel's default.
    tumb0->setFrameShape(QFrame::NoFrame);
    tumb2 = Thumbnail(page1, gridLayout, "tumb2", 1, 3);
    horizontalLayout_3->addLayout(gridLayout);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSizeConstraint(QLayout::SetFixedSize);
    // The next arrow mirrors the back one, in its own fixed-size layout to the right of the grid.
    next = PagingArrow(page1, "next", ":/page1/Images/next.png");
    horizontalLayout->addWidget(next);
    horizontalLayout_3->addLayout(horizontalLayout);
    Layout_1->addLayout(horizontalLayout_3);

    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    // The expanding spacer takes the free width and pushes buNext to the right edge.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_4->addItem(horizontalSpacer);
    buNext = new QPushButton(page1);
    buNext->setObjectName(QStringLiteral("buNext"));
    // buNext is kept between 120 and 150 pixels wide.
    buNext->setMinimumSize(QSize(120, 0));
    buNext->setMaximumSize(QSize(150, 16777215));
    buNext->setPalette(FormStyle::GreenText({QPalette::WindowText, QPalette::Text, QPalette::ButtonText}));
    buNext->setFont(FormStyle::PointSize(16));
    // The layout direction is pinned left to right, whatever direction the application uses.
    buNext->setLayoutDirection(Qt::LeftToRight);
    horizontalLayout_4->addWidget(buNext);
    Layout_1->addLayout(horizontalLayout_4);
}
