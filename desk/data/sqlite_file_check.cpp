#include "data/sqlite_file_check.h"

#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <sqlite3.h>

#include <memory>

namespace {

constexpr int kMaxFindings = 3;

SqliteFileCheck damaged(const QString &error, bool bySqlite = true)
{
    return {SqliteFileCheck::Result::Damaged, error, bySqlite};
}

// A non-empty journal beside the file means the last writer did not finish cleanly: only the normal
// read-write open may roll it back or replay it, so the check must see it (no immutable) and may find
// it cannot go on read-only.
bool hasJournal(const QString &path)
{
    for (const char *suffix : {"-wal", "-journal"}) {
        const QFileInfo j(path + QLatin1String(suffix));
        if (j.exists() && j.size() > 0) return true;
    }
    return false;
}

struct DbClose {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};

}  // namespace

SqliteFileCheck SqliteFileCheck::run(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) return {Result::Missing, {}, false};
    // Never hand a folder, a pipe or a device to SQLite: a pipe would block the start.
    if (info.isDir()) return damaged(QStringLiteral("这是一个文件夹，不是数据库文件"), false);
    if (!info.isFile()) return damaged(QStringLiteral("这不是普通文件"), false);
    // SQLite takes an empty file for a new database; the normal open writes the schema into it.
    if (info.size() == 0) return {Result::Usable, {}, false};

    QString uri = QString::fromLatin1(QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded());
    uri += QStringLiteral("?mode=ro");
    const bool journal = hasJournal(info.absoluteFilePath());
    if (!journal) uri += QStringLiteral("&immutable=1");

    sqlite3 *raw = nullptr;
    const int openRc = sqlite3_open_v2(uri.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    std::unique_ptr<sqlite3, DbClose> db(raw);
    if (openRc != SQLITE_OK) {
        return damaged(raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString::fromUtf8(sqlite3_errstr(openRc)));
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), 2000);

    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &stmt, nullptr);
    QStringList findings;
    bool ok = false;
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            const QString row = QString::fromUtf8(text ? text : "");
            if (findings.isEmpty() && row == QLatin1String("ok")) ok = true;
            // A row may hold several findings, one a line, under a "*** in database main ***" heading.
            for (const QString &line : row.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (findings.size() < kMaxFindings && !line.startsWith(QLatin1String("***"))) findings << line;
            }
        }
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        const int code = sqlite3_extended_errcode(db.get());
        // A file that needs its journal rolled back or its WAL recovered, or that another program holds
        // locked, is no damage the check can judge: the normal open deals with it and says so.
        if (journal &&
            (code == SQLITE_READONLY_ROLLBACK || code == SQLITE_READONLY_RECOVERY || code == SQLITE_READONLY_CANTINIT))
            return {Result::Usable, {}, false};
        if ((code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED) return {Result::Usable, {}, false};
        return damaged(QString::fromUtf8(sqlite3_errmsg(db.get())));
    }
    if (ok && findings.size() == 1) return {Result::Usable, {}, false};
    return damaged(findings.join(QLatin1Char('\n')));
}
