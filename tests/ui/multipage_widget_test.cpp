/*
 * Tests MultiPageWidget, a stack of pages kept in step with a page list in a combo box. Each test
 * builds a fresh widget and fills it with bare pages from Page. It then checks that the combo's
 * texts and index, the inner stacked widget's index and the widget's own index all agree. It also
 * checks when currentIndexChanged and pageTitleChanged fire. Combo finds the list by object name,
 * and every helper and test dereferences what it returns.
 */
#include "ui/MultiPageWidget.h"

#include <QComboBox>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace {

// Returns an unparented page whose only content is its window title. An empty title lets the
// widget name the page by count ("Page N"), as the first test checks.
QWidget* Page(const QString& title = QString())
{
    auto* page = new QWidget;
    page->setWindowTitle(title);
    return page;
}

// Finds the page list by its object name rather than its type. Every caller uses the result
// without a null check, so the list must exist under that name.
QComboBox* Combo(MultiPageWidget& pages)
{
    return pages.findChild<QComboBox*>(QStringLiteral("__qt__passive_comboBox"));
}

// Collects the list's item texts in order, so the list can be compared with the stack page by
// page.
QStringList ComboTexts(MultiPageWidget& pages)
{
    QStringList texts;
    for (int i = 0; i < Combo(pages)->count(); ++i)
        texts << Combo(pages)->itemText(i);
    return texts;
}

} // namespace

class MultiPageWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void titlesCountPagesAndInsertionKeepsTheCurrentPage()
    {
        MultiPageWidget pages;
        QSignalSpy changed(&pages, &MultiPageWidget::currentIndexChanged);
        // An empty widget has no current page (-1), no title and a fixed 200×150 size hint.
        QCOMPARE(pages.currentIndex(), -1);
        QCOMPARE(pages.pageTitle(), QString());
        QCOMPARE(pages.sizeHint(), QSize(200, 150));

        QWidget* first = Page();
        // The first page added becomes current at index 0 and is titled by count, giving "Page 1".
        pages.addPage(first);
        QCOMPARE(first->windowTitle(), QStringLiteral("Page 1"));
        QCOMPARE(pages.currentIndex(), 0);
        QCOMPARE(pages.pageTitle(), QStringLiteral("Page 1"));

        QWidget* named = Page(QStringLiteral("Запись"));
        pages.addPage(named);
        // The number counts the pages, not the position.
        QWidget* front = Page();
        // Two pages exist, so this third one is titled "Page 3" although it lands at position 0.
        pages.insertPage(0, front);
        QCOMPARE(front->windowTitle(), QStringLiteral("Page 3"));

        QCOMPARE(ComboTexts(pages), (QStringList{"Page 3", "Page 1", "Запись"}));
        QCOMPARE(pages.widget(0), front);
        QCOMPARE(pages.widget(1), first);
        QCOMPARE(pages.widget(2), named);
        QCOMPARE(pages.widget(3), nullptr);
        // Inserting before the current page moves its index from 0 to 1. The same page stays
        // shown, so no currentIndexChanged is emitted.
        QCOMPARE(pages.currentIndex(), 1); // still the first page
        QCOMPARE(Combo(pages)->currentIndex(), 1);
        QCOMPARE(changed.count(), 0);
    }

    void insertionOutsideThePagesAppendsToStackAndList()
    {
        MultiPageWidget pages;
        pages.addPage(Page(QStringLiteral("a")));
        QWidget* before = Page(QStringLiteral("b"));
        // Index -1 here and index 7 below lie outside 0..count, so both pages are appended to the
        // stack and the list. The null page is not added, which leaves 3 pages.
        pages.insertPage(-1, before);
        QWidget* after = Page(QStringLiteral("c"));
        pages.insertPage(7, after);
        pages.insertPage(0, nullptr);

        QCOMPARE(pages.count(), 3);
        QCOMPARE(ComboTexts(pages), (QStringList{"a", "b", "c"}));
        QCOMPARE(pages.widget(1), before);
        QCOMPARE(pages.widget(2), after);
    }

    void setCurrentIndex_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("emitted");
        // Columns are the index asked for, the index expected afterwards and the number of signals
        // expected. Asking for the current page, or for -1, 3 or 1000 with three pages, leaves
        // page 0 current and emits nothing.
        QTest::newRow("the current page") << 0 << 0 << 0;
        QTest::newRow("another page") << 2 << 2 << 1;
        QTest::newRow("negative") << -1 << 0 << 0;
        QTest::newRow("one past the last") << 3 << 0 << 0;
        QTest::newRow("far outside") << 1000 << 0 << 0;
    }

    void setCurrentIndex()
    {
        QFETCH(int, index);
        QFETCH(int, expected);
        QFETCH(int, emitted);
        MultiPageWidget pages;
        for (int i = 0; i < 3; ++i)
            pages.addPage(Page());
        QSignalSpy changed(&pages, &MultiPageWidget::currentIndexChanged);

        pages.setCurrentIndex(index);

        QCOMPARE(pages.currentIndex(), expected);
        QCOMPARE(Combo(pages)->currentIndex(), expected);
        // The inner stacked widget must follow as well, so the widget, the combo and the stack all
        // report one index.
        QCOMPARE(pages.findChild<QStackedWidget*>()->currentIndex(), expected);
        QCOMPARE(changed.count(), emitted);
        if (emitted > 0)
            QCOMPARE(changed.at(0).at(0).toInt(), expected);
    }

    void choosingInTheListAndThePropertySwitchPages()
    {
        MultiPageWidget pages;
        for (int i = 0; i < 3; ++i)
            pages.addPage(Page());
        QSignalSpy changed(&pages, &MultiPageWidget::currentIndexChanged);

        // Emitting the combo's activated signal acts as a pick in the list. The currentIndex
        // property must then switch pages the same way, so the two switches give two signals.
        emit Combo(pages)->activated(2);
        QCOMPARE(pages.currentIndex(), 2);
        QVERIFY(pages.setProperty("currentIndex", 1));
        QCOMPARE(pages.property("currentIndex").toInt(), 1);
        QCOMPARE(changed.count(), 2);
    }

    void setPageTitle()
    {
        MultiPageWidget pages;
        QSignalSpy titled(&pages, &MultiPageWidget::pageTitleChanged);
        pages.setPageTitle(QStringLiteral("nobody")); // empty container: only the signal
        QCOMPARE(titled.count(), 1);

        pages.addPage(Page());
        QWidget* second = Page();
        pages.addPage(second);
        pages.setCurrentIndex(1);
        // The new title goes to the current page's window title and to its list item. The signal
        // carries the new text.
        pages.setPageTitle(QStringLiteral("Просмотр"));
        QCOMPARE(second->windowTitle(), QStringLiteral("Просмотр"));
        QCOMPARE(pages.pageTitle(), QStringLiteral("Просмотр"));
        QCOMPARE(ComboTexts(pages), (QStringList{"Page 1", "Просмотр"}));
        QCOMPARE(titled.count(), 2);
        QCOMPARE(titled.at(1).at(0).toString(), QStringLiteral("Просмотр"));
    }

    void removePageKeepsThePageAlive()
    {
        MultiPageWidget pages;
        pages.addPage(Page(QStringLiteral("a")));
        QPointer<QWidget> removed = Page(QStringLiteral("b"));
        pages.addPage(removed);
        pages.addPage(Page(QStringLiteral("c")));

        // Index 5 is past the last page and changes nothing. The QPointer shows that removal did
        // not delete page "b", so the test deletes it itself.
        pages.removePage(1);
        pages.removePage(5);

        QVERIFY(!removed.isNull());
        QCOMPARE(pages.count(), 2);
        QCOMPARE(ComboTexts(pages), (QStringList{"a", "c"}));
        delete removed;
    }
};

QTEST_MAIN(MultiPageWidgetTest)
#include "multipage_widget_test.moc"
