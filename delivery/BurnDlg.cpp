#include "delivery/BurnDlg.h"

#include "core/FullLog.h"
#include "core/UserMessages.h"
#include "delivery/BurnerStarter.h"
#include "delivery/IsoImageBuilder.h"
#include "delivery/ProtectedPlaces.h"
#include "platform/TerminationSignals.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

constexpr const char* kTag = "BurnDlg";
constexpr const char* kImageName = "Mirvelanto.iso";

void Trace(const QString& text, int result)
{
    FullLog* log = FullLog::GetInstance();
    log->AddLine(kTag, 0, 0, text.toStdString(), result);
    FullLog::Release(false);
}

} // namespace

BurnDlg::BurnDlg(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout();
    setLayout(layout);
    label = new QLabel();
    layout->addWidget(label);
    progress = new QProgressBar();
    layout->addWidget(progress);
    setGeometry(100, 100, 300, 75);
}

BurnDlg::~BurnDlg()
{
    delete progress;
    delete label;
}

bool BurnDlg::Burn(QString fileName, QString drive)
{
    // The burner of an earlier tap (a double tap's first, say) may still be
    // writing the image: another image or a second burner on the drive now
    // would spoil that disc. The tap does nothing, and shows nothing.
    if (CurrentBurnerStarter().Running()) {
        Trace(QStringLiteral("isoburn started earlier still runs: no disc started"), -1);
        return false;
    }
    show();
    const bool started = MakeDisc(fileName, drive);
    close();
    return started;
}

bool BurnDlg::MakeDisc(QString fileName, QString drive)
{
    // Checked before the image is made: a setting the burner must not be
    // given would only keep the window busy for an image nobody writes.
    if (!IsAcceptableDriveText(drive)) {
        Trace("Recorder setting refused: \"" + drive + "\"", -1);
        ShowError(tr("Дисковод для записи дисков указан в настройках неверно.\r\nЗапись диска невозможна."));
        return false;
    }
    // A file standing in for the disc is overwritten by the burner: it must
    // not be the journal, the video, the image itself or any other place of
    // the kiosk's.
    if (ProtectedPlaces::OfKiosk(catalogueMedia).Covers(DiscFileOf(drive))) {
        Trace("Recorder names a file of the kiosk: \"" + drive + "\"", -1);
        ShowError(tr("Дисковод для записи дисков в настройках указывает на файл программы.\r\nЗапись диска невозможна."));
        return false;
    }

    IsoImageBuilder builder;
    label->setText(tr("Подготовка образа для записи"));
    progress->setValue(0);
    if (!builder.AddFile(QFile::encodeName(fileName).constData())) {
        Trace("Cannot put on the disc image: " + fileName, -1);
        ShowError(tr("Не удалось подготовить образ диска: ролик не найден или не читается."));
        return false;
    }
    const bool saved = builder.SaveToFile(kImageName);
    // Once the kiosk is ending nothing may outlive it: no burner writes on
    // after the kiosk has gone, and no box holds the ending up.
    if (platform::TerminationRequested()) {
        Trace("The kiosk is ending: no disc started", -1);
        return false;
    }
    if (!saved) {
        Trace(QString("Cannot write the disc image ") + kImageName, -1);
        ShowError(tr("Не удалось записать образ диска.\r\nПроверьте свободное место на диске компьютера."));
        return false;
    }

    label->setText(tr("Запись диска"));
    progress->setValue(50);
    const QStringList arguments = {QStringLiteral("/Q"), drive, QDir::currentPath() + "/" + kImageName};
    QString error;
    const bool started = CurrentBurnerStarter().Start(arguments, error);
    Trace("isoburn " + arguments.join(' ') + (started ? QString() : " -- not started: " + error), started ? 0 : -1);
    if (!started)
        ShowError(tr("Не удалось запустить программу записи дисков.\r\nЗапись диска невозможна."));
    return started;
}

void BurnDlg::SetCatalogueMedia(const QStringList& media)
{
    catalogueMedia = media;
}
