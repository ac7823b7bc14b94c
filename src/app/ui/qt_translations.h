// Qt's own dialogs and buttons (file dialogs, message boxes) in Chinese, like the rest of the window.
#pragma once

class QLocale;
class QTranslator;

namespace velmo {

// Installs Qt's translations for the user's locale when it is a Chinese one,
// otherwise for Simplified Chinese, the window's own language. The translator
// belongs to the application; nullptr when the translations are not installed.
QTranslator* installQtTranslations(const QLocale& userLocale);

}  // namespace velmo
