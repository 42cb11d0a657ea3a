/*
 * Loads Qt's Russian catalogue from Qt's translations folder and sets a Russian default locale.
 * LoadQtTranslations needs a running QCoreApplication, because the translator's parent and the
 * install call both rely on it.
 */
#include "Data/State/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

bool LoadQtTranslations()
{
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return false;
    translator.release(); // the application owns it now, as its parent
    return true;
}

void UseRussianLocale()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}
