#include "ui/MainWindow.h"

#include "core/FullLog.h"
#include "delivery/StatisticLog.h"
#include "pipeline/DrawEvent.h"
#include "pipeline/JobThread.h"
#include "ui/MainWindowForm.h"
#include "ui/QGLImage.h"
#include "ui/QSliderEx.h"
#include "ui/StaleInput.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QVariant>
#include <phonon/MediaObject>

#include <cstdio>

MainWindow::MainWindow(QWidget* parent) : MultiPageWidget(parent), form(new MainWindowForm)
{
    log = FullLog::GetInstance();
    try {
        log->Open("full_log.csv", 102400);
    } catch (int) {
        // The log stays on standard output; the kiosk goes on without it.
        std::fprintf(stderr, "mirvelanto: cannot create full_log.csv, tracing to standard output\n");
    }

    jobCount = 0;
    form->setupUi(this);

    background = QImage(QStringLiteral(":/page1/Images/bg.jpg"));
    scaledBackground = QPixmap::fromImage(background);

    statisticLog = new StatisticLog();

    player = Phonon::createPlayer(Phonon::MusicCategory, Phonon::MediaSource());
    // Parented so that it goes with the window, before the application
    // object: one left to the end of the process can crash the back end.
    player->setParent(this);
    // Which source is playing tells a genuine end of the preview's sound
    // from the end of an older source or of one that failed to open.
    connect(player, &Phonon::MediaObject::stateChanged, this, [this](Phonon::State state, Phonon::State) {
        if (state == Phonon::PlayingState && videoThread && previewSourceSet)
            previewSoundPlaying = true;
        else if (state == Phonon::ErrorState)
            previewSoundPlaying = false;
    });

    hideComboBox();
    pageLayout()->setContentsMargins(0, 0, 0, 0);
    setCurrentIndex(0);

    QWidget* const filtered[] = {form->ScaleMaxLeft, form->ScaleMinLeft, form->ScaleMaxRigth, form->ScaleMinRigth,
                                 form->img_2,        form->laBack_3,     form->laNext_3,      form->ToFlash,
                                 form->ToFlashtxt,   form->BurnCD,       form->BurnCDtxt,     form->laMin_1,
                                 form->laMin_5,      form->laClose_1,    form->laClose_5,     form->back,
                                 form->next};
    for (QWidget* widget : filtered)
        widget->installEventFilter(this);

    connect(form->buUse1, SIGNAL(clicked(bool)), this, SLOT(stateUseLeftChanged(bool)));
    connect(form->buUse2, SIGNAL(clicked(bool)), this, SLOT(stateUseRigthChanged(bool)));
    connect(form->hsSensitivity, SIGNAL(valueChanged(int)), this, SLOT(setColorDiffValue(int)));
    connect(form->hsWidthBorder, SIGNAL(valueChanged(int)), this, SLOT(setTransparentBorderValue(int)));
    connect(form->hsQualityBorder, SIGNAL(valueChanged(int)), this, SLOT(setIterationBorderValue(int)));
    connect(form->buStepCount1, SIGNAL(clicked()), this, SLOT(StepCountClick1()));
    connect(form->buStepCount2, SIGNAL(clicked()), this, SLOT(StepCountClick2()));
    connect(form->buStepCount3, SIGNAL(clicked()), this, SLOT(StepCountClick3()));
    connect(form->buStepCount4, SIGNAL(clicked()), this, SLOT(StepCountClick4()));
    connect(form->buBack_2, SIGNAL(clicked()), this, SLOT(Back_2()));
    connect(form->buBack_4, SIGNAL(clicked()), this, SLOT(Back_4()));
    connect(form->buBack_5, SIGNAL(clicked()), this, SLOT(Back_5()));
    connect(form->buNext, SIGNAL(clicked()), this, SLOT(Next_1()));
    connect(form->buNext_2, SIGNAL(clicked()), this, SLOT(Next_2()));
    connect(form->buNext_4, SIGNAL(clicked()), this, SLOT(Next_4()));
    connect(form->buHome, SIGNAL(clicked()), this, SLOT(GoHome()));
    connect(this, SIGNAL(currentIndexChanged(int)), this, SLOT(doPageChanged(int)));
    connect(form->progres, SIGNAL(valueChanged(int)), this, SLOT(VideoTick(int)));

    tumbs = {form->tumb0, form->tumb1, form->tumb2, form->tumb3, form->tumb4, form->tumb5, form->tumb6, form->tumb7};
    for (QLabel* cell : tumbs)
        cell->installEventFilter(this);

    pages = {form->page1, form->page2, form->page3, form->page4, form->page5};

    LoadSettings();

    firstTumb = 0;
    ShowTumbs();

    timer.setSingleShot(false);
    timer.setInterval(kMirrorIntervalMs);
    connect(&timer, SIGNAL(timeout()), this, SLOT(onTime()));

    // However fast a step was, the second tap of the double tap that made it
    // must not act on the page it shows.
    StaleInput::Install();
    connect(this, &MultiPageWidget::currentIndexChanged, this, [] { StaleInput::PageStepped(); });

    // A monitor unplugged under the mirror must not leave it behind.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen* screen) { OnScreenRemoved(screen); });

    setWindowModality(Qt::ApplicationModal);
}

MainWindow::~MainWindow()
{
    // Nothing may reach the window, its fields or the trace log once it is
    // gone: when the loop ended with workers still running (the camera or a
    // clip failed), they are stopped and waited for here.
    StopEverything();

    delete form;
    form = nullptr;
    DeleteSecondScreen();
    delete statisticLog;
    statisticLog = nullptr;
    if (log) {
        FullLog::Release(false);
        log = nullptr;
    }
}

void MainWindow::LoadSettings()
{
    settings.Load(QStringLiteral("settings.ini"));
    for (const FonRecord& record : settings.GetItems()) {
        // Storing a record once makes its type known by name.
        const QVariant stored = QVariant::fromValue(record);
        Q_UNUSED(stored);
    }
    jobCount = ClampThreadCount(settings.ThreadCount);
}

int MainWindow::ClampThreadCount(int threadCount)
{
    if (threadCount <= 0)
        return 0;
    return threadCount > kMaxJobThreads ? kMaxJobThreads : threadCount;
}

QString MainWindow::MediaPath(const QString& path)
{
    if (path.isEmpty() || QFileInfo(path).isAbsolute())
        return path;
    return QDir::current().absoluteFilePath(path);
}

JobThread* MainWindow::Job(int index) const
{
    if (index < 0 || index >= kMaxJobThreads)
        return nullptr;
    return jobThreads[static_cast<size_t>(index)];
}

bool MainWindow::event(QEvent* e)
{
    if (e->type() != DrawEvent::kType)
        return MultiPageWidget::event(e);
    auto* draw = static_cast<DrawEvent*>(e);
    cv::Mat image = std::move(draw->image);
    if (draw->kind == DrawEvent::LiveFrame)
        DrawCamImage(std::move(image));
    else
        VideoOut(std::move(image));
    return true;
}

void MainWindow::DrawCamImage(cv::Mat img)
{
    // Only the two live pages show the camera; other frames are dropped.
    switch (currentIndex()) {
    case 1:
        form->img_2->SetImage(img);
        UpdateSecondScreen();
        break;
    case 2:
        form->img_3->SetImage(img);
        UpdateSecondScreen();
        break;
    default:
        break;
    }
}
