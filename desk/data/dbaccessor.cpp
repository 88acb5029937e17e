/*
 * Runs SQL over one connection: reads fill a Dataset, and writes are turned into lists of
 * statements with bound values. SQL text from callers must hold a single statement, and record
 * writes also have their column names resolved and text widths checked before anything is sent.
 * Writes meet in write(), which queues them between BeginTrans() and CommitTrans() and otherwise
 * passes them to runAll(), where several statements succeed or fail together. The open and failed
 * marks of a transaction live on the connection, so accessors that share it share the transaction
 * too. Failures return false and leave a code and text here; while writes are collected, a refused
 * argument throws DbError instead.
 */
#include "data/dbaccessor.h"

#include "data/dbconnection.h"
#include "data/dberror.h"
#include "data/schema.h"
#include "util/text.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlField>
#include <QSqlRecord>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <climits>
#include <memory>

namespace {
// Dates are bound as the text DateFmt produces and booleans as 1 or 0, so a value takes the same
// form on both backends. An invalid variant, which is how Dataset holds a null, is bound as SQL
// NULL.
QVariant bindValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) return QVariant();
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return DateFmt::dateTime(v.toDateTime());
    case QMetaType::QDate:
        return DateFmt::date(v.toDate());
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return v;
    }
}

// This is only a first choice: readInto() changes a column to text when one of its values does not
// convert. 64-bit integers start as Int32 under that rule. Floating-point and decimal columns
// reach the default and are held as text.
FieldType typeFor(QMetaType t)
{
    switch (t.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return FieldType::Int32;
    case QMetaType::Bool:
        return FieldType::Bool;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::WideText;
    }
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Walks SQL text outside quotes and comments. For each word at parenthesis depth 0 calls f(word, start);
// for each ";" at any depth calls onSemicolon(pos). Returns false on an unterminated quote or comment.
template<typename WordFn, typename SemiFn>
bool scanSql(const QString &s, WordFn f, SemiFn onSemicolon)
{
    // Words inside parentheses are not reported, so the ORDER BY of a subquery or of a window such
    // as OVER (ORDER BY x) stays invisible to withoutFinalOrderBy().
    int depth = 0;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const QChar quote = c;
            // PostgreSQL's E'...' literals take backslash escapes, so "\'" does not end them.
            const bool escapes = quote == QLatin1Char('\'') && i > 0 &&
                                 (s.at(i - 1) == QLatin1Char('E') || s.at(i - 1) == QLatin1Char('e')) &&
                                 (i < 2 || !isIdentChar(s.at(i - 2)));
            ++i;
            bool closed = false;
            while (i < n) {
                if (escapes && s.at(i) == QLatin1Char('\\')) {
                    // Skips the backslash with the character after it. If the backslash is the
                    // last character, i ends past n; the loops test i < n, so the text then counts
                    // as unterminated.
                    i += 2;
                    continue;
                }
                if (s.at(i) == quote) {
                    // A doubled quote stands for one quote inside the literal: in 'it''s' the scan
                    // steps over both and goes on to the last one.
                    if (i + 1 < n && s.at(i + 1) == quote) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                ++i;
            }
            if (!closed) return false;
        } else if (c == QLatin1Char('$') && (i == 0 || !isIdentChar(s.at(i - 1)))) {
            // PostgreSQL dollar quoting: $$...$$ or $tag$...$tag$ (a "$1" placeholder is no tag).
            qsizetype j = i + 1;
            while (j < n && (s.at(j).isLetter() || s.at(j) == QLatin1Char('_') || (j > i + 1 && s.at(j).isDigit())))
                ++j;
            if (j < n && s.at(j) == QLatin1Char('$')) {
                // The tag includes both dollar signs, and its next occurrence ends the literal.
                // For "$a$x$a$" j is 2, the tag is "$a$", the search from 3 finds it at 4, and the
                // scan goes on at 7.
                const QString tag = s.mid(i, j - i + 1);
                const qsizetype end = s.indexOf(tag, j + 1);
                if (end < 0) return false;
                i = end + tag.size();
            } else {
                ++i;
            }
        } else if (c == QLatin1Char('-') && i + 1 < n && s.at(i + 1) == QLatin1Char('-')) {
            while (i < n && s.at(i) != QLatin1Char('\n')) ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0) return false;
            i = end + 2;
        } else if (c == QLatin1Char('(')) {
            ++depth;
            ++i;
        } else if (c == QLatin1Char(')')) {
            --depth;
            ++i;
        } else if (c == QLatin1Char(';')) {
            onSemicolon(i);
            ++i;
        } else if (isIdentChar(c)) {
            const qsizetype start = i;
            while (i < n && isIdentChar(s.at(i))) ++i;
            if (depth == 0) f(QStringView(s).mid(start, i - start), start);
        } else {
            ++i;
        }
    }
    return true;
}

// The statement without its final top-level ORDER BY (kept when a LIMIT, OFFSET or FETCH follows it, or
// when it holds a placeholder).
QString withoutFinalOrderBy(const QString &sql)
{
    // A later top-level ORDER BY replaces an earlier one, so the position left at the end is the
    // last. ReadStoredProcDataset() uses the shortened text for its row count, which does not
    // depend on order: "SELECT a FROM t ORDER BY a" is counted as "SELECT a FROM t ".
    qsizetype orderPos = -1;
    bool afterOrder = false, limited = false;
    QString prev;
    scanSql(
        sql,
        [&](QStringView w, qsizetype start) {
            if (w.compare(QLatin1String("BY"), Qt::CaseInsensitive) == 0 &&
                prev.compare(QLatin1String("ORDER"), Qt::CaseInsensitive) == 0) {
                // Searching backwards from BY finds the ORDER before it, however much white space
                // lies between the two words.
                orderPos = sql.lastIndexOf(QLatin1String("ORDER"), start, Qt::CaseInsensitive);
                afterOrder = true;
                limited = false;
            } else if (afterOrder && (w.compare(QLatin1String("LIMIT"), Qt::CaseInsensitive) == 0 ||
                                      w.compare(QLatin1String("OFFSET"), Qt::CaseInsensitive) == 0 ||
                                      w.compare(QLatin1String("FETCH"), Qt::CaseInsensitive) == 0)) {
                // Cutting at ORDER BY would take the limit away as well, and the count would then
                // include rows the statement leaves out.
                limited = true;
            }
            prev = w.toString();
        },
        [](qsizetype) {});
    // An ORDER BY with placeholders stays, so the count takes the same bound values.
    if (orderPos < 0 || limited || sql.indexOf(QLatin1Char('?'), orderPos) >= 0) return sql;
    return sql.left(orderPos);
}

// Tells when cached column lists may be out of date. Six characters are enough for the longest of
// the three words, CREATE. A chance match only costs reading the columns again.
bool isDdl(const QString &sql)
{
    const QString head = sql.trimmed().left(6).toUpper();
    return head.startsWith(QLatin1String("ALTER")) || head.startsWith(QLatin1String("CREATE")) ||
           head.startsWith(QLatin1String("DROP"));
}

// Person numbers are stored trimmed, whoever writes them.
QVariant storedValue(const QString &column, const QVariant &v)
{
    // Other types and nulls pass unchanged. Key values in rowStatement() go through here too, so "
    // 7 " is also looked up as "7".
    if (v.metaType().id() == QMetaType::QString && column.compare(QLatin1String("EmpNo"), Qt::CaseInsensitive) == 0)
        return trimmed(v.toString());
    return v;
}

// A driver may give no native code; the general Sql code then stands in, so callers do not get an
// empty one.
QString errorCode(const QSqlError &e)
{
    return e.nativeErrorCode().isEmpty() ? QString::fromLatin1(DbErrc::Sql) : e.nativeErrorCode();
}
}  // namespace

// The connection may be null; ready() then reports NotConnected at the first use.
DBAccessor::DBAccessor(DbConnection *conn, int timeoutSeconds) : conn_(conn), timeout_(timeoutSeconds) {}

DBAccessor::~DBAccessor() = default;

void DBAccessor::setConnection(DbConnection *conn)
{
    conn_ = conn;
    // The cached lists describe tables of the previous connection. queue_ is left alone, so writes
    // collected before the switch run on the new connection at CommitTrans().
    columnCache_.clear();
}

DbConnection *DBAccessor::connection() const
{
    return conn_.data();
}

Dialect DBAccessor::dialect() const
{
    return conn_ ? conn_->dialect() : Dialect();
}

bool DBAccessor::isConnected() const
{
    return conn_ && conn_->isOpen();
}

// A successful call does not clear these values, so they are meaningful only right after a call
// has failed.
void DBAccessor::GetLastError(QString &code, QString &text) const
{
    code = errCode_;
    text = errText_;
}

// Returns false so that callers can write "return fail(...)". Inside an open transaction any error
// recorded here, even a bad argument, marks the transaction failed, and endTransaction() will then
// roll it back.
bool DBAccessor::fail(const QString &code, const QString &text)
{
    errCode_ = code;
    errText_ = text;
    // Only the first error is stored on the connection. Later calls are refused with a general
    // Transaction error, and endTransaction() brings this first one back as the cause.
    if (inTransaction() && !conn_->txFailed_) {
        conn_->txFailed_ = true;
        conn_->txErrorCode_ = code;
        conn_->txErrorText_ = text;
    }
    return false;
}

bool DBAccessor::inTransaction() const
{
    return conn_ && conn_->txOpen_;
}

// Takes over a failed query. In a transaction it lives until endTransaction() has sent its COMMIT
// or ROLLBACK; otherwise it is destroyed when this function returns.
void DBAccessor::keepFailed(std::unique_ptr<QSqlQuery> q)
{
    if (inTransaction()) conn_->txFailedQueries_.push_back(std::move(q));
}

// Used for errors found before anything is sent. The error is recorded first, so GetLastError()
// works after the throw as well. Callers that must return false even while writes are collected
// switch collecting_ off around the check, as readInto() and GenerateId() do. A throw leaves
// collecting_ and queue_ as they were, so the caller still has to end the collection.
bool DBAccessor::refuse(const QString &code, const QString &text)
{
    fail(code, text);
    if (collecting_) throw DbError(code, text);
    return false;
}

// Must succeed before runOne() or runAll() is called with statements, since both use conn_ without
// testing it.
bool DBAccessor::ready()
{
    if (!conn_ || !conn_->isOpen())
        return fail(QString::fromLatin1(DbErrc::NotConnected), QStringLiteral("not connected to the database"));
    // After one failure nothing more is sent in this transaction, on either backend, so the work
    // of a body that ignores an error is not half committed.
    if (conn_->txOpen_ && conn_->txFailed_)
        return fail(QString::fromLatin1(DbErrc::Transaction), QStringLiteral("the transaction has already failed"));
    if (!conn_->applyTimeout(timeout_)) {
        // Setting the time-out may itself reveal a lost connection, so the state is asked again to
        // report the right code.
        if (!conn_->isOpen())
            return fail(QString::fromLatin1(DbErrc::NotConnected), QStringLiteral("not connected to the database"));
        return fail(QString::fromLatin1(DbErrc::Sql), conn_->lastError());
    }
    return true;
}

// On success sql is replaced by the text without trailing blanks and semicolons; on failure it is
// left as it was. "SELECT 1 ;" becomes "SELECT 1", while "SELECT 1; SELECT 2" is refused.
bool DBAccessor::checkStatement(QString &sql)
{
    // Without this a harmless final ";" would count as a separator below, and
    // ReadStoredProcDataset() could not put the text inside parentheses or add a limit to it.
    QString s = sql;
    while (!s.isEmpty() && (s.back().unicode() <= 0x20 || s.back() == QLatin1Char(';'))) s.chop(1);
    if (s.trimmed().isEmpty())
        return refuse(QString::fromLatin1(DbErrc::BadArgument), QStringLiteral("empty statement"));
    // The end is already stripped, so a semicolon still found outside quotes and comments stands
    // between two statements.
    bool semicolon = false;
    const bool ok = scanSql(
        s, [](QStringView, qsizetype) {}, [&](qsizetype) { semicolon = true; });
    if (!ok) return refuse(QString::fromLatin1(DbErrc::Sql), QStringLiteral("unterminated quote or comment"));
    if (semicolon)
        return refuse(QString::fromLatin1(DbErrc::MultipleStatements),
                      QStringLiteral("more than one statement in one text"));
    sql = s;
    return true;
}

bool DBAccessor::prepareAndExec(QSqlQuery &q, const QString &sql, const QVariantList &binds)
{
    // Has to be set before the query runs. Results are read once from front to back, so the driver
    // need not keep earlier rows for going back.
    q.setForwardOnly(true);
    // Without values the text runs as it is (PostgreSQL cannot prepare DDL); the single-statement check
    // has already been made.
    if (binds.isEmpty()) {
        if (!q.exec(sql)) return fail(errorCode(q.lastError()), q.lastError().text());
        return true;
    }
    if (!q.prepare(sql)) return fail(errorCode(q.lastError()), q.lastError().text());
    // Values are positional: the first goes to the first "?", and so on. The code that builds a
    // statement must therefore append values in the order of its marks.
    for (const QVariant &v : binds) q.addBindValue(bindValue(v));
    if (!q.exec()) return fail(errorCode(q.lastError()), q.lastError().text());
    return true;
}

// Runs one checked statement without opening a transaction. Both rows and result may be null. The
// caller has already called ready().
bool DBAccessor::runOne(const SqlStatement &st, int *rows, QString *result)
{
    bool ok;
    {
        // The block ends the query before checkAlive() runs below, unless keepFailed() has taken
        // it over.
        auto q = std::make_unique<QSqlQuery>(conn_->database());
        ok = prepareAndExec(*q, st.sql, st.binds);
        if (ok) {
            // A driver reports -1 when it does not know the number of rows; that becomes 0, as
            // does a statement that returns a result set.
            if (rows) *rows = q->isSelect() ? 0 : qMax(0, q->numRowsAffected());
            // Any statement's result: its first value, whatever its column is called.
            if (result) *result = (q->isSelect() && q->next() && !q->isNull(0)) ? q->value(0).toString() : QString();
        } else {
            keepFailed(std::move(q));
        }
    }
    if (!ok) {
        // Only the text gains the note; the code stays that of the statement that failed.
        if (!conn_->checkAlive()) errText_ += QStringLiteral(" (connection lost)");
        return false;
    }
    if (isDdl(st.sql)) columnCache_.clear();
    return true;
}

// There are three ways through: a single statement runs alone, several inside an open transaction
// join it, and several outside one get their own BEGIN and COMMIT. rows receives the sum over the
// statements, so updates that touch 2, 0 and 5 rows give 7, and it stays 0 when a batch fails.
bool DBAccessor::runAll(const QList<SqlStatement> &statements, int *rows)
{
    if (rows) *rows = 0;
    // An empty batch succeeds without touching the connection, which is how writing a dataset
    // without rows ends.
    if (statements.isEmpty()) return true;
    if (statements.size() == 1) return runOne(statements.first(), rows, nullptr);
    if (inTransaction()) {
        // Part of the open transaction: a failure fails all of it, so the batch stays all or nothing.
        int total = 0;
        for (const SqlStatement &st : statements) {
            int n = 0;
            if (!runOne(st, &n, nullptr)) return false;
            total += n;
        }
        if (rows) *rows = total;
        return true;
    }

    QSqlDatabase db = conn_->database();
    bool ok = true;
    bool ddl = false;
    {
        QSqlQuery ctl(db);
        // IMMEDIATE takes SQLite's write lock at the start, so a conflict with another writer
        // shows up here and not halfway through the batch.
        if (!ctl.exec(conn_->dialect().isSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"))) {
            fail(errorCode(ctl.lastError()), ctl.lastError().text());
            ok = false;
        } else {
            // A failed query is kept until the rollback, so the driver releases it outside the dead transaction.
            std::unique_ptr<QSqlQuery> failed;
            int total = 0;
            for (const SqlStatement &st : statements) {
                auto q = std::make_unique<QSqlQuery>(db);
                if (!prepareAndExec(*q, st.sql, st.binds)) {
                    failed = std::move(q);
                    ok = false;
                    break;
                }
                // Statements that return a result, such as the setval that appendIdentityFix()
                // adds, do not count as changed rows.
                if (!q->isSelect()) total += qMax(0, q->numRowsAffected());
                ddl = ddl || isDdl(st.sql);
            }
            // A COMMIT can fail too; ok then turns false and the rollback below closes the
            // transaction, so the connection is not left inside it.
            if (ok && !ctl.exec(QStringLiteral("COMMIT"))) {
                fail(errorCode(ctl.lastError()), ctl.lastError().text());
                ok = false;
            }
            if (!ok) {
                QSqlQuery rb(db);
                rb.exec(QStringLiteral("ROLLBACK"));
            }
            if (ok && rows) *rows = total;
        }
    }
    // Also done after a rollback, where the cached lists may still be right; they are simply read
    // again when next needed.
    if (ddl) columnCache_.clear();
    if (!ok && !conn_->checkAlive()) errText_ += QStringLiteral(" (connection lost)");
    return ok;
}

// The common end of the writes. While collecting, true means only that the statements were queued:
// errors from the database appear at CommitTrans(), and rows stays 0.
bool DBAccessor::write(const QList<SqlStatement> &statements, int *rows)
{
    if (rows) *rows = 0;
    if (collecting_) {
        if (!conn_ || !conn_->isOpen())
            return refuse(QString::fromLatin1(DbErrc::NotConnected), QStringLiteral("not connected to the database"));
        // The texts were checked or built by the callers, so CommitTrans() can run the queue
        // without checking it again.
        queue_ += statements;
        return true;
    }
    if (!ready()) return false;
    return runAll(statements, rows);
}

// ---------------- reads ----------------

bool DBAccessor::readInto(const QString &sqlIn, const QVariantList &binds, Dataset &ds)
{
    // Reads run at once even while writes are collected, so they do not see what is still waiting
    // in queue_.
    QString sql = sqlIn;
    const bool wasCollecting = collecting_;
    collecting_ = false;  // a bad read fails; it never throws
    const bool valid = checkStatement(sql);
    collecting_ = wasCollecting;
    if (!valid || !ready()) return false;

    bool ok;
    QList<FieldDef> defs;
    // Rows are gathered here first because a column's type is settled only after its values have
    // been seen. It also means that ds keeps its old content when the query fails.
    QList<QList<QVariant>> raw;
    {
        auto q = std::make_unique<QSqlQuery>(conn_->database());
        ok = prepareAndExec(*q, sql, binds);
        if (ok) {
            const QSqlRecord rec = q->record();
            for (int i = 0; i < rec.count(); ++i) {
                QString name = rec.fieldName(i);
                // A computed column may come without a name. It is numbered from 1, so the second
                // column becomes "Column2" and can be looked up.
                if (name.isEmpty()) name = QStringLiteral("Column%1").arg(i + 1);
                // The size stays 0 because the width is not taken from the driver; rowStatement()
                // asks Schema for it when such a dataset is written back.
                defs.append(FieldDef{name, typeFor(rec.field(i).metaType()), 0});
            }
            while (q->next()) {
                // The row starts with invalid variants and null columns are skipped, so a null
                // stays invalid as Dataset expects.
                QList<QVariant> row(defs.size());
                for (int i = 0; i < defs.size(); ++i)
                    if (!q->isNull(i)) row[i] = q->value(i);
                raw.append(row);
            }
            // next() returns false both at the end and on an error; only lastError() tells a
            // complete result from one that broke off.
            if (q->lastError().isValid()) ok = fail(errorCode(q->lastError()), q->lastError().text());
        }
        if (!ok) keepFailed(std::move(q));
    }
    if (!ok) {
        conn_->checkAlive();
        return false;
    }
    // SQLite types values per row: a column whose values do not all fit the driver's type becomes text.
    for (int f = 0; f < defs.size(); ++f) {
        QVariant tmp;
        for (const auto &row : raw) {
            // One value that does not convert decides for the whole column: an Int32 column
            // holding 1, 2 and "x" becomes text. Nulls convert to any type and so do not change
            // it.
            if (!Dataset::convertTo(defs[f].type, row.at(f), tmp)) {
                defs[f].type = defs[f].type == FieldType::Blob ? FieldType::Blob : FieldType::WideText;
                break;
            }
        }
    }
    ds.clear();
    for (const FieldDef &d : defs) ds.addFieldDef(d.name, d.type, d.size);
    // A statement without result columns gets one placeholder field, so the dataset can still be
    // opened and the caller receives an open, empty one.
    if (defs.isEmpty()) ds.addFieldDef(QStringLiteral("Result"), FieldType::WideText);
    ds.createDataSet();
    for (const auto &row : raw) {
        if (!ds.appendRow(defs.isEmpty() ? QList<QVariant>{QVariant()} : row))
            return fail(QString::fromLatin1(DbErrc::Sql), QStringLiteral("cannot convert a result value"));
    }
    // appendRow() moves the cursor to the row it adds, so without this callers would start at the
    // last row.
    ds.first();
    return true;
}

bool DBAccessor::ReadDataset(const QString &sql, const QVariantList &binds, Dataset &ds)
{
    return readInto(sql, binds, ds);
}

// Gives the first column of the first row as text. No row and a null value both give empty text
// with true, so a caller who must tell them apart needs ReadDataset().
bool DBAccessor::ReadSimpleResult(const QString &sql, const QVariantList &binds, QString &retValue)
{
    retValue.clear();
    Dataset ds;
    if (!readInto(sql, binds, ds)) return false;
    // Looking the value up by name is sound for the first field, because with duplicate names the
    // first one wins.
    if (ds.recordCount() > 0 && ds.fieldCount() > 0) retValue = ds.asString(ds.fieldDefs().first().name);
    return true;
}

// The result is read whole in one go; recordsPerPage is only checked for its range.
// FetchDataPage() is the way to get a single page.
bool DBAccessor::ReadLargeDataset(const QString &sql, const QVariantList &binds, int recordsPerPage, Dataset &ds)
{
    if (recordsPerPage < 1)
        return fail(QString::fromLatin1(DbErrc::BadArgument), QStringLiteral("records per page below 1"));
    return readInto(sql, binds, ds);
}

// ---------------- plain writes ----------------

bool DBAccessor::ExecuteSql(const QString &sqlIn, const QVariantList &binds, bool hasResult, QString &retValue)
{
    retValue.clear();
    QString sql = sqlIn;
    if (!checkStatement(sql)) return false;
    // A queued statement has not run yet, so retValue stays empty even when hasResult is set.
    if (collecting_) return write({SqlStatement{sql, binds}});
    if (!ready()) return false;
    // Goes straight to runOne() and not through write(), because only runOne() can hand back a
    // value.
    return runOne(SqlStatement{sql, binds}, nullptr, hasResult ? &retValue : nullptr);
}

bool DBAccessor::ExecuteSql(const QString &sql, const QVariantList &binds)
{
    QString ignored;
    return ExecuteSql(sql, binds, false, ignored);
}

bool DBAccessor::ExecuteCommand(const QString &sqlIn, const QVariantList &binds, int *rowsAffected)
{
    if (rowsAffected) *rowsAffected = 0;
    QString sql = sqlIn;
    if (!checkStatement(sql)) return false;
    return write({SqlStatement{sql, binds}}, rowsAffected);
}

bool DBAccessor::ExecuteBatchSql(const QList<SqlStatement> &statements)
{
    QList<SqlStatement> checked;
    // The texts are all checked before the first is run or queued, so a bad third statement leaves
    // the first two unsent.
    for (SqlStatement st : statements) {
        if (!checkStatement(st.sql)) return false;
        checked.append(st);
    }
    if (checked.isEmpty()) return true;
    return write(checked);
}

bool DBAccessor::ExecuteBatchSql(const QStringList &statements)
{
    QList<SqlStatement> list;
    for (const QString &s : statements) list.append(SqlStatement{s, {}});
    return ExecuteBatchSql(list);
}

// ---------------- record writes ----------------

QStringList DBAccessor::tableColumns(const QString &table)
{
    // Lower case lets "Person" and "PERSON" share one entry; resolveColumns() must build the same
    // key when it removes one.
    const QString key = table.toLower();
    const auto it = columnCache_.constFind(key);
    if (it != columnCache_.constEnd()) return it.value();
    const QString quoted = dialect().quoteIdentifier(table);
    if (quoted.isEmpty() || !conn_ || !conn_->isOpen()) return {};
    QStringList cols;
    bool ok;
    {
        QSqlQuery q(conn_->database());
        // The condition is false for every row, so the query returns just the column names.
        ok = q.exec(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(quoted));
        if (ok) {
            const QSqlRecord rec = q.record();
            for (int i = 0; i < rec.count(); ++i) cols << rec.fieldName(i);
        }
    }
    // The error is not recorded here; the empty list tells resolveColumns() to report either an
    // unknown table or a lost connection. It is not cached either, so a table created later is
    // found.
    if (!ok) {
        conn_->checkAlive();
        return {};
    }
    columnCache_.insert(key, cols);
    return cols;
}

// Checks the names and returns them quoted in the same order, one for each name. rowStatement()
// relies on that order to split the result and to match values with columns.
bool DBAccessor::resolveColumns(const QString &table, const QStringList &names, QStringList &quoted)
{
    quoted.clear();
    if (!Dialect::isValidIdentifier(table))
        return refuse(QString::fromLatin1(DbErrc::BadIdentifier), QStringLiteral("invalid table name"));
    for (const QString &n : names)
        if (!Dialect::isValidIdentifier(n))
            return refuse(QString::fromLatin1(DbErrc::BadIdentifier),
                          QStringLiteral("invalid column name: ") + n.left(64));
    if (!conn_ || !conn_->isOpen())
        return refuse(QString::fromLatin1(DbErrc::NotConnected), QStringLiteral("not connected to the database"));
    // The cached list may be older than the table, for instance after a column was added through
    // another accessor. A missing name therefore drops the entry and reads the table once more
    // before it is reported as unknown.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QStringList cols = tableColumns(table);
        if (cols.isEmpty()) {
            if (!conn_->isOpen())
                return refuse(QString::fromLatin1(DbErrc::NotConnected),
                              QStringLiteral("not connected to the database"));
            return refuse(QString::fromLatin1(DbErrc::UnknownColumn), QStringLiteral("unknown table: ") + table);
        }
        quoted.clear();
        QString missing;
        for (const QString &n : names) {
            auto hit = std::find_if(cols.begin(), cols.end(),
                                    [&](const QString &c) { return c.compare(n, Qt::CaseInsensitive) == 0; });
            if (hit == cols.end()) {
                missing = n;
                break;
            }
            // Quotes the database's own spelling and not the caller's, since a quoted identifier
            // is case-sensitive on PostgreSQL.
            quoted << dialect().quoteIdentifier(*hit);
        }
        if (missing.isEmpty()) return true;
        if (attempt == 1)
            return refuse(QString::fromLatin1(DbErrc::UnknownColumn),
                          QStringLiteral("%1 is not a column of %2").arg(missing, table));
        columnCache_.remove(table.toLower());
    }
    return false;
}

namespace {
// On PostgreSQL an identity column written explicitly leaves its sequence behind; move it past the maximum.
void appendIdentityFix(const Dialect &d, const QString &table, const QStringList &names, QList<SqlStatement> &out)
{
    if (!d.isPostgres()) return;
    const QString id = Schema::identityColumn(table);
    if (id.isEmpty()) return;
    // Only needed when the caller supplied the id; otherwise the sequence produced the value
    // itself and is already in step.
    const bool named = std::any_of(names.begin(), names.end(),
                                   [&](const QString &n) { return n.compare(id, Qt::CaseInsensitive) == 0; });
    if (!named) return;
    // With false as the last argument, the next generated id is exactly the value given: a highest
    // id of 41 sets 42, and the next row gets 42. An empty table gives 0 + 1 = 1. The function
    // takes its two names as text, so they are bound, while the names inside the subquery have to
    // be quoted identifiers.
    out.append(SqlStatement{QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), "
                                           "(SELECT coalesce(max(%1), 0) + 1 FROM %2), false)")
                                .arg(d.quoteIdentifier(id), d.quoteIdentifier(table)),
                            {table.toLower(), id.toLower()}});
}
}  // namespace

bool DBAccessor::rowStatement(const Dataset &ds, int row, const QString &table, bool insert, const Cond &cond,
                              const QStringList &keys, SqlStatement &out)
{
    // Builds one INSERT or UPDATE for a row. An UPDATE with nothing to set leaves out.sql empty
    // and still returns true, so callers of that form must test the text before sending it.
    out = SqlStatement{};
    QStringList names;
    QVariantList values;
    QStringList keyQuoted;
    QVariantList keyValues;
    const auto &defs = ds.fieldDefs();
    for (int f = 0; f < defs.size(); ++f) {
        const FieldDef &d = defs.at(f);
        if (ds.fieldIndex(d.name) != f) continue;  // a later duplicate name is ignored
        const bool isKey = std::any_of(keys.begin(), keys.end(),
                                       [&](const QString &k) { return k.compare(d.name, Qt::CaseInsensitive) == 0; });
        const QVariant v = storedValue(d.name, ds.value(row, f));
        // Key fields go only into the WHERE clause, never into SET. A null key is kept, and since
        // "= NULL" is not true for any row, that row's UPDATE changes nothing; dropping the key
        // would widen the update.
        if (isKey) {
            keyValues.append(v);
            keyQuoted.append(d.name);
            continue;
        }
        // Nulls are left out: an INSERT then takes the column's default, and an UPDATE leaves the
        // column as it is. To set a column to null, use the Parcel form, which keeps null goods.
        if (!v.isValid() || v.isNull()) continue;
        if (d.type == FieldType::WideText || d.type == FieldType::AnsiText) {
            // A field without a width of its own (a dataset read from the database) takes the column's,
            // so both backends refuse the same values.
            const int width = d.size > 0 ? d.size : Schema::textWidth(table, d.name);
            // The unit depends on the type: two Chinese characters and one Latin letter count 5 as
            // AnsiText but 3 as WideText, so a width of 4 refuses only the first.
            const int w = Dataset::textWidth(d.type, v.toString());
            if (width > 0 && w > width)
                return refuse(QString::fromLatin1(DbErrc::TooLong),
                              QStringLiteral("value too long for %1 (%2 > %3)").arg(d.name).arg(w).arg(width));
        }
        names.append(d.name);
        values.append(v);
    }
    QStringList quoted;
    // Value columns and key columns are resolved in one call; the first names.size() entries
    // belong to the values and the rest to the keys.
    if (!resolveColumns(table, names + keyQuoted, quoted)) return false;
    const QString t = dialect().quoteIdentifier(table);
    const QStringList setCols = quoted.mid(0, names.size());
    const QStringList keyCols = quoted.mid(names.size());
    if (insert) {
        // A row with only nulls still has to be inserted, and a column list cannot be empty, hence
        // DEFAULT VALUES.
        if (names.isEmpty()) {
            out.sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t);
        } else {
            QStringList marks;
            for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
            out.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(t, setCols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        }
        out.binds = values;
        return true;
    }
    if (names.isEmpty()) return true;  // nothing to change
    QStringList sets;
    for (const QString &c : setCols) sets << c + QStringLiteral(" = ?");
    QStringList where;
    // The values must follow the marks in the text: first SET, then the keys, then the condition.
    QVariantList binds = values;
    for (int i = 0; i < keyCols.size(); ++i) {
        where << keyCols.at(i) + QStringLiteral(" = ?");
        binds << keyValues.at(i);
    }
    // The parentheses keep an OR inside the condition together: "k = ? AND (a = 1 OR b = 2)" stays
    // within the key, while without them b = 2 alone would match rows of other keys.
    if (!cond.isEmpty() && !cond.isAll()) {
        where << QLatin1Char('(') + cond.sql() + QLatin1Char(')');
        binds << cond.binds();
    }
    out.sql = QStringLiteral("UPDATE %1 SET %2").arg(t, sets.join(QStringLiteral(", ")));
    // The list is empty only without keys and with a condition that is empty or Cond::all(); the
    // statement then covers the whole table. UpdateRecord() refuses the empty condition before it
    // gets here.
    if (!where.isEmpty()) out.sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    out.binds = binds;
    return true;
}

namespace {
bool parcelValue(const Goods &g, QVariant &out)
{
    switch (g.type) {
    case GoodsType::WideText:
    case GoodsType::AnsiText:
    case GoodsType::Int32:
    case GoodsType::DateTime:
    case GoodsType::Binary:
        out = g.value;
        return true;
    case GoodsType::Stream:
        // A stream without content is written as zero bytes, not as NULL; the "" makes the array
        // empty but not null.
        out = g.value.isValid() ? QVariant(g.value.toByteArray()) : QVariant(QByteArray(""));
        return true;
    case GoodsType::Dataset:
        return false;
    }
    return false;
}
}  // namespace

// The goods of a record parcel as columns: names as given, their checked and quoted forms, and the
// values to bind. Over-long text and goods that cannot be a column are refused.
bool DBAccessor::parcelColumns(const QString &table, const Parcel &record, QStringList &names, QStringList &quoted,
                               QVariantList &values)
{
    // names, quoted and values stay parallel, one entry for each good. Unlike rowStatement(), this
    // keeps null goods, so a parcel can set a column to NULL.
    for (const Goods &g : record.goods()) {
        QVariant v;
        if (!parcelValue(g, v))
            return refuse(QString::fromLatin1(DbErrc::BadArgument),
                          QStringLiteral("a dataset good cannot be a column"));
        if (g.type == GoodsType::WideText || g.type == GoodsType::AnsiText) {
            const int width = Schema::textWidth(table, g.name);
            const int w = Dataset::textWidth(g.type == GoodsType::AnsiText ? FieldType::AnsiText : FieldType::WideText,
                                             v.toString());
            if (width > 0 && w > width)
                return refuse(QString::fromLatin1(DbErrc::TooLong),
                              QStringLiteral("value too long for %1 (%2 > %3)").arg(g.name).arg(w).arg(width));
        }
        names << g.name;
        values << storedValue(g.name, v);
    }
    return resolveColumns(table, names, quoted);
}

bool DBAccessor::AppendRecord(const QString &table, const Parcel &record)
{
    QStringList names, quoted;
    QVariantList values;
    if (!parcelColumns(table, record, names, quoted, values)) return false;
    const QString t = dialect().quoteIdentifier(table);
    QList<SqlStatement> sts;
    // An empty parcel still adds a row, made of the column defaults.
    if (names.isEmpty()) {
        sts << SqlStatement{QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t), {}};
    } else {
        QStringList marks;
        for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
        sts << SqlStatement{QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(t, quoted.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                            values};
    }
    // This may add a second statement; runAll() then puts both in one transaction, so the row and
    // the moved sequence belong together.
    appendIdentityFix(dialect(), table, names, sts);
    return write(sts);
}

bool DBAccessor::AppendRecord(const QString &table, const Dataset &record)
{
    if (!record.isOpen() || record.recordCount() == 0)
        return refuse(QString::fromLatin1(DbErrc::BadArgument), QStringLiteral("the dataset has no row"));
    // Takes the current row, or the first when the cursor is not on one; other rows are ignored.
    const int row = record.recNo() >= 0 ? record.recNo() : 0;
    SqlStatement st;
    if (!rowStatement(record, row, table, true, Cond::all(), {}, st)) return false;
    QList<SqlStatement> sts{st};
    QStringList names;
    // Collects the non-null fields, the ones rowStatement() writes, so a null id does not cause a
    // sequence fix.
    for (int f = 0; f < record.fieldCount(); ++f)
        if (record.value(row, f).isValid()) names << record.fieldDefs().at(f).name;
    appendIdentityFix(dialect(), table, names, sts);
    return write(sts);
}

bool DBAccessor::UpdateRecord(const QString &table, const Cond &cond, const Parcel &record)
{
    // An empty condition is treated as a mistake and not as "every row"; a caller who wants the
    // whole table has to say so with Cond::all().
    if (cond.isEmpty())
        return refuse(QString::fromLatin1(DbErrc::EmptyCondition),
                      QStringLiteral("an update needs a condition (Cond::all() for every row)"));
    QStringList names, quoted;
    QVariantList values;
    if (!parcelColumns(table, record, names, quoted, values)) return false;
    // Nothing to set counts as success, and no statement is sent.
    if (names.isEmpty()) return true;
    QStringList sets;
    for (const QString &c : quoted) sets << c + QStringLiteral(" = ?");
    SqlStatement st{
        QStringLiteral("UPDATE %1 SET %2").arg(dialect().quoteIdentifier(table), sets.join(QStringLiteral(", "))),
        values};
    st.sql += cond.whereClause();
    st.binds += cond.binds();
    return write({st});
}

bool DBAccessor::UpdateRecord(const QString &table, const Cond &cond, const Dataset &record)
{
    if (cond.isEmpty())
        return refuse(QString::fromLatin1(DbErrc::EmptyCondition),
                      QStringLiteral("an update needs a condition (Cond::all() for every row)"));
    // The condition picks the rows to change, so a second dataset row would have no place to go.
    // More rows are the task of UpdateDataset(), which matches them by key.
    if (!record.isOpen() || record.recordCount() != 1)
        return refuse(QString::fromLatin1(DbErrc::BadArgument),
                      QStringLiteral("the dataset must hold exactly one row"));
    SqlStatement st;
    if (!rowStatement(record, 0, table, false, cond, {}, st)) return false;
    if (st.sql.isEmpty()) return true;
    return write({st});
}

bool DBAccessor::WriteDataset(const Dataset &ds, const QString &table, const Cond &)
{
    if (!ds.isOpen()) return refuse(QString::fromLatin1(DbErrc::BadArgument), QStringLiteral("the dataset is closed"));
    QList<SqlStatement> sts;
    // The union of the non-null fields over the rows. It lets the sequence fix be added once,
    // after the last INSERT, when the highest id is in the table.
    QStringList names;
    for (int r = 0; r < ds.recordCount(); ++r) {
        // Each row gets its own INSERT because nulls are left out and the column list can differ
        // from row to row. Since they go to write() as one list, a row that fails undoes the
        // earlier ones.
        SqlStatement st;
        if (!rowStatement(ds, r, table, true, Cond::all(), {}, st)) return false;
        sts << st;
        for (int f = 0; f < ds.fieldCount(); ++f)
            if (ds.value(r, f).isValid() && !names.contains(ds.fieldDefs().at(f).name))
                names << ds.fieldDefs().at(f).name;
    }
    appendIdentityFix(dialect(), table, names, sts);
    return write(sts);
}

bool DBAccessor::UpdateDataset(const Dataset &ds, const QString &table, const QString &keyFieldList, const Cond &cond)
{
    if (!ds.isOpen()) return refuse(QString::fromLatin1(DbErrc::BadArgument), QStringLiteral("the dataset is closed"));
    QStringList keys;
    // Commas and semicolons both separate keys and empty parts are dropped, so "A; B," gives A and
    // B.
    for (const QString &k : keyFieldList.split(QRegularExpression(QStringLiteral("[,;]")))) {
        const QString t = k.trimmed();
        if (!t.isEmpty()) keys << t;
    }
    if (keys.isEmpty()) return refuse(QString::fromLatin1(DbErrc::BadArgument), QStringLiteral("no key fields"));
    // rowStatement() finds keys by walking the dataset's fields, so a key that is not there would
    // silently vanish from the WHERE clause and the update would reach too many rows.
    for (const QString &k : keys)
        if (!ds.hasField(k))
            return refuse(QString::fromLatin1(DbErrc::UnknownColumn),
                          QStringLiteral("key field not in the dataset: ") + k.left(64));
    QList<SqlStatement> sts;
    for (int r = 0; r < ds.recordCount(); ++r) {
        SqlStatement st;
        if (!rowStatement(ds, r, table, false, cond, keys, st)) return false;
        // A row with nothing but keys and nulls has nothing to change and is skipped.
        if (!st.sql.isEmpty()) sts << st;
    }
    return write(sts);
}

// ---------------- paged query ----------------

bool DBAccessor::ReadStoredProcDataset(const QString &procName, Parcel &params, int &datasetCount, bool)
{
    datasetCount = 0;
    // Results of an earlier call are dropped at once, so after a failure GetStoredProcDataset()
    // cannot return an old page.
    procResults_.clear();
    // The bound values serve one call only. They are taken and cleared before the first check, so
    // a refused call does not pass them on to the next.
    const QVariantList binds = procBinds_;
    procBinds_.clear();
    if (procName.compare(QLatin1String("PagingQuery"), Qt::CaseInsensitive) != 0)
        return fail(QString::fromLatin1(DbErrc::BadArgument),
                    QStringLiteral("unknown stored procedure: ") + procName.left(64));
    QString sql = params.GetStringGoods(QStringLiteral("@sqlstr"));
    const int page = params.GetIntegerGoods(QStringLiteral("@currentpage"));
    const int perPage = params.GetIntegerGoods(QStringLiteral("@pagesize"));
    if (page < 1 || perPage < 1)
        return fail(QString::fromLatin1(DbErrc::BadArgument), QStringLiteral("page and page size must be at least 1"));
    // As in readInto(), a bad statement here returns false even while writes are being collected.
    const bool wasCollecting = collecting_;
    collecting_ = false;
    const bool valid = checkStatement(sql);
    collecting_ = wasCollecting;
    if (!valid) return false;

    Dataset count;
    // Line breaks keep a trailing "--" comment of the statement from swallowing what follows it.
    if (!readInto(QStringLiteral("SELECT count(*) AS AllRecords FROM (%1\n) AS q").arg(withoutFinalOrderBy(sql)), binds,
                  count))
        return false;
    const qint64 all = count.fieldValue(QStringLiteral("AllRecords")).toLongLong();
    Dataset rows;
    // Widened before the multiplication: page 3 with 20 rows gives 40, while page 100000 with
    // 50000 rows gives 4999950000, which does not fit an int.
    const qint64 offset = qint64(page - 1) * perPage;
    // The page size and offset come after the statement's own values, because their marks stand at
    // the end of the text. This query keeps the ORDER BY that the count may drop, since the order
    // decides which rows fall on the page.
    if (!readInto(sql + QLatin1Char('\n') + dialect().limitOffset(), binds + QVariantList{perPage, offset}, rows))
        return false;
    // Set only after both queries have succeeded; a count above INT_MAX is reported as INT_MAX.
    params.setGoodsValue(QStringLiteral("@allrecords"), static_cast<int>(qMin<qint64>(all, INT_MAX)));
    // The order is fixed: index 0 is the count and index 1 the page, which is the one
    // FetchDataPage() asks for.
    procResults_ << count << rows;
    datasetCount = static_cast<int>(procResults_.size());
    return true;
}

bool DBAccessor::GetStoredProcDataset(int index, Dataset &ds) const
{
    // A wrong index returns false without recording an error, so GetLastError() would still show
    // an older one.
    if (index < 0 || index >= procResults_.size()) return false;
    ds = procResults_.at(index);
    ds.first();
    return true;
}

bool FetchDataPage(DBAccessor &dba, const QString &sql, const QVariantList &binds, int pageNo, int perPage,
                   int &allRecords, Dataset &ds)
{
    // Cleared first, so the total is 0 whenever the call fails.
    allRecords = 0;
    Parcel p;
    p.PutStringGoods(QStringLiteral("@sqlstr"), sql, 1);
    p.PutIntegerGoods(QStringLiteral("@currentpage"), pageNo, 1);
    p.PutIntegerGoods(QStringLiteral("@pagesize"), perPage, 1);
    p.PutIntegerGoods(QStringLiteral("@allrecords"), 0, 3);
    int count = 0;
    // Must come before each ReadStoredProcDataset() call, which uses the values up.
    dba.setStoredProcBinds(binds);
    if (!dba.ReadStoredProcDataset(QStringLiteral("PagingQuery"), p, count, false)) return false;
    allRecords = p.GetIntegerGoods(QStringLiteral("@allrecords"));
    return dba.GetStoredProcDataset(1, ds);
}

// ---------------- ids ----------------

bool DBAccessor::GenerateId(const QString &table, const QString &keyField, const Cond &cond, const QString &mask,
                            const QString &, QString &newId)
{
    // Finds the lowest free number by reading the keys that match cond. With mask "XXX" and 000,
    // 001 and 003 in use the result is "002". The number is not reserved: a second call returns
    // the same one until a row with it has been written.
    newId.clear();
    const int digits = static_cast<int>(mask.size());
    // Only masks of one to four capital X are accepted, which keeps the search at 10000 numbers or
    // fewer.
    if (digits < 1 || digits > 4 || mask.count(QLatin1Char('X')) != digits)
        return fail(QString::fromLatin1(DbErrc::BadArgument), QStringLiteral("unsupported id mask"));
    const bool wasCollecting = collecting_;
    collecting_ = false;
    QStringList quoted;
    const bool ok = resolveColumns(table, {keyField}, quoted);
    collecting_ = wasCollecting;
    if (!ok) return false;
    Dataset ds;
    const QString keys =
        QStringLiteral("SELECT %1 AS KeyValue FROM %2").arg(quoted.first(), dialect().quoteIdentifier(table));
    if (!readInto(keys + cond.whereClause(), cond.binds(), ds)) return false;
    QSet<QString> used;
    // Keys are trimmed before the comparison, so a value padded with blanks still counts as used.
    for (ds.first(); !ds.eof(); ds.next()) used.insert(trimmed(ds.asString(QStringLiteral("KeyValue"))));
    int limit = 1;
    for (int i = 0; i < digits; ++i) limit *= 10;
    for (int n = 0; n < limit; ++n) {
        // Padded with zeros to the length of the mask: 7 under "XX" becomes "07".
        const QString id = QStringLiteral("%1").arg(n, digits, 10, QLatin1Char('0'));
        if (!used.contains(id)) {
            newId = id;
            return true;
        }
    }
    return fail(QString::fromLatin1(DbErrc::NoId), QStringLiteral("every id of the mask is in use"));
}

// There is nothing to give back, because GenerateId() does not reserve the id it returns.
bool DBAccessor::FreeUnusedId(const QString &, const QString &, const Cond &, const QString &)
{
    return true;
}

// ---------------- transactions ----------------

bool DBAccessor::RunInTransaction(const std::function<bool()> &body)
{
    // Transactions do not nest. Since fail() marks the open one as failed, an inner call also
    // makes the outer transaction roll back.
    if (inTransaction())
        return fail(QString::fromLatin1(DbErrc::Transaction),
                    QStringLiteral("a transaction is already open on this connection"));
    if (collecting_)
        return fail(QString::fromLatin1(DbErrc::Transaction),
                    QStringLiteral("writes are being collected; commit or roll them back first"));
    if (!ready()) return false;
    // The body may change the accessor's connection; the transaction stays with this one.
    const QPointer<DbConnection> conn = conn_;
    {
        // The block ends this query before the body starts to use the connection.
        QSqlQuery begin(conn->database());
        if (!begin.exec(conn->dialect().isSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"))) {
            fail(errorCode(begin.lastError()), begin.lastError().text());
            conn->checkAlive();
            return false;
        }
    }
    // Set only once BEGIN has worked. From here on, a failure in an accessor that shares this
    // connection marks the transaction failed, and runAll() joins it without sending a BEGIN of
    // its own.
    conn->txOpen_ = true;
    conn->txFailed_ = false;
    bool commit = false;
    try {
        commit = body();
    } catch (...) {
        // An exception from the body still closes the transaction before it travels on; otherwise
        // the connection would stay inside it.
        endTransaction(conn, false);
        throw;
    }
    // The body called BeginTrans() without CommitTrans() or RollbackTrans(). Its queued writes
    // were not sent, so committing would lose them silently; they are dropped and the whole
    // transaction is rolled back.
    if (collecting_) {
        RollbackTrans();
        fail(QString::fromLatin1(DbErrc::Transaction), QStringLiteral("writes were left collected in the transaction"));
        commit = false;
    }
    return endTransaction(conn, commit);
}

// Returns true only when COMMIT was sent and succeeded. A body that returns false without an error
// is rolled back too, and the error fields then keep whatever they held.
bool DBAccessor::endTransaction(DbConnection *conn, bool commit)
{
    // The body may have destroyed the connection; the guarded pointer in RunInTransaction() is
    // then null and there is nothing left to roll back.
    if (!conn) {
        fail(QString::fromLatin1(DbErrc::NotConnected), QStringLiteral("the connection went away in the transaction"));
        return false;
    }
    bool failed = conn->txFailed_;
    if (failed) {
        // The call that failed the transaction says why, not the calls refused after it.
        errCode_ = conn->txErrorCode_;
        errText_ = conn->txErrorText_;
    } else if (!conn->transactionUsable()) {
        failed = true;
        fail(QString::fromLatin1(DbErrc::Transaction), QStringLiteral("the transaction failed or ended on the server"));
    }
    // Cleared before COMMIT, so an error from the COMMIT itself is recorded as an ordinary one and
    // does not mark a transaction that is ending.
    conn->txOpen_ = false;
    conn->txFailed_ = false;
    bool committed = false;
    if (conn->isOpen()) {
        QSqlDatabase db = conn->database();
        if (commit && !failed) {
            QSqlQuery q(db);
            committed = q.exec(QStringLiteral("COMMIT"));
            if (!committed) fail(errorCode(q.lastError()), q.lastError().text());
        }
        if (!committed) {
            QSqlQuery rb(db);
            rb.exec(QStringLiteral("ROLLBACK"));
        }
    }
    // Only now, with the transaction closed, may the queries kept by keepFailed() be released.
    conn->txFailedQueries_.clear();
    if (!committed) {
        // A rolled-back ALTER or SET is undone: neither the cached columns nor the session's time-out
        // can be trusted.
        columnCache_.clear();
        conn->currentTimeout_ = -1;
        conn->checkAlive();
    }
    return committed;
}

// ---------------- collected writes ----------------

void DBAccessor::BeginTrans()
{
    // Sends nothing to the database: from now on writes only gather in memory. Calling it again
    // drops what was queued before.
    collecting_ = true;
    queue_.clear();
}

void DBAccessor::RollbackTrans()
{
    collecting_ = false;
    queue_.clear();
}

void DBAccessor::CommitTrans()
{
    // The batch is copied and the collecting state ended before anything runs. A commit that
    // throws therefore leaves the accessor in its normal state with the batch gone, and the caller
    // must collect the writes again to retry.
    const QList<SqlStatement> batch = queue_;
    collecting_ = false;
    queue_.clear();
    // An empty commit succeeds even without a connection.
    if (batch.isEmpty()) return;
    if (!ready()) throw DbError(errCode_, errText_);
    // Several statements run all or nothing here; inside RunInTransaction() they join the open
    // transaction and become final only with its COMMIT.
    if (!runAll(batch, nullptr)) throw DbError(errCode_, errText_);
}
