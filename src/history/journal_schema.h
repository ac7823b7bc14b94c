// The journal's database file: opened with write-ahead logging, its schema
// brought up to this version of Velmo, and a file Velmo cannot use (cut short,
// not a database, or written by a newer Velmo) moved aside for a new one.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include <filesystem>

namespace velmo {

inline constexpr int kJournalSchemaVersion = 4;

struct OpenedJournal {
    QSqlDatabase database;   // not open when the run directory cannot hold one
    QString movedAsideTo;    // the name the unusable file now has; empty when none was
};

// Opens the connection `connectionName` on the calling thread, which must be the only one to use it.
OpenedJournal openJournal(const std::filesystem::path& file, const QString& connectionName);
// Tries again to open a journal that could not be opened (another program held it, say); a file
// that is no journal is left as it is. Whether it is open now.
bool reopenJournal(QSqlDatabase& database);

}  // namespace velmo
