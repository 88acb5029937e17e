#pragma once
// The desk's database accessor. Every statement takes its values bound (`?` plus a QVariantList);
// text holding two statements is refused on both backends. All calls return true on success and false
// on failure with GetLastError set, except inside a batch (see below).
//
// Value binding: QDateTime binds as "yyyy-MM-dd HH:mm:ss" text, bool binds as 0/1.
// Result rows come back in a Dataset typed from the driver (PostgreSQL timestamps as DateTime, SQLite
// date-times as text; use Dataset::asDateTime). Column names come as the server spells them (PostgreSQL:
// lower case); Dataset field lookup ignores case.
//
// Writes of a Dataset (AppendRecord / UpdateRecord / WriteDataset / UpdateDataset) send only the non-null
// fields of each row, check every field name (identifier and real column of the table) and every text
// width against its FieldDef before anything is sent. Parcel writes check the good names the same way.
//
// Collected writes: between BeginTrans and CommitTrans (or BeginMergeTasks / CommitMergeTasks) the writes
// ExecuteSql, ExecuteCommand, ExecuteBatchSql, AppendRecord, UpdateRecord, WriteDataset and UpdateDataset
// are queued and return true (ExecuteSql with an empty RetValue, ExecuteCommand with 0 rows). Reads go out
// at once and do not see the queue. A write that fails validation throws DbError when queued. CommitTrans
// runs the queue in one transaction (SQLite BEGIN IMMEDIATE); on failure it rolls back and throws DbError;
// either way collecting ends. RollbackTrans / AbortMergeTasks drop the queue.
//
// Transactions: RunInTransaction(body) opens a transaction on the connection (SQLite BEGIN IMMEDIATE,
// PostgreSQL BEGIN) and runs body. Inside it the calls of every accessor on that connection go out at once
// (unless that accessor collects): ExecuteCommand reports the rows really changed, batches run as part of
// the one transaction, and reads see the writes made before them.
// - Any call inside that fails (returns false or throws DbError) fails the transaction: later calls inside
//   it fail at once with DbErrc::Transaction, and at the end it rolls back.
// - It commits only when body returns true and nothing failed; RunInTransaction returns true only after
//   the COMMIT succeeded. Body returning false, a failed call, a failed COMMIT, the connection closing or
//   lost, body throwing (the exception passes on after the rollback): everything written inside is rolled
//   back and the answer is false. GetLastError then holds the first failure (after body returning false
//   without one: what body left there).
// - Refused with false and DbErrc::Transaction, body not run: a call while this accessor collects writes,
//   and a nested call (inside the body, on any accessor of the connection). A nested call also fails the
//   open transaction, so the outer call rolls back too: its body cannot go on as if the inner work had run.
// - BeginTrans inside the body collects as always and CommitTrans runs the queue inside the transaction;
//   a body that returns with writes still collected fails (they are dropped).
// - Schema::ensureSchema opens its own transaction and must not run inside the body.

#include "data/cond.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "data/parcel.h"

#include <QList>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class DbConnection;
class QSqlQuery;

struct SqlStatement {
    QString sql;
    QVariantList binds;
};

class DBAccessor {
public:
    // Main accessor 30 s; the role-list and department-list accessors use 10 s.
    explicit DBAccessor(DbConnection *conn = nullptr, int timeoutSeconds = 30);
    ~DBAccessor();
    DBAccessor(const DBAccessor &) = delete;
    DBAccessor &operator=(const DBAccessor &) = delete;

    void setConnection(DbConnection *conn);
    DbConnection *connection() const;
    // The binding properties under the names the screens use. The connection decides where statements
    // go (it already names its database); node id and database id are carried for callers that pass
    // them on, and are not needed for a call to work.
    void setUserConnection(DbConnection *conn) { setConnection(conn); }
    DbConnection *UserConnection() const { return connection(); }
    void setTargetNodeId(const QString &id) { targetNodeId_ = id; }
    const QString &TargetNodeId() const { return targetNodeId_; }
    void setTargetDatabaseId(const QString &id) { targetDatabaseId_ = id; }
    const QString &TargetDatabaseId() const { return targetDatabaseId_; }
    void setTimeout(int seconds) { timeout_ = seconds; }
    int timeout() const { return timeout_; }
    // Dialect of the connection (SQLite when none is set).
    Dialect dialect() const;
    bool isConnected() const;

    // --- reads ---
    // ds is replaced by the result (open, cursor on the first row). On false its content is not to be used.
    bool ReadDataset(const QString &sql, const QVariantList &binds, Dataset &ds);
    bool ReadDataset(const QString &sql, Dataset &ds) { return ReadDataset(sql, {}, ds); }
    // First value of the first row as text ("" for null or no row).
    bool ReadSimpleResult(const QString &sql, const QVariantList &binds, QString &retValue);
    // Forward-only read of all rows (recordsPerPage is kept for the callers' sake; rows stream in).
    bool ReadLargeDataset(const QString &sql, const QVariantList &binds, int recordsPerPage, Dataset &ds);

    // --- writes ---
    // With hasResult, retValue is the first value of the first row as text.
    bool ExecuteSql(const QString &sql, const QVariantList &binds, bool hasResult, QString &retValue);
    bool ExecuteSql(const QString &sql, const QVariantList &binds = {});
    // rowsAffected gets the rows changed (0 when queued).
    bool ExecuteCommand(const QString &sql, const QVariantList &binds = {}, int *rowsAffected = nullptr);
    // All statements in one transaction, all or nothing.
    bool ExecuteBatchSql(const QList<SqlStatement> &statements);
    bool ExecuteBatchSql(const QStringList &statements);

    bool AppendRecord(const QString &table, const Parcel &record);
    // Inserts the current row of ds (its non-null fields).
    bool AppendRecord(const QString &table, const Dataset &record);
    // cond must not be empty (use Cond::all() for every row).
    bool UpdateRecord(const QString &table, const Cond &cond, const Parcel &record);
    // ds must hold exactly one row; its non-null fields are set.
    bool UpdateRecord(const QString &table, const Cond &cond, const Dataset &record);
    // Inserts every row of ds. cond is not used (may be empty).
    bool WriteDataset(const Dataset &ds, const QString &table, const Cond &cond = {});
    // For each row: UPDATE table SET <non-key non-null fields> WHERE <key fields = row values>
    // [AND cond]. keyFieldList is split by "," or ";"; cond may be empty (no extra filter).
    bool UpdateDataset(const Dataset &ds, const QString &table, const QString &keyFieldList, const Cond &cond = {});

    // --- stored procedures (only "PagingQuery": "@sqlstr", "@currentpage", "@pagesize", "@allrecords";
    // an optional Dataset good "@binds" is not used — binds go through FetchDataPage) ---
    bool ReadStoredProcDataset(const QString &procName, Parcel &params, int &datasetCount, bool isAdoFormat = false);
    // Binds for the next ReadStoredProcDataset("PagingQuery") (the statement's `?` values).
    void setStoredProcBinds(const QVariantList &binds) { procBinds_ = binds; }
    bool GetStoredProcDataset(int index, Dataset &ds) const;

    // --- ids ---
    // Smallest unused id shaped by mask (only "XX": "00".."99") among the key values selected by cond
    // (empty cond or all(): the whole table). False when all are used.
    bool GenerateId(const QString &table, const QString &keyField, const Cond &cond, const QString &mask,
                    const QString &constList, QString &newId);
    bool FreeUnusedId(const QString &table, const QString &keyField, const Cond &cond, const QString &idToFree);

    // --- transactions (see the top of this file) ---
    bool RunInTransaction(const std::function<bool()> &body);

    // --- collected writes ---
    void BeginTrans();
    void CommitTrans();  // throws DbError on failure
    void RollbackTrans();
    void BeginMergeTasks() { BeginTrans(); }
    void CommitMergeTasks() { CommitTrans(); }
    void AbortMergeTasks() { RollbackTrans(); }
    bool isCollecting() const { return collecting_; }
    int queuedCount() const { return static_cast<int>(queue_.size()); }

    void GetLastError(QString &code, QString &text) const;
    QString lastErrorCode() const { return errCode_; }
    QString lastErrorText() const { return errText_; }
    // Lets a layer above (records) report its own refusals through GetLastError.
    void setLastError(const QString &code, const QString &text)
    {
        errCode_ = code;
        errText_ = text;
    }

    // Columns of a table as the database has them (lower case on PostgreSQL); empty on failure.
    QStringList tableColumns(const QString &table);
    // Drops the cached column lists (after ALTER TABLE outside this accessor).
    void forgetColumns() { columnCache_.clear(); }

private:
    bool ready();
    bool fail(const QString &code, const QString &text);
    // A write that failed validation: false, or DbError while collecting.
    bool refuse(const QString &code, const QString &text);
    bool prepareAndExec(QSqlQuery &q, const QString &sql, const QVariantList &binds);
    // Runs one statement outside any queue; rows gets the rows changed, result the first value.
    bool runOne(const SqlStatement &st, int *rows, QString *result);
    // Runs statements in one transaction (one statement runs alone).
    bool runAll(const QList<SqlStatement> &statements, int *rows);
    // Queues (collecting) or runs the write.
    bool write(const QList<SqlStatement> &statements, int *rows = nullptr);
    bool checkStatement(QString &sql);
    bool resolveColumns(const QString &table, const QStringList &names, QStringList &quoted);
    bool parcelColumns(const QString &table, const Parcel &record, QStringList &names, QStringList &quoted,
                       QVariantList &values);
    bool rowStatement(const Dataset &ds, int row, const QString &table, bool insert, const Cond &cond,
                      const QStringList &keys, SqlStatement &out);
    bool readInto(const QString &sql, const QVariantList &binds, Dataset &ds);
    // Inside a transaction a failed query is kept until the rollback (see DbConnection).
    void keepFailed(std::unique_ptr<QSqlQuery> q);
    bool inTransaction() const;
    // Commits (commit and nothing failed) or rolls back the transaction opened on conn; true when committed.
    bool endTransaction(DbConnection *conn, bool commit);

    QPointer<DbConnection> conn_;
    QString targetNodeId_;
    QString targetDatabaseId_;
    int timeout_;
    bool collecting_ = false;
    QList<SqlStatement> queue_;
    QList<Dataset> procResults_;
    QVariantList procBinds_;
    QString errCode_;
    QString errText_;
    QHash<QString, QStringList> columnCache_;

    friend bool FetchDataPage(DBAccessor &, const QString &, const QVariantList &, int, int, int &, Dataset &);
};

// One page of a complete SELECT (with its own ORDER BY): pageNo from 1, perPage rows. On true ds holds the
// page's rows and allRecords the statement's row count (util::pageCount gives the pages). Invalid SQL gives
// false and allRecords 0; a page or page size below 1 gives false; a page past the end gives true with no rows.
bool FetchDataPage(DBAccessor &dba, const QString &sql, const QVariantList &binds, int pageNo, int perPage,
                   int &allRecords, Dataset &ds);
