#include "ui/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace idioma {

bool poner_espanol() {
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    // Lives as long as the application: Qt asks it for every text it shows.
    static QTranslator* traductor = [] {
        auto* t = new QTranslator(QCoreApplication::instance());
        if (!t->load("qtbase_es", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return t;
        QCoreApplication::installTranslator(t);
        return t;
    }();
    return !traductor->isEmpty();
}

}  // namespace idioma
