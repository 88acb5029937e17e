#include "backup/sqlite_backup.h"

#include "data/schema.h"

#include <QFile>
#include <QSet>

#include <sqlite3.h>

namespace {

// How long the job waits for another handle's lock before giving up.
constexpr int BusyTimeoutMs = 30000;

// An open sqlite3 handle, closed when it goes.
class Handle {
public:
    Handle(const QString &path, int flags)
    {
        rc_ = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr);
        if (rc_ == SQLITE_OK) sqlite3_busy_timeout(db_, BusyTimeoutMs);
    }
    ~Handle() { sqlite3_close_v2(db_); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool ok() const { return rc_ == SQLITE_OK; }
    sqlite3 *get() const { return db_; }
    QString error() const
    {
        return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc_));
    }

private:
    sqlite3 *db_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

class Statement {
public:
    Statement(sqlite3 *db, const QString &sql)
    {
        const QByteArray s = sql.toUtf8();
        ok_ = sqlite3_prepare_v2(db, s.constData(), int(s.size()), &st_, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool ok() const { return ok_; }
    bool bind(int index, const QString &value)
    {
        const QByteArray v = value.toUtf8();
        return ok_ && sqlite3_bind_text(st_, index, v.constData(), int(v.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return ok_ ? sqlite3_step(st_) : SQLITE_ERROR; }
    QString text(int col) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st_, col)));
    }
    qint64 integer(int col) const { return sqlite3_column_int64(st_, col); }
    int type(int col) const { return sqlite3_column_type(st_, col); }

private:
    sqlite3_stmt *st_ = nullptr;
    bool ok_ = false;
};

// Copies every page of src's "main" into dst's "main" in one step (one read snapshot of src, one write
// transaction on dst). Empty on success, else SQLite's reason.
QString copyDatabase(sqlite3 *src, sqlite3 *dst)
{
    sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b) return QString::fromUtf8(sqlite3_errmsg(dst));
    int rc = SQLITE_OK;
    // A lock held by another handle at this moment gives BUSY or LOCKED; the busy handler already waited,
    // so a few further tries are all that is left to do.
    for (int tries = 0; tries < 3; ++tries) {
        rc = sqlite3_backup_step(b, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        sqlite3_sleep(100);
    }
    const int finish = sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) return QString::fromUtf8(sqlite3_errstr(rc));
    if (finish != SQLITE_OK) return QString::fromUtf8(sqlite3_errmsg(dst));
    return {};
}

qint64 pageSize(sqlite3 *db)
{
    Statement st(db, QStringLiteral("PRAGMA page_size"));
    return st.step() == SQLITE_ROW ? st.integer(0) : 0;
}

}  // namespace

SqliteBackup::SqliteBackup(const QString &liveFile, const BackupOptions &options) : liveFile_(liveFile)
{
    options_ = options;
    liveFiles_ << liveFile;
}

bool SqliteBackup::BackupDatabase(const QString &, const QString &toFileName)
{
    clearError();
    const QString target = resolvePath(toFileName, true);
    if (target.isEmpty()) return false;
    const QString temp = tempTargetFor(target);
    {
        Handle src(liveFile_, SQLITE_OPEN_READONLY);
        if (!src.ok()) return fail(src.error());
        Handle dst(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!dst.ok()) {
            QFile::remove(temp);
            return fail(folderNotWritableText());
        }
        const QString err = copyDatabase(src.get(), dst.get());
        if (!err.isEmpty()) {
            QFile::remove(temp);
            return fail(err);
        }
        // The copy is a file of its own: no WAL beside it, so a single file holds all of it.
        Statement mode(dst.get(), QStringLiteral("PRAGMA journal_mode=DELETE"));
        mode.step();
    }
    QFile::remove(temp + QStringLiteral("-wal"));
    QFile::remove(temp + QStringLiteral("-shm"));
    return commitFile(temp, target);
}

bool SqliteBackup::check(const QString &file)
{
    clearError();
    const QString path = resolvePath(file, false);
    if (path.isEmpty()) return false;
    const auto copy = privateCopy(path);
    return copy && checkCopy(copy->file);
}

bool SqliteBackup::checkCopy(const QString &copy)
{
    {
        QFile f(copy);
        if (!f.open(QIODevice::ReadOnly)) return fail(notABackupText());
        const QByteArray head = f.read(16);
        if (head.startsWith("PGDMP")) return fail(otherBackendText());
        if (head != QByteArray("SQLite format 3\0", 16)) return fail(notABackupText());
    }
    Handle db(copy, SQLITE_OPEN_READWRITE);
    if (!db.ok()) return fail(damagedText());
    {
        Statement integrity(db.get(), QStringLiteral("PRAGMA integrity_check"));
        if (integrity.step() != SQLITE_ROW || integrity.text(0) != QLatin1String("ok")) return fail(damagedText());
    }
    QStringList tables = Schema::tableNames();
    tables << QStringLiteral("SchemaVersion");
    for (const QString &table : tables) {
        // pragma_table_info takes the table name as a bound value.
        Statement info(db.get(), QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
        if (!info.bind(1, table)) return fail(damagedText());
        QSet<QString> have;
        while (info.step() == SQLITE_ROW) have.insert(info.text(0).toLower());
        const QStringList want =
            table == QLatin1String("SchemaVersion") ? QStringList{QStringLiteral("Version")} : Schema::columns(table);
        for (const QString &c : want)
            if (!have.contains(c.toLower())) return fail(notABackupText());
    }
    {
        Statement version(db.get(), QStringLiteral("SELECT MAX(Version) FROM SchemaVersion"));
        if (version.step() != SQLITE_ROW || version.type(0) == SQLITE_NULL) return fail(notABackupText());
        if (version.integer(0) > Schema::Version) return fail(newerText());
    }
    {
        Statement domains(db.get(), QStringLiteral("SELECT COUNT(*) FROM Domain"));
        if (domains.step() != SQLITE_ROW) return fail(damagedText());
        if (domains.integer(0) != 1) return fail(QStringLiteral("备份文件中的使用单位信息不完整。"));
    }
    return true;
}

bool SqliteBackup::RestoreDatabase(const QString &, const QString &fromFileName)
{
    clearError();
    const QString path = resolvePath(fromFileName, false);
    if (path.isEmpty()) return false;
    const auto copy = privateCopy(path);
    if (!copy || !checkCopy(copy->file)) return false;
    Handle dst(liveFile_, SQLITE_OPEN_READWRITE);
    if (!dst.ok()) return fail(dst.error());
    // A database in WAL mode takes a copy only of its own page size; a backup made with another one (an
    // older desk, another tool) is first rebuilt with the live size. Only the private copy changes.
    const qint64 livePageSize = pageSize(dst.get());
    {
        Handle conv(copy->file, SQLITE_OPEN_READWRITE);
        if (!conv.ok()) return fail(damagedText());
        if (pageSize(conv.get()) != livePageSize) {
            for (const QString &sql :
                 {QStringLiteral("PRAGMA journal_mode=DELETE"), QStringLiteral("PRAGMA page_size=%1").arg(livePageSize),
                  QStringLiteral("VACUUM")}) {
                Statement st(conv.get(), sql);
                const int rc = st.step();
                if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(QString::fromUtf8(sqlite3_errmsg(conv.get())));
            }
        }
    }
    Handle src(copy->file, SQLITE_OPEN_READONLY);
    if (!src.ok()) return fail(damagedText());
    const QString err = copyDatabase(src.get(), dst.get());
    if (!err.isEmpty()) return fail(err);
    return true;
}
