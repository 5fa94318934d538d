/*
 * Loads Qt's Russian base translation and installs it on the running application, which then owns
 * it.
 */
#include "ui/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

QTranslator* InstallRussianQtTranslation(const QString& folder)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    // If loading or installing fails, the unique pointer deletes the translator; only an installed
    // translator is given to the application.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_ru"), folder) || !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    translator->setParent(app);
    return translator.release();
}

QTranslator* InstallRussianQtTranslation()
{
    return InstallRussianQtTranslation(QLibraryInfo::location(QLibraryInfo::TranslationsPath));
}
