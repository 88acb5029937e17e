#pragma once
// Backing the desk's database up to a file on this computer and restoring it from one.
//
// DatabaseBackup is the one interface the backup dialog talks to; create() picks SqliteBackup or
// PgBackup by the backend of the open connection. The calls block, so the dialog runs them in a
// BackgroundJob: an object is made on the GUI thread (it only takes down what the connection has open)
// and its calls run on the job's thread, one at a time, each with its own database session or tool.
//
// Both backends follow the same rules:
// - The typed path is trimmed; a relative one is taken against the program folder. A folder, a missing
//   folder, the live database file (or its -wal/-shm) and a path with control characters are refused.
// - A backup is written to a temporary file in the target folder, synced and renamed over the target,
//   so an old backup is only ever replaced by a complete one.
// - A restore first copies the chosen file to a private temporary file; check and restore both read
//   that copy, so a file changed meanwhile cannot slip past the check. The restore is all or nothing.
// - lastError() is one line in the operator's words (never a password), for the line beneath the
//   failure text.

#include <QString>
#include <QStringList>

#include <memory>

class DbConnection;

struct BackupOptions {
    QString programDir;  // relative paths are taken against it
    // PostgreSQL only: where pg_dump and pg_restore are, and how long one of them may run.
    QString pgBinDir = QStringLiteral("/usr/lib/postgresql/15/bin");
    int timeoutSeconds = 600;
};

class DatabaseBackup {
public:
    virtual ~DatabaseBackup();

    // databaseId is the database id of the connection settings; which database is meant is fixed by the
    // connection the object was made for, so the id only names it.
    // Backs the database up to the file.
    virtual bool BackupDatabase(const QString &databaseId, const QString &toFileName) = 0;
    // Checks the file, then replaces the database's data by the file's; on any failure the data stay as
    // they were.
    virtual bool RestoreDatabase(const QString &databaseId, const QString &fromFileName) = 0;
    // True when the file is a complete backup of this backend that this desk can restore.
    virtual bool check(const QString &file) = 0;
    QString lastError() const { return error_; }

    // The backup of the database `live` has open. It keeps a reference to `live` for opening its own
    // sessions, so `live` must outlive it and stay open while a call runs.
    static std::unique_ptr<DatabaseBackup> create(const DbConnection &live, const BackupOptions &options);

    // The reasons of lastError().
    static QString notABackupText();
    static QString damagedText();
    static QString newerText();
    static QString otherBackendText();
    static QString folderNotWritableText();
    static QString timeoutText();

protected:
    // The absolute path for a typed one (trimmed; relative to the program folder); empty with the reason
    // set when the path is refused. `writing`: the path is a backup's target (its folder must exist and
    // it must not be a live database file).
    QString resolvePath(const QString &typed, bool writing);
    // Copies `file` to a private temporary file (0600) in a private folder; empty with the reason set on
    // failure. The folder goes away with the returned holder.
    struct PrivateCopy;
    std::unique_ptr<PrivateCopy> privateCopy(const QString &file);
    // Replaces the target by the finished temporary file: sync, then rename; the temporary file is
    // removed on failure.
    bool commitFile(const QString &tempFile, const QString &target);
    // A fresh temporary name beside the target (hidden, unique).
    static QString tempTargetFor(const QString &target);
    bool fail(const QString &reason)
    {
        error_ = reason;
        return false;
    }
    void clearError() { error_.clear(); }

    BackupOptions options_;
    QStringList liveFiles_;  // files a backup must never be written over

private:
    QString error_;
};

struct DatabaseBackup::PrivateCopy {
    ~PrivateCopy();
    QString dir;
    QString file;
};
