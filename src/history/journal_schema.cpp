#include "history/journal_schema.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <array>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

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
    // Names as their bytes exactly; the texts of a run kept once however many runs send them.
    "UPDATE friends SET nick = CAST(nick AS BLOB), remark = CAST(remark AS BLOB), sex = CAST(sex AS BLOB),"
    " province = CAST(province AS BLOB), remark_given = CAST(remark_given AS BLOB);"
    "UPDATE runs SET account_nick = CAST(account_nick AS BLOB);"
    // The zombie remark given before the newest: a kill between the journal and the service leaves either.
    "ALTER TABLE friends ADD COLUMN remark_given_before BLOB;"
    "CREATE TABLE texts(id INTEGER PRIMARY KEY, body BLOB NOT NULL);"
    "ALTER TABLE runs ADD COLUMN texts_id INTEGER REFERENCES texts(id);"
    "INSERT INTO texts(body) SELECT DISTINCT CAST(texts AS BLOB) FROM runs WHERE texts IS NOT NULL;"
    "UPDATE runs SET texts_id = (SELECT id FROM texts WHERE body = CAST(runs.texts AS BLOB)), texts = NULL;",
    // What a verdict rests on, when each text went out (the daily cap counts them), and what a finished run
    // changed against the finished run before it.
    "ALTER TABLE friends ADD COLUMN notice BLOB;"
    "ALTER TABLE friends ADD COLUMN sent_at INTEGER;"
    "ALTER TABLE friends ADD COLUMN change TEXT;"
    "ALTER TABLE friends ADD COLUMN first_found INTEGER;"
    "ALTER TABLE runs ADD COLUMN added INTEGER;"
    "ALTER TABLE runs ADD COLUMN restored INTEGER;"
    "CREATE INDEX friends_by_sent_at ON friends(sent_at) WHERE sent_at IS NOT NULL;",
    // A run's friends as its tables show them: the friend sheet has a city column.
    "ALTER TABLE friends ADD COLUMN city BLOB;",
};

// What opening found: a journal to use, a file that is no journal of this
// Velmo (moved aside), or a good file that cannot be used now: a full disk,
// no permission, another copy busy with it. That one is left as it is.
enum class Prepared { ready, unusable, unavailable };

// SQLite's primary result codes for a file that is not a sound database.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

Prepared failure(const QSqlError& error) {
    const int primary = error.nativeErrorCode().toInt() & 0xff;
    return primary == kSqliteCorrupt || primary == kSqliteNotADatabase ? Prepared::unusable : Prepared::unavailable;
}

Prepared exec(QSqlDatabase& database, const QString& statement) {
    QSqlQuery query(database);
    return query.exec(statement) ? Prepared::ready : failure(query.lastError());
}

Prepared readUserVersion(QSqlDatabase& database, int& version) {
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) return failure(query.lastError());
    version = query.value(0).toInt();
    return version > kJournalSchemaVersion ? Prepared::unusable : Prepared::ready;  // from a newer Velmo
}

Prepared checkIntact(QSqlDatabase& database) {
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()) return failure(query.lastError());
    return query.value(0).toString() == QStringLiteral("ok") ? Prepared::ready : Prepared::unusable;
}

// Each step and its new version number in one transaction: a kill leaves the old version or the new.
Prepared migrate(QSqlDatabase& database, int from) {
    for (int version = from; version < kJournalSchemaVersion; ++version) {
        if (!database.transaction()) return failure(database.lastError());
        Prepared done = Prepared::ready;
        for (const QString& statement : QString::fromUtf8(kMigrations[static_cast<std::size_t>(version)])
                                            .split(u';', Qt::SkipEmptyParts)) {
            if (done == Prepared::ready) done = exec(database, statement);
        }
        if (done == Prepared::ready) done = exec(database, QStringLiteral("PRAGMA user_version = %1").arg(version + 1));
        if (done == Prepared::ready && !database.commit()) done = failure(database.lastError());
        if (done != Prepared::ready) {
            database.rollback();
            return done;
        }
    }
    return Prepared::ready;
}

Prepared prepare(QSqlDatabase& database) {
    if (!database.open()) return Prepared::unavailable;
    int version = 0;
    Prepared step = readUserVersion(database, version);
    if (step == Prepared::ready) step = checkIntact(database);
    // FULL: every friend's transaction is on the disk when it commits, so a power cut loses none either.
    if (step == Prepared::ready) step = exec(database, QStringLiteral("PRAGMA journal_mode = WAL"));
    if (step == Prepared::ready) step = exec(database, QStringLiteral("PRAGMA synchronous = FULL"));
    if (step == Prepared::ready) step = migrate(database, version);
    return step;
}

// The journal holds every friend's name, remark and region and the account's number: only its owner may
// read it. SQLite gives its -wal and -shm files the database file's mode.
void keepOwnerOnly(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    std::error_code error;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::filesystem::path part = file.string() + suffix;
        if (std::filesystem::exists(part, error)) {
            std::filesystem::permissions(part, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         error);
        }
    }
}

}  // namespace

bool reopenJournal(QSqlDatabase& database) {
    if (database.isOpen()) return true;
    if (prepare(database) == Prepared::ready) return true;
    database.close();
    return false;
}

OpenedJournal openJournal(const std::filesystem::path& file, const QString& connectionName) {
    keepOwnerOnly(file);
    OpenedJournal opened{.database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName)};
    opened.database.setDatabaseName(QString::fromStdString(file.string()));
    const Prepared prepared = prepare(opened.database);
    if (prepared == Prepared::ready) return opened;
    opened.database.close();
    if (prepared == Prepared::unavailable) return opened;
    std::error_code error;
    const std::filesystem::path aside =
        file.string() + ".bad-" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    std::filesystem::rename(file, aside, error);
    if (error) return opened;
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(file.string() + suffix, error);
    opened.movedAsideTo = QString::fromStdString(aside.filename().string());
    keepOwnerOnly(file);
    if (prepare(opened.database) != Prepared::ready) opened.database.close();
    return opened;
}

}  // namespace velmo
