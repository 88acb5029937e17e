// Backup, check and restore on both backends: the round trip, the files and paths that are refused
// (with the data left as they were), a backup taken while sign-ins are written, and for PostgreSQL a
// lock held elsewhere, a tool that hangs or is missing, and the password kept out of every argument.

#include "backup_fixture.h"

#include "backup/sqlite_backup.h"
#include "data/dbconnection.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <atomic>
#include <thread>

#include <QThread>

using backuptest::BackupTest;
using backuptest::bytes;
using backuptest::write;

namespace {

const QString kAddPerson = QStringLiteral("INSERT INTO Employee (EmpNo, Name) VALUES (?, ?)");

// A suite name of its own lets these tests be instantiated for both backends, while PgOnly below
// shares the fixture and runs for PostgreSQL alone.
class Backup : public BackupTest {};

TEST_P(Backup, RestoreBringsBackDeletedPersonAndUserColumn)
{
    const Dialect &d = db_->conn().dialect();
    // The column is added at run time, so the restore has to bring back the table's structure as
    // well as its rows.
    ASSERT_TRUE(exec(d.addColumnSql(QStringLiteral("Employee"), QStringLiteral("Hobby"))));
    dba().forgetColumns();
    const QString hobby = d.quoteIdentifier(QStringLiteral("Hobby"));
    ASSERT_TRUE(exec(kAddPerson, {QStringLiteral("1001"), QStringLiteral("张三")}));
    ASSERT_TRUE(exec(QStringLiteral("UPDATE Employee SET %1 = ? WHERE EmpNo = ?").arg(hobby),
                     {QStringLiteral("下棋"), QStringLiteral("1001")}));

    ASSERT_TRUE(backup().BackupDatabase(QStringLiteral("test"), QStringLiteral("  first.bak ")))
        << backup().lastError().toStdString();
    EXPECT_TRUE(QFileInfo(file(QStringLiteral("first.bak"))).isFile()) << "relative paths are taken against the "
                                                                          "program folder, trimmed";
    // Hidden files are listed too, so a temporary file whose name starts with a dot would also be
    // found.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".tmp")).size(), 0)
        << "no temporary file is left beside the backup";
    EXPECT_TRUE(backup().check(file(QStringLiteral("first.bak")))) << backup().lastError().toStdString();

    // The data change in both directions after the backup, one row removed and one added. A
    // restore that merely merged the old rows in would bring 1001 back but leave 2002 standing.
    ASSERT_TRUE(exec(QStringLiteral("DELETE FROM Employee WHERE EmpNo = ?"), {QStringLiteral("1001")}));
    ASSERT_TRUE(exec(kAddPerson, {QStringLiteral("2002"), QStringLiteral("李四")}));

    ASSERT_TRUE(backup().RestoreDatabase(QStringLiteral("test"), file(QStringLiteral("first.bak"))))
        << backup().lastError().toStdString();
    // The result is read over a new connection, so it shows what the database itself now holds and
    // owes nothing to the state of the connection that was open during the restore.
    auto fresh = db_->reopen();
    DBAccessor reader(fresh.get());
    QString v;
    ASSERT_TRUE(reader.ReadSimpleResult(QStringLiteral("SELECT %1 FROM Employee WHERE EmpNo = ?").arg(hobby),
                                        {QStringLiteral("1001")}, v))
        << reader.lastErrorText().toStdString();
    EXPECT_EQ(v, QStringLiteral("下棋"));
    ASSERT_TRUE(reader.ReadSimpleResult(QStringLiteral("SELECT COUNT(*) FROM Employee WHERE EmpNo = ?"),
                                        {QStringLiteral("2002")}, v));
    EXPECT_EQ(v, QStringLiteral("0")) << "a person added after the backup is gone";

    if (sqlite()) {
        // A plain copy of the database file (still marked for WAL) restores as well.
        ASSERT_TRUE(exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        // The checkpoint above moves the contents of the WAL into the main file. Without it the
        // copy could lack rows that are still in the -wal file alone.
        ASSERT_TRUE(QFile::copy(db_->sqlitePath(), file(QStringLiteral("copied.bak"))));
        ASSERT_TRUE(exec(QStringLiteral("DELETE FROM Employee WHERE EmpNo = ?"), {QStringLiteral("1001")}));
        EXPECT_TRUE(backup().RestoreDatabase(QString(), file(QStringLiteral("copied.bak"))))
            << backup().lastError().toStdString();
        EXPECT_EQ(persons(QStringLiteral("1001")), 1);

        // A backup with another page size than the live file's.
        ASSERT_TRUE(exec(QStringLiteral("DELETE FROM Employee WHERE EmpNo = ?"), {QStringLiteral("1001")}));
        {
            // The block ends the life of the database handle and the query before removeDatabase()
            // is called. Qt warns and leaves queries unusable when a connection is removed while
            // something still refers to it.
            QSqlDatabase small = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("small"));
            small.setDatabaseName(file(QStringLiteral("first.bak")));
            ASSERT_TRUE(small.open());
            QSqlQuery q(small);
            // SQLite applies a new page size to an existing file when VACUUM rebuilds it, and not
            // while the file is in WAL mode. The size is therefore read back, or the restore below
            // might run on an unchanged file and prove nothing.
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA page_size=1024")));
            ASSERT_TRUE(q.exec(QStringLiteral("VACUUM")));
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA page_size")) && q.next());
            ASSERT_EQ(q.value(0).toInt(), 1024);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("small"));
        EXPECT_TRUE(backup().RestoreDatabase(QString(), file(QStringLiteral("first.bak"))))
            << backup().lastError().toStdString();
        EXPECT_EQ(persons(QStringLiteral("1001")), 1);
    }

    // A second backup onto the same name replaces the first.
    ASSERT_TRUE(backup().BackupDatabase(QStringLiteral("test"), file(QStringLiteral("first.bak"))));
    EXPECT_TRUE(backup().check(file(QStringLiteral("first.bak"))));
}

// Each bad file is refused with its reason, and the data stay as they were.
TEST_P(Backup, RefusesBadFilesAndKeepsTheData)
{
    ASSERT_TRUE(exec(kAddPerson, {QStringLiteral("keep"), QStringLiteral("在")}));
    const QString good = file(QStringLiteral("good.bak"));
    ASSERT_TRUE(backup().BackupDatabase(QString(), good)) << backup().lastError().toStdString();

    // Backups made from a changed database, which is then put back.
    ASSERT_TRUE(exec(QStringLiteral("UPDATE SchemaVersion SET Version = ?"), {Schema::Version + 1}));
    // This file is a sound backup in every other respect; its schema version is just one above the
    // program's. The live version is set back right after.
    ASSERT_TRUE(backup().BackupDatabase(QString(), file(QStringLiteral("newer.bak"))));
    ASSERT_TRUE(exec(QStringLiteral("UPDATE SchemaVersion SET Version = ?"), {Schema::Version}));
    // The code is kept so that the row can be put back once the backup without it has been made.
    // The other columns of that row then hold their defaults.
    const QString domainRow = scalar(QStringLiteral("SELECT DomainCode FROM Domain"));
    ASSERT_TRUE(exec(QStringLiteral("DELETE FROM Domain")));
    ASSERT_TRUE(backup().BackupDatabase(QString(), file(QStringLiteral("nodomain.bak"))));
    ASSERT_TRUE(exec(QStringLiteral("INSERT INTO Domain (DomainCode) VALUES (?)"), {domainRow}));

    const QByteArray goodBytes = bytes(good);
    ASSERT_TRUE(write(file(QStringLiteral("text.bak")), "这不是备份文件\n"));
    // The first two thirds are kept, so the start of the file still marks it as a backup and the
    // loss shows further in. That is why the expected reason is damage and not an unknown kind of
    // file.
    ASSERT_TRUE(write(file(QStringLiteral("truncated.bak")), goodBytes.left(goodBytes.size() * 2 / 3)));
    {
        // An SQLite file that is not the desk's.
        QSqlDatabase foreign = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        foreign.setDatabaseName(file(QStringLiteral("foreign.bak")));
        ASSERT_TRUE(foreign.open());
        // The table has a name the desk uses too, so looking for Employee alone would not be
        // enough to tell this file from a backup.
        QSqlQuery(foreign).exec(QStringLiteral("CREATE TABLE Employee (EmpNo varchar(50))"));
        foreign.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    // The other backend's file: an embedded backup for PostgreSQL, an archive's header for SQLite.
    QString other = file(QStringLiteral("other.bak"));
    testdb::TestDb lite(Backend::SQLite);
    if (sqlite()) {
        // The length is given because the literal contains a zero byte, where the constructor
        // would otherwise stop: five letters and eight more bytes make 13. The zeros after it give
        // the file some body.
        ASSERT_TRUE(write(other, QByteArray("PGDMP\x01\x0e\x00\x04\x08\x01\x01\x01", 13) + QByteArray(200, '\0')));
    } else {
        ASSERT_TRUE(lite.open());
        SqliteBackup liteBackup(lite.sqlitePath(), options_);
        ASSERT_TRUE(liteBackup.BackupDatabase(QString(), other)) << liteBackup.lastError().toStdString();
    }

    // The expected reason for foreign.bak depends on the backend under test: for PostgreSQL an
    // SQLite file already belongs to the other backend, whatever tables it holds.
    const struct {
        const char *name;
        QString reason;  // the start of lastError()
    } cases[] = {
        {"text.bak", DatabaseBackup::notABackupText()},
        {"truncated.bak", DatabaseBackup::damagedText()},
        {"foreign.bak", sqlite() ? DatabaseBackup::notABackupText() : DatabaseBackup::otherBackendText()},
        {"newer.bak", DatabaseBackup::newerText()},
        {"nodomain.bak", QStringLiteral("备份文件中的使用单位信息不完整。")},
        {"other.bak", DatabaseBackup::otherBackendText()},
        {"missing.bak", QStringLiteral("所选文件不存在。")},
    };
    // check() and RestoreDatabase() must both refuse with the same reason. Only the start of the
    // text is compared, which leaves room for details after it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name));
        EXPECT_FALSE(backup().check(path));
        EXPECT_TRUE(backup().lastError().startsWith(c.reason)) << backup().lastError().toStdString();
        // This row is newer than all the backups and carries the file's name. Had the refused
        // restore replaced the data after all, the row would be missing from the count below.
        ASSERT_TRUE(exec(kAddPerson, {QString::fromLatin1(c.name), QStringLiteral("后加")}));
        EXPECT_FALSE(backup().RestoreDatabase(QString(), path));
        EXPECT_TRUE(backup().lastError().startsWith(c.reason)) << backup().lastError().toStdString();
        EXPECT_EQ(persons(QString::fromLatin1(c.name)), 1) << "the data are unchanged";
        EXPECT_EQ(persons(QStringLiteral("keep")), 1);
    }
    EXPECT_EQ(bytes(good), goodBytes) << "the chosen file is only read";
}

TEST_P(Backup, RefusesBadTargets)
{
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("sub")));
    // A blank name, an existing folder, a folder that does not exist, and names with a line break
    // or a tab.
    QStringList targets = {QStringLiteral("   "), file(QStringLiteral("sub")), file(QStringLiteral("nowhere/x.bak")),
                           file(QStringLiteral("a\nb.bak")), file(QStringLiteral("tab\t.bak"))};
    if (sqlite()) {
        // The live file, its journal files, and the live file named through a detour.
        const QString live = db_->sqlitePath();
        // The last entry leaves the folder and enters it again: for /tmp/d/live.db it reads
        // /tmp/d/../d/live.db. It names the same file by a different string, so comparing the
        // texts of the two paths would not catch it.
        targets << live << live + QStringLiteral("-wal") << live + QStringLiteral("-shm")
                << QFileInfo(live).absolutePath() + QStringLiteral("/../") + QFileInfo(live).dir().dirName() +
                       QLatin1Char('/') + QFileInfo(live).fileName();
    }
    // Taken before the attempts and compared after them: a refusal that had already opened the
    // target for writing would show here.
    const QByteArray liveBytes = sqlite() ? bytes(db_->sqlitePath()) : QByteArray();
    for (const QString &t : targets) {
        SCOPED_TRACE(t.toStdString());
        EXPECT_FALSE(backup().BackupDatabase(QString(), t));
        EXPECT_FALSE(backup().lastError().isEmpty());
    }
    if (sqlite()) {
        EXPECT_EQ(bytes(db_->sqlitePath()), liveBytes);
    }
    // Names a shell would act on are plain file names here.
    for (const QString &name :
         {QStringLiteral("-rf.bak"), QStringLiteral("$(touch pwned).bak"), QStringLiteral("a;b.bak")}) {
        SCOPED_TRACE(name.toStdString());
        // The names are relative, so they also go through the program folder: the backup must
        // appear there under exactly this name, with nothing in it expanded or split.
        EXPECT_TRUE(backup().BackupDatabase(QString(), name)) << backup().lastError().toStdString();
        EXPECT_TRUE(QFileInfo(file(name)).isFile());
    }
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("pwned"))));
}

// Rows of one table in a backup, each as a map of column to text.
QList<QHash<QString, QString>> backupRows(Backend backend, const QString &path, const QString &table)
{
    QList<QHash<QString, QString>> out;
    if (backend == Backend::SQLite) {
        // Qt keeps connections in a table by name, and adding a second one under the same name
        // replaces the first. A fresh name for every call avoids that.
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            // Read-only opening leaves the backup as it was written and does not create an empty
            // database when the file is missing.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM ") + table));
            while (q.next()) {
                QHash<QString, QString> row;
                // Keys are lower case for both backends, since PostgreSQL folds unquoted names:
                // IsSign is found as "issign" either way.
                for (int i = 0; i < q.record().count(); ++i)
                    row.insert(q.record().fieldName(i).toLower(), q.value(i).toString());
                out << row;
            }
        }
        // This stands outside the block above so that the handle and the query are already gone.
        QSqlDatabase::removeDatabase(name);
        return out;
    }
    // The archive's data, read by pg_restore without any database.
    QProcess p;
    // With a file of "-" and no database named, pg_restore writes the table's data to standard
    // output as a script, which is parsed below.
    p.start(QStringLiteral("/usr/lib/postgresql/15/bin/pg_restore"),
            {QStringLiteral("--data-only"), QStringLiteral("--table=") + table.toLower(), QStringLiteral("--file=-"),
             path});
    EXPECT_TRUE(p.waitForFinished(60000));
    QStringList columns;
    bool inCopy = false;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // A table's data start with a line such as COPY public.smslog (cardid, content) FROM
        // stdin; and end with a line holding just a backslash and a dot. The part in brackets
        // gives the columns "cardid" and "content", and each line in between is one row with its
        // cells separated by tabs.
        if (line.startsWith(QLatin1String("COPY "))) {
            const qsizetype open = line.indexOf(QLatin1Char('(')), close = line.indexOf(QLatin1Char(')'));
            columns =
                line.mid(open + 1, close - open - 1).remove(QLatin1Char('"')).toLower().split(QStringLiteral(", "));
            inCopy = true;
        } else if (line == QLatin1String("\\.")) {
            inCopy = false;
        } else if (inCopy) {
            const QStringList cells = line.split(QLatin1Char('\t'));
            QHash<QString, QString> row;
            // Cells are matched to columns by position, and value() gives an empty text when a
            // line has too few. Escapes are left as they are, so a null appears as \N.
            for (int i = 0; i < columns.size(); ++i) row.insert(columns.at(i), cells.value(i));
            out << row;
        }
    }
    return out;
}

// A writer signs one participant in and logs one SMS per transaction; every backup taken meanwhile holds
// the same set in both tables, so each is one snapshot.
TEST_P(Backup, BackupWhileSigningInIsOneSnapshot)
{
    constexpr int People = 150;
    for (int i = 0; i < People; ++i)
        ASSERT_TRUE(exec(QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo, IsSign) VALUES (1, ?, 0)"),
                         {QStringLiteral("P%1").arg(i)}));
    // Both are shared between the two threads, hence atomic: the test sets the flag and the writer
    // counts its committed transactions.
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    const DbConnection &live = db_->conn();
    std::unique_ptr<QThread> writer(QThread::create([&] {
        // A Qt database connection may be used just in the thread that created it, so the writer
        // opens its own. If that fails it returns at once, the counter stays at zero, and the
        // check on the counter fails the test.
        DbConnection own;
        if (!own.openLike(live)) return;
        DBAccessor w(&own);
        for (int i = 0; i < People && !stop; ++i) {
            const QString no = QStringLiteral("P%1").arg(i);
            // Both statements share one transaction, so no committed state has the sign-in without
            // its log entry. The insert is reached only when the update changed exactly one row;
            // otherwise the function returns false and the pass is not counted.
            const bool ok = w.RunInTransaction([&] {
                int rows = 0;
                return w.ExecuteCommand(QStringLiteral("UPDATE Participants SET IsSign = 1 WHERE MeetingId = 1 AND "
                                                       "EmpNo = ? AND IsSign = 0"),
                                        {no}, &rows) &&
                       rows == 1 &&
                       w.ExecuteCommand(QStringLiteral("INSERT INTO SmsLog (CardId, Content, Num) VALUES (?, ?, 1)"),
                                        {no, QStringLiteral("签到成功")});
            });
            if (ok) ++written;
            // The pauses stretch the 150 sign-ins over at least 300 ms, which gives the backups a
            // chance to fall in the middle of the writing.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        own.close();
    }));
    writer->start();
    QList<QString> files;
    for (int k = 0; k < 4; ++k) {
        const QString f = file(QStringLiteral("snap%1.bak").arg(k));
        // EXPECT and not ASSERT: returning from here would leave the thread running while the
        // local variables it refers to go away.
        EXPECT_TRUE(backup().BackupDatabase(QString(), f)) << backup().lastError().toStdString();
        files << f;
    }
    // The flag comes before the wait, so the writer ends after its current pass and need not work
    // through all 150.
    stop = true;
    writer->wait();
    // Without a single committed sign-in the comparison below would hold trivially, with two empty
    // sets.
    EXPECT_GT(written.load(), 0);
    for (const QString &f : files) {
        SCOPED_TRACE(f.toStdString());
        QSet<QString> signedSet, logged;
        for (const auto &row : backupRows(GetParam(), f, QStringLiteral("Participants")))
            if (row.value(QStringLiteral("issign")) == QLatin1String("1"))
                signedSet.insert(row.value(QStringLiteral("empno")));
        for (const auto &row : backupRows(GetParam(), f, QStringLiteral("SmsLog")))
            logged.insert(row.value(QStringLiteral("cardid")));
        // Had the tables been read at different moments, a sign-in committed in between would
        // appear in one set and not in the other.
        EXPECT_EQ(signedSet, logged);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, Backup, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backuptest::backendParamName);

// Adds a typed pointer to the fixture's own backup object for calls that PostgreSQL alone offers.
// The fixture keeps ownership.
class PgOnly : public BackupTest {
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        // A skip in the base method returns from that method alone. Going on here would find no
        // backup object and turn the skip into a failure.
        if (IsSkipped()) return;
        pg_ = dynamic_cast<PgBackup *>(backup_.get());
        ASSERT_NE(pg_, nullptr);
    }
    PgBackup *pg_ = nullptr;
};

TEST_P(PgOnly, LockHeldElsewhereFailsRestoreAndKeepsData)
{
    ASSERT_TRUE(exec(kAddPerson, {QStringLiteral("1001"), QStringLiteral("张三")}));
    const QString f = file(QStringLiteral("a.bak"));
    ASSERT_TRUE(backup().BackupDatabase(QString(), f)) << backup().lastError().toStdString();
    ASSERT_TRUE(exec(kAddPerson, {QStringLiteral("2002"), QStringLiteral("李四")}));

    auto other = db_->reopen();
    QSqlQuery hold(other->database());
    ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
    // Inside an open transaction even a plain SELECT keeps a shared lock on the table until the
    // end. It conflicts with the exclusive lock that replacing the table takes, so the restore
    // waits, and gives up after the one second set in the fixture.
    ASSERT_TRUE(hold.exec(QStringLiteral("SELECT COUNT(*) FROM Employee")));
    EXPECT_FALSE(backup().RestoreDatabase(QString(), f));
    EXPECT_EQ(backup().lastError(), PgBackup::lockedText());
    // Ending the transaction frees the table; the second restore below depends on it.
    hold.exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(persons(QStringLiteral("2002")), 1);
    EXPECT_EQ(persons(QStringLiteral("1001")), 1);

    // Once the lock is gone the same file restores.
    EXPECT_TRUE(backup().RestoreDatabase(QString(), f)) << backup().lastError().toStdString();
    // This person was added after the backup, so a count of zero shows that the restore really
    // took place this time.
    EXPECT_EQ(persons(QStringLiteral("2002")), 0);
}

TEST_P(PgOnly, PasswordOnlyInPrivatePassFile)
{
    const QString password = db_->pgParams().password;
    struct Seen {
        QStringList args;
        QString passFile;
        bool privateFile = false;
        bool holdsPassword = false;
    };
    QList<Seen> seen;
    // The observer is handed the arguments and environment of each tool run. The pass file has to
    // be examined in here, because it no longer exists once the calls below have returned.
    pg_->setObserver([&](const QString &, const QStringList &args, const QProcessEnvironment &env) {
        Seen s;
        s.args = args;
        s.passFile = env.value(QStringLiteral("PGPASSFILE"));
        const QFileInfo fi(s.passFile);
        // The whole set is compared, so a right for group or others makes it unequal. Qt reports
        // the owner's rights twice for the current user's own file, as Owner and as User, which is
        // why mode 0600 appears as four flags.
        s.privateFile = fi.isFile() && fi.permissions() == (QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ReadUser | QFileDevice::WriteUser);
        s.holdsPassword = bytes(s.passFile).contains(password.toUtf8());
        // PostgreSQL's client library also takes a password from this variable, which would put it
        // in the tool's environment.
        EXPECT_FALSE(env.contains(QStringLiteral("PGPASSWORD")));
        seen << s;
    });
    const QString f = file(QStringLiteral("p.bak"));
    ASSERT_TRUE(backup().BackupDatabase(QString(), f)) << backup().lastError().toStdString();
    ASSERT_TRUE(backup().RestoreDatabase(QString(), f)) << backup().lastError().toStdString();
    ASSERT_GE(seen.size(), 4) << "pg_dump, then pg_restore to list, read and restore";
    for (const Seen &s : seen) {
        SCOPED_TRACE(s.args.join(QLatin1Char(' ')).toStdString());
        // A server may let the test user in without a password. An empty text is contained in
        // every string, so the check on the arguments would then fail for no reason.
        if (!password.isEmpty()) {
            for (const QString &a : s.args) EXPECT_FALSE(a.contains(password));
            EXPECT_TRUE(s.holdsPassword);
        }
        EXPECT_TRUE(s.privateFile);
        EXPECT_FALSE(QFileInfo::exists(s.passFile)) << "the pass file is removed afterwards";
    }
}

TEST_P(PgOnly, HangingToolIsKilledAndMissingToolNamed)
{
    // A stand-in pg_dump that never ends.
    const QString bin = file(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // With exec the sleep takes the place of the shell, so killing the started process ends the
    // sleep too and leaves no child behind.
    ASSERT_TRUE(write(bin + QStringLiteral("/pg_dump"), "#!/bin/sh\nexec sleep 60\n"));
    // A newly written file is not executable. The owner also needs the read right, because the
    // shell has to read the script.
    QFile(bin + QStringLiteral("/pg_dump")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    options_.pgBinDir = bin;
    options_.timeoutSeconds = 1;
    // The fixture's object was created before these options were changed, so the test makes one of
    // its own.
    PgBackup slow(db_->conn(), options_);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(slow.BackupDatabase(QString(), file(QStringLiteral("slow.bak"))));
    EXPECT_EQ(slow.lastError(), DatabaseBackup::timeoutText());
    // The time-out is one second and the tool would sleep for 60. A limit of 20 seconds leaves
    // room for a slow machine and still shows that the tool was not waited for.
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("slow.bak"))));

    // This folder is never created. The expected message names the full path of the tool, so that
    // the wrong setting can be recognised from it.
    options_.pgBinDir = file(QStringLiteral("nothing-here"));
    PgBackup none(db_->conn(), options_);
    EXPECT_FALSE(none.BackupDatabase(QString(), file(QStringLiteral("none.bak"))));
    EXPECT_EQ(none.lastError(), PgBackup::toolMissingText(options_.pgBinDir + QStringLiteral("/pg_dump")));
}

INSTANTIATE_TEST_SUITE_P(Backends, PgOnly, ::testing::Values(Backend::PostgreSQL), backuptest::backendParamName);

}  // namespace
