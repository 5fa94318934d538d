// The catalogue's thumbnails on page 1, and the background of pages 1 and 5.
#include "ui/MainWindow.h"

#include "core/RegularFile.h"
#include "ui/MainWindowForm.h"

#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace {

const int kCells = 8;

} // namespace

void MainWindow::ShowTumbs()
{
    const int count = settings.GetCount();
    for (int i = 0; i < kCells; ++i) {
        QLabel* cell = tumbs[static_cast<size_t>(i)];
        cell->setFrameShape(QFrame::NoFrame);
        if (firstTumb + i < count) {
            // An unreadable file gives an empty picture; the cell stays
            // selectable. One that is not a regular file is not opened.
            const QString file = MediaPath(settings.GetItem(firstTumb + i).GetTumb());
            const QImage picture = IsRegularFile(file) ? QImage(file) : QImage();
            cell->setPixmap(QPixmap::fromImage(picture));
        } else {
            cell->setPixmap(QPixmap(QStringLiteral(":/page1/Images/empty.png")));
        }
    }
    tumbs[0]->setFrameShape(QFrame::Box);
    selectedClip = settings.GetItem(firstTumb);
    form->back->setEnabled(firstTumb > 0);
    form->next->setEnabled(firstTumb + kCells < count);
}

void MainWindow::BackTumb()
{
    firstTumb -= kCells;
    ShowTumbs();
}

void MainWindow::NextTumb()
{
    firstTumb += kCells;
    ShowTumbs();
}

void MainWindow::ScaleBackground()
{
    scaledBackground = QPixmap::fromImage(
        background.scaled(width(), height(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    // Scaled once per resize, so that a paint (and the mirror) only copies.
    ScaleBackground();
    const int cellWidth = width() / 5;
    const int cellHeight = height() / 3;
    for (QLabel* cell : tumbs) {
        cell->setMinimumWidth(cellWidth);
        cell->setMaximumWidth(cellWidth);
        cell->setMinimumHeight(cellHeight);
        cell->setMaximumHeight(cellHeight);
    }
    MultiPageWidget::resizeEvent(e);
}

void MainWindow::paintEvent(QPaintEvent* e)
{
    const int index = currentIndex();
    if (index != 0 && index != 4)
        return;
    QPainter painter(this);
    painter.drawPixmap(e->rect(), scaledBackground, e->rect());
}
