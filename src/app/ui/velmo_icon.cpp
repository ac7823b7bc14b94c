#include "app/ui/velmo_icon.h"

#include <QDir>

namespace velmo {

QIcon velmoIcon() {
    QIcon icon;
    const QDir pictures(QStringLiteral(":/icons"));
    for (const QString& name : pictures.entryList({QStringLiteral("velmo-*.png")})) {
        icon.addFile(pictures.filePath(name));
    }
    return icon;
}

}  // namespace velmo
