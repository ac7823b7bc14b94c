/*
 * Loads and installs Qt's translation catalogue for a Chinese locale.
 */
#include "app/ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace velmo {

using namespace Qt::StringLiterals;

QTranslator* installQtTranslations(const QLocale& userLocale) {
    // A non-Chinese locale, such as English, falls back to Chinese of China.
    const QLocale locale = userLocale.language() == QLocale::Chinese ? userLocale : QLocale(QLocale::Chinese, QLocale::China);
    auto* translator = new QTranslator(QCoreApplication::instance());
    // "qt" names qtbase and the other modules' catalogues together.
    if (!translator->load(locale, u"qt"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Freed at once when loading or installing fails, rather than left under the application.
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace velmo
