#pragma once
// One database connection: the embedded SQLite file or a PostgreSQL server.
//
// SQLite runs in WAL mode (synchronous=NORMAL); PostgreSQL is checked by a "SELECT 1" heartbeat every
// 150 s and by PQstatus after any failed statement. When the connection is found lost, it is closed,
// disconnected() is emitted once, and every later accessor call fails at once.

#include "data/dialect.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class QSqlQuery;

struct PgParams {
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString dbName;
    QString user;
    QString password;  // empty: libpq's password file applies
    QString sslMode = QStringLiteral("prefer");
    QString schema;  // when set: search_path of the session (tests use a fresh schema)
    // Parses a libpq conninfo string "host=… port=… dbname=… user=… password=…" (values may be quoted
    // with single quotes). False on a malformed string.
    static bool fromConnInfo(const QString &conninfo, PgParams &out);
    // Takes host and port from a node address: "host", "host:port", an IPv6 address as it is
    // ("::1") or in brackets ("[::1]", "[::1]:5433"). The port stays as it was when none is given.
    // False on a bad port or unbalanced brackets.
    bool setNodeAddress(const QString &node);
};

class DbConnection : public QObject {
    Q_OBJECT
public:
    explicit DbConnection(QObject *parent = nullptr);
    ~DbConnection() override;

    // Opens (creating if needed) the SQLite file.
    bool openSqlite(const QString &filePath);
    // Opens a PostgreSQL session; connect time-out 10 s.
    bool openPostgres(const PgParams &params);
    // Node address "local" or empty: the file "<databaseId>.db" in programDir; anything else: a
    // PostgreSQL host[:port] with database databaseId.
    bool open(const QString &nodeAddress, const QString &databaseId, const QString &programDir,
              const QString &user = {}, const QString &password = {},
              const QString &sslMode = QStringLiteral("prefer"));
    // Opens a second session on the database `other` has open: the same SQLite file, or the same
    // PostgreSQL host, database, role and schema (the password is kept in memory only). Background jobs
    // call this on their own thread, since a session belongs to the thread that opened it.
    bool openLike(const DbConnection &other);
    // The PostgreSQL parameters the session was opened with (empty for SQLite); the backup tools need them.
    const PgParams &pgParams() const { return pg_; }
    void close();
    bool isOpen() const;
    // The embedded file open() would use: "<programDir>/<databaseId>.db" for node address "local" or
    // empty; empty text for a PostgreSQL node address or an invalid database id.
    static QString embeddedFilePath(const QString &nodeAddress, const QString &databaseId, const QString &programDir);

    Backend backend() const { return dialect_.backend(); }
    const Dialect &dialect() const { return dialect_; }
    QSqlDatabase database() const;
    QString filePath() const { return filePath_; }  // SQLite only
    QString lastError() const { return error_; }

    // Per-statement time-out in seconds (PostgreSQL statement_timeout, SQLite busy time-out); applied only
    // when it differs from the session's current one. Used by accessors with their own time-outs.
    bool applyTimeout(int seconds);

    // Checks the link after a failed statement; on a lost link closes and emits disconnected().
    // Returns true while the connection is still usable.
    bool checkAlive();
    // Runs the heartbeat once (the timer calls this every 150 s on PostgreSQL).
    void heartbeat();

    // True while DBAccessor::RunInTransaction holds a transaction open on this connection: every accessor
    // on the connection then runs its statements inside it.
    bool inTransaction() const { return txOpen_; }

signals:
    void disconnected();

private:
    friend class DBAccessor;
    // Whether the server still holds the open transaction in a state that can commit (PostgreSQL: not
    // failed, not ended by a stray COMMIT or ROLLBACK). SQLite keeps a transaction usable after a failed
    // statement, and one that ended makes the COMMIT fail, so there it is always true.
    bool transactionUsable() const;
    void lost();
    QString connName_;
    QString filePath_;
    PgParams pg_;
    QString error_;
    Dialect dialect_;
    QTimer heartbeat_;
    int currentTimeout_ = -1;
    bool open_ = false;
    // The transaction of DBAccessor::RunInTransaction: open, failed (some call inside returned false), and
    // the failed queries, kept until the rollback since PostgreSQL refuses even the driver's freeing of a
    // prepared statement inside a failed transaction.
    bool txOpen_ = false;
    bool txFailed_ = false;
    QString txErrorCode_;  // the failure that failed it
    QString txErrorText_;
    std::vector<std::unique_ptr<QSqlQuery>> txFailedQueries_;
};
