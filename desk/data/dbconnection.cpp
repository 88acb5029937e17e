/*
 * Runs one database session, an SQLite file or a PostgreSQL server, on a Qt connection registered
 * under a name unique to the object. open() picks the backend; openSqlite() and openPostgres()
 * first call close(), then register, open and configure the session, and unregister it again if
 * that fails. checkAlive() tests the link after a failed statement, and a lost one goes through
 * lost(), which clears open_ and emits the signal but leaves the Qt connection registered until
 * close(). Handles and queries must be gone before removeDatabase(), so they live in inner blocks.
 */
#include "data/dbconnection.h"

#include "data/dberror.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

namespace {
// Qt's connection registry is process-wide and adding a name twice replaces the first connection,
// so each object needs its own number. Atomic because objects may be created on several threads;
// only uniqueness matters, hence the relaxed order.
QAtomicInt g_connCounter;
constexpr int kHeartbeatMs = 150 * 1000;
// Also the SQLite busy time-out, where it becomes 10 * 1000 = 10000 ms.
constexpr int kConnectTimeoutSec = 10;

// Unquotes a conninfo value ('…' with \' and \\ escapes).
bool readConnInfoValue(const QString &s, qsizetype &i, QString &out)
{
    out.clear();
    if (i < s.size() && s.at(i) == QLatin1Char('\'')) {
        ++i;
        while (i < s.size()) {
            const QChar c = s.at(i++);
            // A backslash takes the next character literally, so 'it\'s' gives it's. On return i
            // stands just past the closing quote.
            if (c == QLatin1Char('\\') && i < s.size())
                out.append(s.at(i++));
            else if (c == QLatin1Char('\''))
                return true;
            else
                out.append(c);
        }
        return false;
    }
    // An unquoted value ends at white space or the end of the text, so a trailing "password="
    // yields an empty value and still succeeds.
    while (i < s.size() && !s.at(i).isSpace()) {
        const QChar c = s.at(i++);
        if (c == QLatin1Char('\\') && i < s.size())
            out.append(s.at(i++));
        else
            out.append(c);
    }
    return true;
}

// Inverse of the quoted form read above: it's becomes 'it\'s'. Backslashes are doubled first; the
// other order would double the ones just added before the quotes.
QString quoteConnValue(const QString &v)
{
    QString e = v;
    e.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + e + QLatin1Char('\'');
}

// A database id names a file in the program folder for the embedded database: no path, no hidden file.
bool validDatabaseId(const QString &databaseId)
{
    // The leading-dot test also rejects "..". open() applies this rule to server database names as
    // well.
    return !databaseId.isEmpty() && !databaseId.contains(QLatin1Char('/')) && !databaseId.contains(QLatin1Char('\\')) &&
           !databaseId.startsWith(QLatin1Char('.'));
}

// The driver hands out its PGconn pointer, registered under the struct's name; null for another driver.
PGconn *pgConnOf(const QSqlDatabase &db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    const bool isPgConn =
        h.isValid() && (qstrcmp(h.typeName(), "pg_conn*") == 0 || qstrcmp(h.typeName(), "PGconn*") == 0);
    // The variant holds the pointer itself, so its data is the address of a PGconn pointer. The
    // driver keeps ownership: the result must not be finished here or used after the connection
    // closes.
    return isPgConn ? *static_cast<PGconn *const *>(h.constData()) : nullptr;
}

}  // namespace

bool PgParams::fromConnInfo(const QString &conninfo, PgParams &out)
{
    // Parsing fills a local copy, so a malformed string leaves out untouched, while keys that are
    // not given get the struct's defaults, such as port 5432.
    PgParams p;
    qsizetype i = 0;
    const QString &s = conninfo;
    while (true) {
        while (i < s.size() && s.at(i).isSpace()) ++i;
        if (i >= s.size()) break;
        const qsizetype eq = s.indexOf(QLatin1Char('='), i);
        if (eq < 0) return false;
        // For "host = db port=5433" the first key is "host " and trims to "host"; the value "db"
        // ends at the space, where the next round starts. A repeated key overwrites the earlier
        // value, and unknown keys are skipped.
        const QString key = s.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < s.size() && s.at(i).isSpace()) ++i;
        QString value;
        if (!readConnInfoValue(s, i, value)) return false;
        if (key == QLatin1String("host") || key == QLatin1String("hostaddr"))
            p.host = value;
        else if (key == QLatin1String("port")) {
            bool ok = false;
            p.port = value.toInt(&ok);
            if (!ok || p.port <= 0 || p.port > 65535) return false;
        } else if (key == QLatin1String("dbname"))
            p.dbName = value;
        else if (key == QLatin1String("user"))
            p.user = value;
        else if (key == QLatin1String("password"))
            p.password = value;
        else if (key == QLatin1String("sslmode"))
            p.sslMode = value;
        else if (key.isEmpty())
            return false;
    }
    out = p;
    return true;
}

DbConnection::DbConnection(QObject *parent) : QObject(parent)
{
    connName_ = QStringLiteral("tallyo_db_%1").arg(g_connCounter.fetchAndAddRelaxed(1));
    heartbeat_.setInterval(kHeartbeatMs);
    connect(&heartbeat_, &QTimer::timeout, this, &DbConnection::heartbeat);
}

DbConnection::~DbConnection()
{
    close();
}

QSqlDatabase DbConnection::database() const
{
    // The false keeps Qt from reopening a closed connection behind this class's back.
    return QSqlDatabase::database(connName_, false);
}

bool DbConnection::isOpen() const
{
    return open_;
}

bool DbConnection::openSqlite(const QString &filePath)
{
    close();
    dialect_ = Dialect(Backend::SQLite);
    filePath_ = QFileInfo(filePath).absoluteFilePath();
    pg_ = PgParams{};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connName_);
        db.setDatabaseName(filePath_);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kConnectTimeoutSec * 1000));
        if (!db.open()) {
            error_ = db.lastError().text();
        } else {
            QSqlQuery q(db);
            bool ok = q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            if (ok && q.next() &&
                q.value(QStringLiteral("journal_mode")).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) !=
                    0)
                ok = false;
            ok = ok && q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
            if (!ok) {
                error_ = QStringLiteral("cannot switch the database to WAL mode: ") + q.lastError().text();
            } else {
                open_ = true;
            }
        }
    }
    if (!open_) {
        QSqlDatabase::removeDatabase(connName_);
        return false;
    }
    // No time-out counts as applied yet, so the first applyTimeout() with zero or more seconds
    // sends its statement.
    currentTimeout_ = -1;
    return true;
}

bool DbConnection::openPostgres(const PgParams &params)
{
    close();
    dialect_ = Dialect(Backend::PostgreSQL);
    filePath_.clear();
    pg_ = params;
    // Checked before anything is registered, so this early return has no connection to remove.
    if (!params.schema.isEmpty() && !Dialect::isValidIdentifier(params.schema)) {
        error_ = QStringLiteral("invalid schema name");
        return false;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connName_);
        db.setHostName(params.host);
        db.setPort(params.port);
        db.setDatabaseName(params.dbName);
        db.setUserName(params.user);
        if (!params.password.isEmpty()) db.setPassword(params.password);
        QString opts = QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSec);
        if (!params.sslMode.isEmpty()) opts += QStringLiteral(";sslmode=") + quoteConnValue(params.sslMode);
        db.setConnectOptions(opts);
        if (!db.open()) {
            // The driver's text never carries the password.
            error_ = db.lastError().text();
        } else {
            QSqlQuery q(db);
            bool ok = true;
            // Set once per session; unqualified table names in later statements then resolve in
            // this schema.
            if (!params.schema.isEmpty())
                ok = q.exec(QStringLiteral("SET search_path TO ") + dialect_.quoteIdentifier(params.schema));
            ok = ok && q.exec(QStringLiteral("SET client_encoding TO 'UTF8'"));
            if (!ok)
                error_ = q.lastError().text();
            else
                open_ = true;
        }
    }
    if (!open_) {
        QSqlDatabase::removeDatabase(connName_);
        return false;
    }
    currentTimeout_ = -1;
    heartbeat_.start();
    return true;
}

bool DbConnection::openLike(const DbConnection &other)
{
    // Opening would begin with close() and end this very session, so its present state is reported
    // instead.
    if (&other == this) return open_;
    if (other.backend() == Backend::SQLite) {
        if (other.filePath_.isEmpty()) {
            error_ = QStringLiteral("no database file to open");
            return false;
        }
        return openSqlite(other.filePath_);
    }
    const PgParams params = other.pg_;
    return openPostgres(params);
}

bool PgParams::setNodeAddress(const QString &node)
{
    auto readPort = [this](const QString &text) {
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || value <= 0 || value > 65535) return false;
        port = value;
        return true;
    };
    if (node.startsWith(QLatin1Char('['))) {
        // For "[::1]:5433" the bracket is at 4, rest is ":5433" and the host is the 3 characters
        // "::1". A position below 2 means "[]" or no closing bracket.
        const qsizetype close = node.indexOf(QLatin1Char(']'));
        if (close < 2) return false;
        const QString rest = node.mid(close + 1);
        // readPort() runs before host is assigned, so a bad port leaves both fields as they were.
        if (!rest.isEmpty() && (!rest.startsWith(QLatin1Char(':')) || !readPort(rest.mid(1)))) return false;
        host = node.mid(1, close - 1);
        return true;
    }
    if (node.isEmpty() || node.contains(QLatin1Char(']'))) return false;
    const qsizetype colon = node.lastIndexOf(QLatin1Char(':'));
    // Exactly one colon separates a port, as in "db:5433"; "::1" has two and is taken whole as the
    // host.
    if (colon > 0 && node.count(QLatin1Char(':')) == 1) {
        if (!readPort(node.mid(colon + 1))) return false;
        host = node.left(colon);
        return true;
    }
    host = node;
    return true;
}

bool DbConnection::open(const QString &nodeAddress, const QString &databaseId, const QString &programDir,
                        const QString &user, const QString &password, const QString &sslMode)
{
    const QString node = nodeAddress.trimmed();
    if (!validDatabaseId(databaseId)) {
        error_ = QStringLiteral("invalid database id");
        return false;
    }
    // The id has already passed, so an empty path can only mean a server address. With node
    // "local", id "books" and folder "/opt/desk" the file is "/opt/desk/books.db".
    const QString file = embeddedFilePath(node, databaseId, programDir);
    if (!file.isEmpty()) return openSqlite(file);
    PgParams p;
    if (!p.setNodeAddress(node)) {
        error_ = QStringLiteral("invalid node address");
        return false;
    }
    p.dbName = databaseId;
    p.user = user;
    p.password = password;
    p.sslMode = sslMode;
    return openPostgres(p);
}

QString DbConnection::embeddedFilePath(const QString &nodeAddress, const QString &databaseId, const QString &programDir)
{
    const QString node = nodeAddress.trimmed();
    if (!node.isEmpty() && node.compare(QLatin1String("local"), Qt::CaseInsensitive) != 0) return {};
    if (!validDatabaseId(databaseId)) return {};
    return QDir(programDir).filePath(databaseId + QStringLiteral(".db"));
}

void DbConnection::close()
{
    heartbeat_.stop();
    // An open transaction ends with the session: what its body does from here on must fail, not run
    // outside it on a session opened again.
    if (txOpen_ && !txFailed_) {
        txFailed_ = true;
        txErrorCode_ = QString::fromLatin1(DbErrc::NotConnected);
        txErrorText_ = QStringLiteral("the connection was closed in the transaction");
    }
    // These queries still refer to the driver connection and must be freed before it is closed and
    // removed.
    txFailedQueries_.clear();
    // Tests the registry, not open_, because lost() clears open_ while the connection is still
    // registered.
    if (QSqlDatabase::contains(connName_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connName_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connName_);
    }
    open_ = false;
    currentTimeout_ = -1;
}

bool DbConnection::applyTimeout(int seconds)
{
    if (!open_) return false;
    if (seconds == currentTimeout_) return true;
    QSqlQuery q(database());
    // Both settings take milliseconds: 30 seconds become 30000, and negative input becomes 0,
    // which on PostgreSQL switches the limit off.
    const int ms = qMax(0, seconds) * 1000;
    const bool ok = dialect_.isPostgres() ? q.exec(QStringLiteral("SET statement_timeout = %1").arg(ms))
                                          : q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(ms));
    if (!ok) {
        error_ = q.lastError().text();
        // The failure may come from a broken link; if so, lost() replaces the error text just
        // stored.
        checkAlive();
        return false;
    }
    currentTimeout_ = seconds;
    return true;
}

bool DbConnection::checkAlive()
{
    if (!open_) return false;
    QSqlDatabase db = database();
    if (!db.isOpen()) {
        lost();
        return false;
    }
    if (dialect_.isPostgres()) {
        PGconn *pg = pgConnOf(db);
        // PQstatus reports what libpq already knows and sends nothing, so it notices a dropped
        // link only after a statement has failed on it.
        if (!pg || PQstatus(pg) == CONNECTION_BAD) {
            lost();
            return false;
        }
    }
    return true;
}

bool DbConnection::transactionUsable() const
{
    if (!open_) return false;
    if (!dialect_.isPostgres()) return true;
    PGconn *pg = pgConnOf(database());
    // libpq tracks this state on the client, so asking costs no round trip.
    return pg && PQtransactionStatus(pg) == PQTRANS_INTRANS;
}

void DbConnection::heartbeat()
{
    if (!open_) return;
    bool ok;
    {
        QSqlQuery q(database());
        ok = q.exec(QStringLiteral("SELECT 1"));
    }
    // A failed probe alone is not a lost link: inside a failed transaction the server refuses
    // SELECT 1 while the connection is still good.
    if (!ok) checkAlive();
}

void DbConnection::lost()
{
    // The driver connection is released by close() (or the destructor), once no query uses it.
    error_ = QStringLiteral("the connection to the database was lost");
    heartbeat_.stop();
    // Cleared before the signal, so slots see isOpen() false and a further checkAlive() returns
    // early without emitting again.
    open_ = false;
    emit disconnected();
}
