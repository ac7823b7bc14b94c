#include "app/ui/velmo_icon.h"

#include <QDir>

namespace velmo {

QIcon velmoIcon() {
    QIcon icon;
    const QDir pictures(QStringLiteral(":/icons"));
    // The folder holds only the pictures; a name filter would compile a regular expression for them.
    for (const QString& name : pictures.entryList(QDir::Files)) {
        icon.addFile(pictures.filePath(name));
    }
    return icon;
}

}  // namespace velmo
