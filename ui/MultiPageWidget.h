#pragma once

#include <QWidget>

class QComboBox;
class QStackedWidget;
class QVBoxLayout;

// Holds the kiosk's pages and shows one at a time. A combo box lists the
// page titles and follows the current page; the window hides it, so in the
// kiosk only the program switches pages, and every switch is announced by
// currentIndexChanged.
class MultiPageWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex)
    Q_PROPERTY(QString pageTitle READ pageTitle WRITE setPageTitle STORED false)

public:
    explicit MultiPageWidget(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    int count() const;
    int currentIndex() const; // -1 while empty
    QWidget* widget(int index) const; // null when there is no such page
    QString pageTitle() const; // the current page's window title, or empty

    void hideComboBox();
    QVBoxLayout* pageLayout() const { return layout; }

public slots:
    void addPage(QWidget* page);
    void insertPage(int index, QWidget* page);
    // The page is not deleted: it stays a child of the container until the
    // caller gives it another parent.
    void removePage(int index);
    void setPageTitle(const QString& newTitle);
    void setCurrentIndex(int index);

signals:
    void currentIndexChanged(int index);
    void pageTitleChanged(const QString& title);

private:
    QStackedWidget* stack;
    QComboBox* comboBox;
    QVBoxLayout* layout;
};
