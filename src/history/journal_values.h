// How the journal writes the core's values into its tables.
#pragma once

#include <QString>
#include <QVariant>

#include "core/run_journal_port.h"

namespace velmo {

QString outcomeName(FriendOutcome outcome);
FriendOutcome outcomeNamed(const QString& name);
// "删除" or "拉黑"; a null string when not known.
QString zombieTypeName(ZombieKind type);
ZombieKind zombieTypeNamed(const QString& name);
QString runEndName(RunEnd how);
// The journal keeps its texts in UTF-8; the program's texts are GB18030. A name as the journal keeps it: its UTF-8 bytes exactly, as a blob. A conversion to text would drop
// a leading U+FEFF, and the friend would never be matched again.
QVariant journalText(const Text& text);
Text programText(const QVariant& value);

}  // namespace velmo
