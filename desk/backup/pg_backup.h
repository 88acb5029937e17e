#pragma once
// The PostgreSQL backup: pg_dump and pg_restore in custom format, on the desk's schema only
// (current_schema() of the desk's session).
//
// Each tool is a QProcess with an argument list, never a shell. The password goes into a private 0600
// password file named by PGPASSFILE, removed when the tool ends; it is never an argument. PGSSLMODE
// carries the connection's SSL mode. A tool that runs longer than the time-out is killed.
//
// Backup: pg_dump dumps one snapshot, into a temporary file beside the target, renamed once synced.
// Check (on the private copy): a custom-format archive ("PGDMP"); `pg_restore --list` shows the desk's
// tables, all in the desk's schema; `pg_restore --data-only --table=…` gives SchemaVersion (<=
// Schema::Version) and exactly one Domain row.
// Restore: pg_restore --clean --if-exists --single-transaction --no-owner --no-privileges with a
// --use-list of the checked entries (the schema itself left out); a wait for another session's lock is
// cancelled after the lock time-out. A failure, another session's lock or a kill leaves the old data.

#include "backup/database_backup.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <functional>

class PgBackup : public DatabaseBackup {
public:
    PgBackup(const DbConnection &live, const BackupOptions &options);

    bool BackupDatabase(const QString &databaseId, const QString &toFileName) override;
    bool RestoreDatabase(const QString &databaseId, const QString &fromFileName) override;
    bool check(const QString &file) override;

    // How long the restore waits for a lock another session holds (seconds).
    void setLockTimeoutSeconds(int s) { lockTimeoutSeconds_ = s; }
    // Called with every tool just before it starts (tests look at its arguments and environment).
    using Observer =
        std::function<void(const QString &program, const QStringList &args, const QProcessEnvironment &env)>;
    void setObserver(Observer o) { observer_ = std::move(o); }

    static QString toolMissingText(const QString &tool);
    static QString lockedText();

private:
    struct Run {
        bool ok = false;
        QByteArray out;
    };
    struct Entry {
        QString line;
        QString desc;
        QString schema;
        QString name;
    };
    // Runs a tool of pgBinDir and waits for it, calling `watch` about five times a second meanwhile.
    Run runTool(const QString &tool, const QStringList &args, bool wantOutput, const QProcessEnvironment &extra = {},
                const std::function<void()> &watch = {});
    QStringList connectionArgs() const;
    bool readSchema();
    bool checkCopy(const QString &copy, QList<Entry> *entries);
    // The rows of one table's COPY block in the archive; false when it cannot be read.
    bool tableRows(const QString &copy, const QString &table, QStringList *rows);

    const DbConnection &live_;
    QString schema_;  // current_schema() of the desk's session
    int lockTimeoutSeconds_ = 30;
    Observer observer_;
};
