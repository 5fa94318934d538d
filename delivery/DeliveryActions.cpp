#include "delivery/DeliveryActions.h"

#include "core/UserMessages.h"
#include "delivery/BurnDlg.h"
#include "delivery/CompleteCopy.h"
#include "delivery/DestinationFolder.h"
#include "delivery/FlashDriveMounts.h"
#include "delivery/ProtectedPlaces.h"
#include "delivery/SaveDestinationDialog.h"

#include <unistd.h>

#include <utility>

namespace {

const QString kFinishedVideo = QStringLiteral("Mirvelanto.avi");

DestinationJudgedHook& JudgedHook()
{
    static DestinationJudgedHook hook;
    return hook;
}

} // namespace

void SaveVideoToFlash(const QString& savePath, const QStringList& catalogueMedia, const DeliveryJournal& journal)
{
    QString destination = savePath;
    const bool visitorsChoice = destination.isEmpty();
    if (visitorsChoice)
        destination = CurrentSaveDestinationDialog().AskDestination();
    if (destination.isEmpty())
        return;

    // As root the system's permissions stop no visitor: the dialog's answer
    // must then name a flash drive, or it could replace any system file.
    // The folder judged is the one copied into, opened once.
    const DestinationFolder folder(destination);
    const bool offDrive = visitorsChoice && geteuid() == 0 && !OnFlashDriveMount(folder);
    bool copied = false;
    if (!offDrive && folder.IsOpen() && !ProtectedPlaces::OfKiosk(catalogueMedia).Covers(folder)) {
        if (JudgedHook())
            JudgedHook()();
        copied = CopyCompleteFile(kFinishedVideo, folder);
    }
    if (!copied) {
        ShowError(QStringLiteral("При копировании произошла ошибка\r\nПроверьте правильность пути для сохранения!"));
        return;
    }
    // The copy is on the drive: journalled before the box, which the kiosk
    // may never see closed (its display lost while the box is open).
    if (journal)
        journal(kDeliverySaveFlash);
    ShowMessage(QStringLiteral("Копирование успешно завершено"));
}

DestinationJudgedHook InstallDestinationJudgedHook(DestinationJudgedHook hook)
{
    std::swap(hook, JudgedHook());
    return hook;
}

void BurnVideoToDisc(const QString& recorder, const QStringList& catalogueMedia, const DeliveryJournal& journal)
{
    BurnDlg dialog(nullptr);
    dialog.SetCatalogueMedia(catalogueMedia);
    if (dialog.Burn(kFinishedVideo, recorder) && journal)
        journal(kDeliveryBurnCd);
}
