/*
 * SetUp opens the database for the backend given as test parameter, puts an accessor on its
 * connection and creates the matching backup object with the scratch folder as program folder, so
 * relative backup names land there. The row helpers go through that one accessor and turn a
 * failing statement into a test failure with its SQL.
 */
#pragma once
// A test database of either backend with a backup object for it, a scratch folder for files, and small
// helpers to write and read rows through the fixture's own connection.

#include "backup/database_backup.h"
#include "backup/pg_backup.h"
#include "data/dbaccessor.h"
#include "desk/data/testdb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace backuptest {

// A file that cannot be opened gives the same empty result as an empty file.
inline QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
inline bool write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

class BackupTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        db_ = std::make_unique<testdb::TestDb>(GetParam());
        // The skip returns from this method at once, so the accessor and the backup object stay
        // null. A derived SetUp has to check for this itself.
        if (db_->unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set; PostgreSQL cases skipped";
        ASSERT_TRUE(db_->open());
        ASSERT_TRUE(dir_.isValid());
        dba_ = std::make_unique<DBAccessor>(&db_->conn());
        options_.programDir = dir_.path();
        backup_ = DatabaseBackup::create(db_->conn(), options_);
        // The cast gives null for SQLite. One second keeps tests short when they hold a lock on
        // purpose.
        if (auto *pg = dynamic_cast<PgBackup *>(backup_.get())) pg->setLockTimeoutSeconds(1);
    }

    bool sqlite() const { return GetParam() == Backend::SQLite; }
    QString file(const QString &name) const { return dir_.filePath(name); }
    DBAccessor &dba() { return *dba_; }
    DatabaseBackup &backup() { return *backup_; }

    bool exec(const QString &sql, const QVariantList &binds = {})
    {
        const bool ok = dba().ExecuteCommand(sql, binds);
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << dba().lastErrorText().toStdString();
        return ok;
    }
    QString scalar(const QString &sql, const QVariantList &binds = {})
    {
        QString v;
        EXPECT_TRUE(dba().ReadSimpleResult(sql, binds, v)) << sql.toStdString();
        return v;
    }
    int persons(const QString &empNo)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM Employee WHERE EmpNo = ?"), {empNo}).toInt();
    }
    // Members are destroyed from the bottom up, so the backup object and the accessor go before
    // the connection they work on.
    std::unique_ptr<testdb::TestDb> db_;
    QTemporaryDir dir_;
    BackupOptions options_;
    std::unique_ptr<DBAccessor> dba_;
    std::unique_ptr<DatabaseBackup> backup_;
};

inline std::string backendParamName(const ::testing::TestParamInfo<Backend> &i)
{
    return testdb::backendName(i.param);
}

}  // namespace backuptest
