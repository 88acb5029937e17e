/*
 * Gives each test a private database: a file in a temporary folder for SQLite, or a newly created
 * schema for PostgreSQL. open() connects, lets Schema::ensureSchema prepare the database and only
 * then creates the accessor that count() and the tests use. A second connection, admin_, creates
 * the PostgreSQL schema and stays open so that the destructor can drop it.
 */
#include "test_db.h"

#include "data/schema.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

void ensureCoreApp()
{
    if (QCoreApplication::instance()) return;
    // QCoreApplication keeps references to argc and argv, so they must live as long as the
    // application object.
    static int argc = 1;
    static char name[] = "test_desk_records";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

TestDb::~TestDb()
{
    // The accessor holds a raw pointer to the connection and goes first. The working connection
    // closes before the drop so that it holds no locks on the schema.
    dba_.reset();
    if (conn_) conn_->close();
    if (admin_ && !schema_.isEmpty()) {
        {
            // The inner block destroys the query before its connection is closed.
            QSqlQuery q(admin_->database());
            q.exec(QStringLiteral("SET client_min_messages TO warning"));
            q.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema_));
        }
        admin_->close();
    }
}

QString TestDb::pgConnInfo()
{
    return qEnvironmentVariable("TALLYO_TEST_PG");
}

bool TestDb::open(Backend backend, QString &error)
{
    ensureCoreApp();
    conn_ = std::make_unique<DbConnection>();
    if (backend == Backend::SQLite) {
        if (!dir_.isValid()) {
            error = QStringLiteral("no temporary folder");
            return false;
        }
        if (!conn_->openSqlite(dir_.filePath(QStringLiteral("records.db")))) {
            error = conn_->lastError();
            return false;
        }
    } else {
        PgParams params;
        if (!PgParams::fromConnInfo(pgConnInfo(), params)) {
            error = QStringLiteral("TALLYO_TEST_PG is malformed");
            return false;
        }
        admin_ = std::make_unique<DbConnection>();
        if (!admin_->openPostgres(params)) {
            error = admin_->lastError();
            return false;
        }
        // A random name keeps parallel runs on one server apart.
        const QString name = QStringLiteral("rec_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        // DDL cannot be a prepared statement on PostgreSQL, so it goes straight to the driver.
        QSqlQuery q(admin_->database());
        if (!q.exec(QStringLiteral("CREATE SCHEMA %1").arg(name))) {
            error = q.lastError().text();
            return false;
        }
        // Set only after CREATE SCHEMA succeeds, so the destructor never drops a schema this
        // object did not create.
        schema_ = name;
        params.schema = name;
        if (!conn_->openPostgres(params)) {
            error = conn_->lastError();
            return false;
        }
    }
    if (!Schema::ensureSchema(*conn_, nullptr, &error)) return false;
    dba_ = std::make_unique<DBAccessor>(conn_.get());
    return true;
}

// Table and condition become part of the SQL text; values belong in binds. A failed query gives
// -1, which no real count can equal.
int TestDb::count(const QString &table, const QString &where, const QVariantList &binds)
{
    QString n;
    QString sql = QStringLiteral("SELECT count(*) FROM ") + table;
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    if (!dba_->ReadSimpleResult(sql, binds, n)) return -1;
    return n.toInt();
}
