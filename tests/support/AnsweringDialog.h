#pragma once

#include "delivery/SaveDestinationDialog.h"

#include <QString>

#include <utility>

// The visitor's answer to the save dialog, installed for as long as it lives;
// counts how often the dialog was asked.
class AnsweringDialog : public SaveDestinationDialog {
public:
    explicit AnsweringDialog(QString answer) : answer(std::move(answer)), previous(InstallSaveDestinationDialog(this)) {}
    ~AnsweringDialog() override { InstallSaveDestinationDialog(previous); }
    QString AskDestination() override
    {
        ++asked;
        return answer;
    }
    QString answer;
    int asked = 0;

private:
    SaveDestinationDialog* previous;
};
