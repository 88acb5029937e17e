#pragma once

// The database a desk benchmark runs on: an embedded SQLite file in a temporary folder, or a schema of its
// own on the server TALLYO_TEST_PG names, dropped again at the end so no run leaves one behind. Each benchmark
// file derives its fixture from BenchDb, fills it in its build(Backend), and reaches it through
// cachedDatabase<Fixture>(), which builds it once per backend and keeps it for the other benchmarks.

#include "data/dbaccessor.h"
#include "data/dbconnection.h"
#include "data/schema.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

struct BenchDb {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<DbConnection> conn;
    std::unique_ptr<DbConnection> admin;
    std::unique_ptr<DBAccessor> dba;
    QString schema;
    QString error;

    // An empty register with the desk's tables: the file fileName on SQLite, a new schema named schemaPrefix
    // and a random suffix on PostgreSQL.
    bool open(Backend b, const QString &fileName, const QString &schemaPrefix)
    {
        conn = std::make_unique<DbConnection>();
        if (b == Backend::SQLite) {
            dir = std::make_unique<QTemporaryDir>();
            if (!dir->isValid()) return fail(QStringLiteral("cannot make a temporary folder"));
            if (!conn->openSqlite(dir->filePath(fileName))) return fail(conn->lastError());
        } else {
            PgParams p;
            if (!PgParams::fromConnInfo(qEnvironmentVariable("TALLYO_TEST_PG"), p))
                return fail(QStringLiteral("bad TALLYO_TEST_PG"));
            admin = std::make_unique<DbConnection>();
            if (!admin->openPostgres(p)) return fail(admin->lastError());
            schema = schemaPrefix + QUuid::createUuid().toString(QUuid::Id128);
            QSqlQuery q(admin->database());
            if (!q.exec(QStringLiteral("CREATE SCHEMA ") + schema)) return fail(QStringLiteral("cannot create schema"));
            p.schema = schema;
            if (!conn->openPostgres(p)) return fail(conn->lastError());
        }
        QString err;
        if (!Schema::ensureSchema(*conn, nullptr, &err)) return fail(err);
        dba = std::make_unique<DBAccessor>(conn.get());
        return true;
    }

    bool fail(const QString &e)
    {
        error = e;
        return false;
    }

    // Closes the register and drops its schema; a fixture holding more on top of dba releases that first and
    // then calls this.
    void drop()
    {
        dba.reset();
        if (conn) conn->close();
        if (admin && !schema.isEmpty()) {
            QSqlQuery q(admin->database());
            q.exec(QStringLiteral("SET client_min_messages TO warning"));
            q.exec(QStringLiteral("DROP SCHEMA ") + schema + QStringLiteral(" CASCADE"));
        }
        admin.reset();
        conn.reset();
        dir.reset();
    }
};

// One fixture per backend: [0] SQLite, [1] PostgreSQL.
template<class Fixture>
inline Fixture *g_benchDbs[2] = {nullptr, nullptr};

// Drops and frees the fixtures built so far; again later it does nothing. Also registered with std::atexit
// once the first one is built, after Qt's SQL layer has made its globals, so it runs before they go away. A
// program whose application object lives in main's frame must call it itself before main returns.
template<class Fixture>
void dropCachedDatabases()
{
    for (Fixture *&d : g_benchDbs<Fixture>) {
        if (d) d->drop();
        delete d;
        d = nullptr;
    }
}

// The fixture of the backend, built on first use; null, with the benchmark skipped, when PostgreSQL is asked
// for without TALLYO_TEST_PG, when there is no application object, or when the build fails ("cannot build "
// and what, then the reason).
template<class Fixture>
Fixture *cachedDatabase(benchmark::State &state, Backend b, const char *what = "the database")
{
    if (b == Backend::PostgreSQL && qEnvironmentVariableIsEmpty("TALLYO_TEST_PG")) {
        state.SkipWithError("TALLYO_TEST_PG is not set");
        return nullptr;
    }
    if (!QCoreApplication::instance()) {
        state.SkipWithError("no application object");
        return nullptr;
    }
    Fixture *&slot = g_benchDbs<Fixture>[b == Backend::SQLite ? 0 : 1];
    if (!slot) {
        slot = new Fixture;
        if (!slot->build(b)) {
            state.SkipWithError(("cannot build " + QString::fromUtf8(what) + ": " + slot->error).toStdString().c_str());
            slot->drop();
            delete slot;
            slot = nullptr;
            return nullptr;
        }
        static const bool registered = std::atexit(dropCachedDatabases<Fixture>) == 0;
        (void)registered;
    }
    return slot;
}
