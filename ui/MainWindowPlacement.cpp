// The clickable pictures, the head drag on the live view and the keying
// controls, which write every parameter into every compositing thread.
#include "ui/MainWindow.h"

#include "pipeline/JobThread.h"
#include "ui/MainWindowForm.h"
#include "ui/QGLImage.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include <cstdint>

namespace {

// The live jobs in index order; entries are null while no threads run.
template <typename Jobs, typename Fn>
void ForEachJob(const Jobs& jobs, int count, Fn fn)
{
    for (int i = 0; i < count; ++i) {
        if (JobThread* job = jobs[static_cast<size_t>(i)])
            fn(job);
    }
}

} // namespace

// Converts a drag measured in widget pixels into clip pixels by scaling with the frame-to-widget
// ratio; for example, a 50-pixel move on a 400-wide view of an 800-wide frame gives 100, and a
// 1-pixel move on a 1280-wide view of a 640-wide frame gives 0. A non-positive widget size gives 0
// and so avoids division by zero.
int MainWindow::DragDistance(int mouseDistance, int frameSize, int widgetSize)
{
    if (widgetSize <= 0)
        return 0;
    // The product first, the quotient truncated toward zero, so moves of a
    // fraction of a clip pixel move nothing.
    return static_cast<int>(int64_t{mouseDistance} * frameSize / widgetSize);
}

// Handles three cases: a press on the live view starts a head drag, a move drags that head, and a
// release acts as a click on label-like controls and thumbnails. Every event still goes on to the
// base filter, so nothing is swallowed here.
bool MainWindow::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(e);
        if (mouse->button() != Qt::LeftButton || watched != form->img_2)
            break;
        // A press on the left half of the view drags the left head and a press on the right half
        // drags the right head.
        dragLeft = mouse->x() < form->img_2->width() / 2;
        dragging = true;
        pressPos = mouse->pos();
        // Each live job overwrites the start point in turn, so the last non-null job in index
        // order decides where the drag begins.
        ForEachJob(jobThreads, jobCount, [this](JobThread* job) {
            dragStartX = static_cast<int>(dragLeft ? job->leftX() : job->rightX());
            dragStartY = static_cast<int>(dragLeft ? job->leftY() : job->rightY());
        });
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(e);
        if (mouse->button() != Qt::LeftButton)
            break;
        // Only the first matching widget in this chain acts; back and next also do nothing while
        // disabled, which keeps the catalogue from paging past either end.
        if (watched == form->ScaleMaxLeft)
            ScaleLeft(0.1);
        else if (watched == form->ScaleMinLeft)
            ScaleLeft(-0.1);
        else if (watched == form->ScaleMaxRigth)
            ScaleRigth(0.1);
        else if (watched == form->ScaleMinRigth)
            ScaleRigth(-0.1);
        else if (watched == form->img_2)
            dragging = false;
        else if (watched == form->back && form->back->isEnabled())
            BackTumb();
        else if (watched == form->next && form->next->isEnabled())
            NextTumb();
        else if (watched == form->laBack_3)
            Back_3();
        else if (watched == form->laNext_3)
            Next_3();
        else if (watched == form->BurnCD || watched == form->BurnCDtxt)
            BurnToCD();
        else if (watched == form->ToFlash || watched == form->ToFlashtxt)
            SaveToFlash();
        else if (watched == form->laMin_1 || watched == form->laMin_5)
            AppMin();
        else if (watched == form->laClose_1 || watched == form->laClose_5)
            AppClose();

        // A cell with no pixmap is ignored, and SelectTumb rejects a cell that lies past the end
        // of the catalogue.
        for (int i = 0; i < static_cast<int>(tumbs.size()); ++i) {
            QLabel* cell = tumbs[static_cast<size_t>(i)];
            if (watched == cell && !cell->pixmap(Qt::ReturnByValue).isNull())
                SelectTumb(i);
        }
        break;
    }
    case QEvent::MouseMove: {
        if (!dragging || watched != form->img_2)
            break;
        auto* mouse = static_cast<QMouseEvent*>(e);
        // The offset is measured from the press point and added to the start point rather than
        // accumulated over moves, so truncation in DragDistance never builds up over a long drag.
        const int dx = DragDistance(mouse->x() - pressPos.x(), form->img_2->GetWidth(), form->img_2->width());
        const int dy = DragDistance(mouse->y() - pressPos.y(), form->img_2->GetHeight(), form->img_2->height());
        const double x = static_cast<double>(dragStartX) + static_cast<double>(dx);
        const double y = static_cast<double>(dragStartY) + static_cast<double>(dy);
        ForEachJob(jobThreads, jobCount, [this, x, y](JobThread* job) {
            if (dragLeft) {
                job->setLeftX(x);
                job->setLeftY(y);
            } else {
                job->setRightX(x);
                job->setRightY(y);
            }
        });
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, e);
}

// The cell index counts from the first thumbnail on the current page, so the catalogue item is
// firstTumb + cell; afterwards only the chosen cell keeps a box frame.
void MainWindow::SelectTumb(int cell)
{
    // A cell past the end of the catalogue holds no clip: choosing it would
    // leave nothing for the compositing threads to open.
    if (firstTumb + cell >= settings.GetCount())
        return;
    selectedClip = settings.GetItem(firstTumb + cell);
    tumbs[static_cast<size_t>(cell)]->setFrameShape(QFrame::Box);
    for (int i = 0; i < static_cast<int>(tumbs.size()); ++i) {
        if (i != cell)
            tumbs[static_cast<size_t>(i)]->setFrameShape(QFrame::NoFrame);
    }
}

void MainWindow::setColorDiffValue(int val)
{
    ForEachJob(jobThreads, jobCount, [val](JobThread* job) { job->setColorDiff(val); });
}

void MainWindow::setTransparentBorderValue(int val)
{
    // The slider works in hundredths, so 25 becomes 0.25; ShowJobParams multiplies by 100 again to
    // move the slider back.
    const float border = static_cast<float>(val) / 100.0f;
    ForEachJob(jobThreads, jobCount, [border](JobThread* job) { job->setTransparentBorder(border); });
}

void MainWindow::setIterationBorderValue(int val)
{
    ForEachJob(jobThreads, jobCount, [val](JobThread* job) { job->setIterationBorder(val); });
}

void MainWindow::ScaleLeft(double step)
{
    // Each job's own scale is stepped by the same amount, so jobs whose scales differ keep that
    // difference.
    ForEachJob(jobThreads, jobCount, [step](JobThread* job) { job->setLeftScale(job->leftScale() + step); });
}

void MainWindow::ScaleRigth(double step)
{
    ForEachJob(jobThreads, jobCount, [step](JobThread* job) { job->setRightScale(job->rightScale() + step); });
}

void MainWindow::stateUseLeftChanged(bool state)
{
    ForEachJob(jobThreads, jobCount, [state](JobThread* job) { job->setUseLeft(state); });
}

void MainWindow::stateUseRigthChanged(bool state)
{
    ForEachJob(jobThreads, jobCount, [state](JobThread* job) { job->setUseRight(state); });
}

// Values 1 to 4 check the matching button and uncheck the others; any other value leaves all four
// unchecked.
void MainWindow::CheckStepButtons(int checked)
{
    QPushButton* const buttons[] = {form->buStepCount1, form->buStepCount2, form->buStepCount3, form->buStepCount4};
    for (int i = 0; i < 4; ++i)
        buttons[i]->setChecked(i + 1 == checked);
}

void MainWindow::SetStepCount(int count)
{
    CheckStepButtons(count);
    ForEachJob(jobThreads, jobCount, [count](JobThread* job) { job->setStepCount(count); });
}

void MainWindow::StepCountClick1()
{
    SetStepCount(1);
}

void MainWindow::StepCountClick2()
{
    SetStepCount(2);
}

void MainWindow::StepCountClick3()
{
    SetStepCount(3);
}

void MainWindow::StepCountClick4()
{
    SetStepCount(4);
}

// The controls show the first job's values only; every setter above writes the same value into
// each job. With no first job, the controls stay as they are.
void MainWindow::ShowJobParams()
{
    JobThread* first = jobThreads[0];
    if (!first)
        return;
    form->buUse1->setChecked(first->useLeft());
    form->buUse2->setChecked(first->useRight());
    form->hsSensitivity->setValue(first->colorDiff());
    form->hsWidthBorder->setValue(static_cast<int>(first->transparentBorder() * 100.0f));
    form->hsQualityBorder->setValue(first->iterationBorder());
    CheckStepButtons(first->stepCount());
}
