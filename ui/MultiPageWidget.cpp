/*
 * Keeps a page stack and a title combo box in step: each insert, remove and index change is
 * applied to both at the same index. Picking an entry in the combo box switches pages through
 * setCurrentIndex.
 */
#include "ui/MultiPageWidget.h"

#include <QComboBox>
#include <QStackedWidget>
#include <QVBoxLayout>

MultiPageWidget::MultiPageWidget(QWidget* parent)
    : QWidget(parent), stack(new QStackedWidget), comboBox(new QComboBox), layout(new QVBoxLayout)
{
    comboBox->setObjectName(QStringLiteral("__qt__passive_comboBox"));
    connect(comboBox, SIGNAL(activated(int)), this, SLOT(setCurrentIndex(int)));
    layout->addWidget(comboBox);
    layout->addWidget(stack);
    setLayout(layout);
}

QSize MultiPageWidget::sizeHint() const
{
    return QSize(200, 150);
}

int MultiPageWidget::count() const
{
    return stack->count();
}

int MultiPageWidget::currentIndex() const
{
    return stack->currentIndex();
}

QWidget* MultiPageWidget::widget(int index) const
{
    return stack->widget(index);
}

QString MultiPageWidget::pageTitle() const
{
    if (QWidget* page = stack->currentWidget())
        return page->windowTitle();
    return QString();
}

void MultiPageWidget::hideComboBox()
{
    comboBox->setVisible(false);
}

void MultiPageWidget::addPage(QWidget* page)
{
    insertPage(count(), page);
}

void MultiPageWidget::insertPage(int index, QWidget* page)
{
    if (page == nullptr)
        return;
    // The stack appends what lies outside its range while the combo box
    // would clamp to its front; both must put the page at the same place.
    if (index < 0 || index > count())
        index = count();

    page->setParent(stack);
    stack->insertWidget(index, page);

    QString title = page->windowTitle();
    if (title.isEmpty()) {
        // The number comes from how many pages exist, not from where the page is inserted; with
        // two pages, an untitled page inserted at 0 is still called "Page 3".
        title = tr("Page %1").arg(comboBox->count() + 1);
        page->setWindowTitle(title);
    }
    comboBox->insertItem(index, title);
}

void MultiPageWidget::removePage(int index)
{
    // An index outside the stack gives no page, and then neither the stack nor the combo box
    // changes.
    QWidget* page = stack->widget(index);
    if (page == nullptr)
        return;
    stack->removeWidget(page);
    comboBox->removeItem(index);
}

void MultiPageWidget::setPageTitle(const QString& newTitle)
{
    // Both the combo entry and the page's window title change, so pageTitle returns the new text.
    comboBox->setItemText(currentIndex(), newTitle);
    if (QWidget* page = stack->currentWidget())
        page->setWindowTitle(newTitle);
    emit pageTitleChanged(newTitle);
}

void MultiPageWidget::setCurrentIndex(int index)
{
    // Receivers index their per-page arrays with it.
    if (index == currentIndex() || index < 0 || index >= count())
        return;
    stack->setCurrentIndex(index);
    comboBox->setCurrentIndex(index);
    // This is emitted only after a real change to a valid index.
    emit currentIndexChanged(index);
}
