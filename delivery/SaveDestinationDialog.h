#pragma once

#include <QString>

#include <memory>

class QFileDialog;

// Asks the visitor where the copy of the finished video goes, when the
// settings name no destination. Behind a seam so tests never block on it.
class SaveDestinationDialog {
public:
    virtual ~SaveDestinationDialog() = default;
    // The chosen file; a null text when the visitor cancelled.
    virtual QString AskDestination() = 0;
};

SaveDestinationDialog& CurrentSaveDestinationDialog();
// Installs a dialog (null restores the real one); returns the previous one.
SaveDestinationDialog* InstallSaveDestinationDialog(SaveDestinationDialog* dialog);

// The real dialog, set up but not shown: no parent, title "Сохранение
// ролика", starting in the working directory, filter "Видео файлы (*.avi)".
// The kiosk is unattended, so the dialog is the visitor's input: its file
// view is read-only (no renaming, deleting or making of files or folders),
// and it is the toolkit's own dialog, since a platform dialog would not
// keep that option.
std::unique_ptr<QFileDialog> CreateSaveDestinationDialog();
