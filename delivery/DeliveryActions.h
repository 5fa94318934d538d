#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The page-5 deliveries of the finished video "Mirvelanto.avi" in the
// working directory. Each one that succeeds adds one line to the statistics
// journal through the journal function, with one of these codes.
constexpr int kDeliverySaveFlash = 0; // the journal's SAVE_FLASH
constexpr int kDeliveryBurnCd = 1;    // the journal's BURN_CD
using DeliveryJournal = std::function<void(int action)>;

// catalogueMedia: the catalogue's video, sound and thumbnail files, named as
// the window opens them; no delivery may write over one of them.
//
// Copies the finished video to savePath (a full file name), or, when that
// is empty, to the file the visitor picks in the save dialog (a cancelled
// dialog ends it silently). The journal gets kDeliverySaveFlash, then the
// success box is shown. The failure box is shown, and nothing
// journalled, when the copy fails, when the destination is one of the
// kiosk's own places (ProtectedPlaces.h), a symbolic link, or something
// other than a regular file; an existing destination is only ever replaced
// by a whole copy. Run as root, the dialog's answer is taken only on a flash
// drive (FlashDriveMounts.h); savePath, the operator's, is not judged so.
void SaveVideoToFlash(const QString& savePath, const QStringList& catalogueMedia, const DeliveryJournal& journal);

// For tests: runs in SaveVideoToFlash once the destination is judged, just
// before the copy, so that a test can change the drive at that very moment.
// Returns the hook it replaces; an empty one runs nothing.
using DestinationJudgedHook = std::function<void()>;
DestinationJudgedHook InstallDestinationJudgedHook(DestinationJudgedHook hook);

// Makes the disc image and starts the burner on the drive named by
// recorder (BurnDlg.h); the journal gets kDeliveryBurnCd when the burner
// was started. While the burner started last still runs it does nothing.
void BurnVideoToDisc(const QString& recorder, const QStringList& catalogueMedia, const DeliveryJournal& journal);
