#pragma once
// A read-only look at an embedded database file before the desk opens it for writing.
//
// The normal open would silently create journal files, switch the file to WAL mode and write the
// schema into whatever it finds; a damaged file would then either fail later with an unclear error or
// be written over. The check opens the file read-only (immutable when no journal lies beside it, so
// SQLite creates no file and takes no lock), reads its header and runs "PRAGMA quick_check". It never
// writes, moves or repairs anything.

#include <QString>

struct SqliteFileCheck {
    enum class Result {
        Missing,  // no file there: the first open creates it
        Usable,   // a database that passed the check, an empty file, or one only the normal open can recover
        Damaged,  // not a regular file, not a database, or quick_check reports errors
    };
    Result result = Result::Missing;
    // For Damaged: SQLite's own error text or quick_check's first findings; for a path that is not a
    // regular file, what it is instead (in the operator's words, Chinese).
    QString error;
    // True when `error` comes from SQLite.
    bool bySqlite = false;

    // Checks the file at path.
    static SqliteFileCheck run(const QString &path);
};
