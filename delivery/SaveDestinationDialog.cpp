/*
 * Keeps the process-wide save-destination dialog behind an atomic pointer. It starts as a file
 * dialog, built by CreateSaveDestinationDialog and shown modally on each request. Tests can swap
 * in another with InstallSaveDestinationDialog, which hands back the one it replaced.
 */
#include "delivery/SaveDestinationDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>

#include <atomic>

namespace {

class FileSaveDialog : public SaveDestinationDialog {
public:
    QString AskDestination() override
    {
        const std::unique_ptr<QFileDialog> dialog = CreateSaveDestinationDialog();
        // A rejected or closed dialog gives a null text, the same answer as an accepted one with
        // no file selected.
        if (dialog->exec() != QDialog::Accepted)
            return QString();
        const QStringList chosen = dialog->selectedFiles();
        return chosen.isEmpty() ? QString() : chosen.first();
    }
};

FileSaveDialog fileDialog;
std::atomic<SaveDestinationDialog*> installed{&fileDialog};

} // namespace

SaveDestinationDialog& CurrentSaveDestinationDialog()
{
    return *installed.load();
}

SaveDestinationDialog* InstallSaveDestinationDialog(SaveDestinationDialog* dialog)
{
    // A null argument puts the file dialog back, so CurrentSaveDestinationDialog never
    // dereferences a null pointer.
    return installed.exchange(dialog ? dialog : &fileDialog);
}

std::unique_ptr<QFileDialog> CreateSaveDestinationDialog()
{
    auto dialog = std::make_unique<QFileDialog>(nullptr,
                                                QCoreApplication::translate("MainWindow", "Сохранение ролика"),
                                                QDir::currentPath(),
                                                QCoreApplication::translate("MainWindow", "Видео файлы (*.avi)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOptions(QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog);
    return dialog;
}
