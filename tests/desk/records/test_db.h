#pragma once
// A throw-away database for record tests: SQLite in a temporary folder, or a fresh schema on the
// PostgreSQL server named by TALLYO_TEST_PG (dropped again afterwards).

#include "data/dbaccessor.h"
#include "data/dbconnection.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Creates the QCoreApplication the connections' timers need (once per test program).
void ensureCoreApp();

class TestDb {
public:
    TestDb() = default;
    ~TestDb();
    TestDb(const TestDb &) = delete;
    TestDb &operator=(const TestDb &) = delete;

    // TALLYO_TEST_PG, empty when unset.
    static QString pgConnInfo();

    // Opens a new database with the desk's schema; false with error set on failure.
    bool open(Backend backend, QString &error);

    DbConnection &conn() { return *conn_; }
    DBAccessor &dba() { return *dba_; }
    const Dialect &dialect() const { return conn_->dialect(); }

    // Number of rows of `table` that `where` (bound values) selects; -1 on failure.
    int count(const QString &table, const QString &where = {}, const QVariantList &binds = {});

private:
    QTemporaryDir dir_;
    std::unique_ptr<DbConnection> admin_;
    std::unique_ptr<DbConnection> conn_;
    std::unique_ptr<DBAccessor> dba_;
    QString schema_;
};
