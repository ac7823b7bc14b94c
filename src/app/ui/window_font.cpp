/*
 * Derives the shared window font from the application's font.
 */
#include "app/ui/window_font.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace velmo {

QFont windowFont() {
    QFont font = QApplication::font();
    // The desktop's own family stays last, as fallback.
    font.setFamilies({u"Noto Sans CJK SC"_s, u"Source Han Sans SC"_s, u"WenQuanYi Micro Hei"_s, font.family()});
    font.setPixelSize(12);
    return font;
}

}  // namespace velmo
