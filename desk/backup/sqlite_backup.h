#pragma once
// The embedded database's backup: SQLite's online backup API on a handle of the job's own.
//
// Backup: one sqlite3_backup_step(-1) from the live file reads one snapshot; in WAL mode the sign-ins
// on other handles go on meanwhile. The copy goes to a temporary file beside the target and is renamed
// over it once synced.
// Check (on the private copy): the header "SQLite format 3\0", PRAGMA integrity_check = "ok", the eleven
// tables and SchemaVersion with their built-in columns, SchemaVersion <= Schema::Version, exactly one
// Domain row.
// Restore: one sqlite3_backup_step(-1) from the checked copy into the live file, one write transaction
// that SQLite rolls back on any failure. Handles of the desk open on the file see the new data at
// their next statement.

#include "backup/database_backup.h"

class SqliteBackup : public DatabaseBackup {
public:
    SqliteBackup(const QString &liveFile, const BackupOptions &options);

    bool BackupDatabase(const QString &databaseId, const QString &toFileName) override;
    bool RestoreDatabase(const QString &databaseId, const QString &fromFileName) override;
    bool check(const QString &file) override;

private:
    bool checkCopy(const QString &copy);
    QString liveFile_;
};
