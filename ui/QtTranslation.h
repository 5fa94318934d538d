#pragma once

#include <QString>

class QTranslator;

// Qt's own texts (the save dialog's labels and buttons, its overwrite
// question, the message boxes' standard buttons) in Russian like the rest of
// the kiosk, whatever the machine's locale: Qt's Russian translation
// "qtbase_ru" from folder, installed on the application, which owns it.
// Returns it; null, with nothing installed and nothing shown, when it cannot
// be loaded (Qt's texts then stay English).
QTranslator* InstallRussianQtTranslation(const QString& folder);
// The same from Qt's translations folder (Debian: qttranslations5-l10n).
QTranslator* InstallRussianQtTranslation();
