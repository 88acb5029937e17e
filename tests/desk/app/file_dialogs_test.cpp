// The desk's file dialogs list a folder holding the live embedded database without opening its files:
// opening and closing one would drop the process's POSIX locks on it, and another program could then
// take the database for unused while the desk still has it open.

#include "app/file_dialogs.h"
#include "data/dbaccessor.h"
#include "data/dbconnection.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The POSIX locks this process holds on a file, as /proc/locks lists them.
int locksHeldOn(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    QFile f(QStringLiteral("/proc/locks"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    const QByteArray inode = ':' + QByteArray::number(qulonglong(st.st_ino)) + ' ';
    int n = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 6 && parts.at(1) == "POSIX" && parts.at(4) == pid && (parts.at(5) + ' ').endsWith(inode))
            ++n;
    }
    return n;
}

TEST(FileDialogs, BrowsingTheDatabaseFolderKeepsTheDatabaseLocks)
{
    if (!QFile::exists(QStringLiteral("/proc/locks"))) GTEST_SKIP() << "no /proc/locks";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dbFile = dir.filePath(QStringLiteral("desk.db"));
    DbConnection conn;
    ASSERT_TRUE(conn.openSqlite(dbFile)) << conn.lastError().toStdString();
    DBAccessor dba(&conn);
    ASSERT_TRUE(dba.ExecuteSql(QStringLiteral("CREATE TABLE T (X INTEGER)")));
    ASSERT_TRUE(dba.ExecuteSql(QStringLiteral("INSERT INTO T (X) VALUES (1)")));
    QString value;
    ASSERT_TRUE(dba.ReadSimpleResult(QStringLiteral("SELECT X FROM T"), {}, value));
    const int dbLocks = locksHeldOn(dbFile);
    const int shmLocks = locksHeldOn(dbFile + QStringLiteral("-shm"));
    ASSERT_GT(dbLocks + shmLocks, 0) << "the open WAL database holds no lock to watch";

    QFileDialog dlg(nullptr, QString(), dir.path(), QStringLiteral("电子表格文件 (*.xlsx *.xls);;所有文件 (*)"));
    filedialogs::makeSafe(dlg);
    dlg.selectNameFilter(QStringLiteral("所有文件 (*)"));
    dlg.show();
    auto *model = dlg.findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr);
    // Wait until the dialog lists the database files, then ask for their types and icons as the view does.
    QDeadlineTimer deadline(5000);
    QModelIndex db;
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        db = model->index(dbFile);
        if (db.isValid() && model->rowCount(model->index(dir.path())) >= 2) break;
    }
    ASSERT_TRUE(db.isValid());
    for (int row = 0; row < model->rowCount(db.parent()); ++row) {
        const QModelIndex i = model->index(row, 0, db.parent());
        model->data(i, Qt::DecorationRole);
        model->data(model->index(row, 2, db.parent()), Qt::DisplayRole);
    }
    QDeadlineTimer settle(1000);
    while (!settle.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(model->data(model->index(dbFile, 2)).toString(), QStringLiteral("DB 文件"));
    dlg.close();

    EXPECT_EQ(locksHeldOn(dbFile), dbLocks);
    EXPECT_EQ(locksHeldOn(dbFile + QStringLiteral("-shm")), shmLocks);
    conn.close();
}

}  // namespace
