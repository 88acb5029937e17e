#pragma once
// Test database for data-layer tests: an SQLite file in a temporary folder, or a fresh PostgreSQL schema
// (from TALLYO_TEST_PG, a libpq conninfo string) that is dropped again when the TestDb goes away, so test
// programs may run in parallel. Header-only so other test folders can use it too.

#include "data/dbconnection.h"
#include "data/schema.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace testdb {

inline void ensureApp()
{
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "tallyo-tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

inline QString pgConnInfo()
{
    return qEnvironmentVariable("TALLYO_TEST_PG");
}

inline const char *backendName(Backend b)
{
    return b == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

class TestDb {
public:
    explicit TestDb(Backend b) : backend_(b) { ensureApp(); }
    ~TestDb() { drop(); }
    TestDb(const TestDb &) = delete;
    TestDb &operator=(const TestDb &) = delete;

    // True when this backend is not configured (the caller skips with a message).
    bool unavailable() const { return backend_ == Backend::PostgreSQL && pgConnInfo().isEmpty(); }

    // Opens a fresh, empty database; with createSchema the desk's tables and built-in rows are created.
    // Failures are reported as test failures.
    ::testing::AssertionResult open(bool createSchema = true)
    {
        if (backend_ == Backend::SQLite) {
            dir_ = std::make_unique<QTemporaryDir>();
            if (!dir_->isValid()) return ::testing::AssertionFailure() << "no temporary folder";
            path_ = dir_->filePath(QStringLiteral("test.db"));
            conn_ = std::make_unique<DbConnection>();
            if (!conn_->openSqlite(path_)) return ::testing::AssertionFailure() << conn_->lastError().toStdString();
        } else {
            if (!PgParams::fromConnInfo(pgConnInfo(), pg_))
                return ::testing::AssertionFailure() << "TALLYO_TEST_PG is not a valid conninfo string";
            admin_ = std::make_unique<DbConnection>();
            if (!admin_->openPostgres(pg_))
                return ::testing::AssertionFailure()
                       << "cannot reach TALLYO_TEST_PG: " << admin_->lastError().toStdString();
            schema_ = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128);
            {
                QSqlQuery q(admin_->database());
                if (!q.exec(QStringLiteral("CREATE SCHEMA ") + schema_))
                    return ::testing::AssertionFailure() << "cannot create a test schema";
            }
            pg_.schema = schema_;
            conn_ = std::make_unique<DbConnection>();
            if (!conn_->openPostgres(pg_)) return ::testing::AssertionFailure() << conn_->lastError().toStdString();
        }
        if (createSchema) {
            QString err;
            if (!Schema::ensureSchema(*conn_, nullptr, &err)) return ::testing::AssertionFailure() << err.toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    // A second connection to the same database (same schema on PostgreSQL).
    std::unique_ptr<DbConnection> reopen() const
    {
        auto c = std::make_unique<DbConnection>();
        if (backend_ == Backend::SQLite)
            c->openSqlite(path_);
        else
            c->openPostgres(pg_);
        return c;
    }

    DbConnection &conn() { return *conn_; }
    Backend backend() const { return backend_; }
    const QString &sqlitePath() const { return path_; }
    const PgParams &pgParams() const { return pg_; }

private:
    void drop()
    {
        if (conn_) conn_->close();
        conn_.reset();
        if (admin_ && !schema_.isEmpty()) {
            QSqlQuery q(admin_->database());
            q.exec(QStringLiteral("SET client_min_messages TO warning"));
            q.exec(QStringLiteral("DROP SCHEMA ") + schema_ + QStringLiteral(" CASCADE"));
        }
        admin_.reset();
    }

    Backend backend_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<DbConnection> conn_;
    std::unique_ptr<DbConnection> admin_;
    QString path_;
    QString schema_;
    PgParams pg_;
};

}  // namespace testdb
