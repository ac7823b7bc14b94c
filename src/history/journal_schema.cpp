#include "history/journal_schema.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <array>
#include <system_error>

namespace velmo {
namespace {

// Step i brings a database of version i to version i + 1; a new Velmo adds a step, never edits one.
constexpr std::array<const char*, kJournalSchemaVersion> kMigrations = {
    "CREATE TABLE runs(id INTEGER PRIMARY KEY, account_nick TEXT NOT NULL, account_uin TEXT NOT NULL,"
    " started INTEGER NOT NULL, ended INTEGER, interval_ms INTEGER, texts TEXT, mode TEXT, how TEXT,"
    " checked INTEGER, deleted INTEGER, blocked INTEGER, zombies INTEGER, remarked INTEGER);"
    "CREATE TABLE friends(id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL REFERENCES runs(id),"
    " position INTEGER NOT NULL, nick TEXT NOT NULL, remark TEXT NOT NULL, sex TEXT NOT NULL,"
    " province TEXT NOT NULL, outcome TEXT NOT NULL, zombie_type TEXT, remark_given TEXT,"
    " remark_verified INTEGER, decided INTEGER);"
    "CREATE INDEX friends_by_nick ON friends(run_id, nick);"
    "CREATE INDEX friends_by_outcome ON friends(run_id, outcome);"
    "CREATE INDEX runs_by_account ON runs(account_uin, account_nick);",
};

bool exec(QSqlDatabase& database, const QString& statement) {
    QSqlQuery query(database);
    return query.exec(statement);
}

int userVersion(QSqlDatabase& database) {
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) return -1;
    return query.value(0).toInt();
}

bool intact(QSqlDatabase& database) {
    QSqlQuery query(database);
    return query.exec(QStringLiteral("PRAGMA quick_check")) && query.next() &&
           query.value(0).toString() == QStringLiteral("ok");
}

// Each step and its new version number in one transaction: a kill leaves the old version or the new.
bool migrate(QSqlDatabase& database, int from) {
    for (int version = from; version < kJournalSchemaVersion; ++version) {
        if (!database.transaction()) return false;
        bool done = true;
        for (const QString& statement : QString::fromUtf8(kMigrations[static_cast<std::size_t>(version)])
                                            .split(u';', Qt::SkipEmptyParts)) {
            done = done && exec(database, statement);
        }
        done = done && exec(database, QStringLiteral("PRAGMA user_version = %1").arg(version + 1));
        if (!done || !database.commit()) {
            database.rollback();
            return false;
        }
    }
    return true;
}

// True when the database is ready for this Velmo; false when the file is not one it can use.
bool prepare(QSqlDatabase& database) {
    if (!database.open()) return false;
    const int version = userVersion(database);
    if (version < 0 || version > kJournalSchemaVersion || !intact(database)) return false;
    // FULL: every friend's transaction is on the disk when it commits, so a power cut loses none either.
    return exec(database, QStringLiteral("PRAGMA journal_mode = WAL")) &&
           exec(database, QStringLiteral("PRAGMA synchronous = FULL")) && migrate(database, version);
}

}  // namespace

OpenedJournal openJournal(const std::filesystem::path& file, const QString& connectionName) {
    OpenedJournal opened{.database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName)};
    opened.database.setDatabaseName(QString::fromStdString(file.string()));
    if (prepare(opened.database)) return opened;
    opened.database.close();
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return opened;  // the folder cannot hold a file: nothing to move
    const std::filesystem::path aside =
        file.string() + ".bad-" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    std::filesystem::rename(file, aside, error);
    if (error) return opened;
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(file.string() + suffix, error);
    opened.movedAsideTo = QString::fromStdString(aside.filename().string());
    if (!prepare(opened.database)) opened.database.close();
    return opened;
}

}  // namespace velmo
