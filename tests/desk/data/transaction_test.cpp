// DBAccessor::RunInTransaction on a real database, once per backend.

#include "testdb.h"

#include "data/dbaccessor.h"
#include "data/dberror.h"

#include <stdexcept>

#include <gtest/gtest.h>

using testdb::TestDb;

namespace {

// Runs bodies through RunInTransaction() and checks from a second connection what was really
// committed. The fixture opens a fresh database for each test, adds three people and one category,
// and gives the tests an accessor on it. Inside a body, count() reads through the accessor's own
// connection and sees pending writes, while committed() reads through another and does not. Most
// checks compare committed() before and after a call: a success must show the new rows, a failure
// the old text unchanged. The whole set is run for SQLite and for PostgreSQL.
const QString kAddPerson = QStringLiteral("INSERT INTO Employee (EmpNo, Name) VALUES (?, ?)");
const QString kAddCategory = QStringLiteral("INSERT INTO Department (DepId, DepName) VALUES (?, ?)");

// The parameter is the backend. A test body runs only if SetUp() neither skipped nor failed an
// ASSERT, so bodies may use db_ and dba_ without checking them.
class Transaction : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        db_ = std::make_unique<TestDb>(GetParam());
        // This must come before open(), which would report a missing PostgreSQL setting as a
        // failure instead of a skip.
        if (db_->unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set; PostgreSQL cases skipped";
        ASSERT_TRUE(db_->open());
        dba_ = std::make_unique<DBAccessor>(&db_->conn());
        // No transaction is open here, so each insert commits on its own and is visible to
        // committed() from the start.
        for (const char *no : {"E1", "E2", "E3"})
            ASSERT_TRUE(dba().ExecuteCommand(kAddPerson, {QString::fromLatin1(no), QStringLiteral("人")}));
        ASSERT_TRUE(dba().ExecuteCommand(kAddCategory, {QStringLiteral("01"), QStringLiteral("嘉宾")}));
    }

    DBAccessor &dba() { return *dba_; }

    // Every row of the two tables the bodies write, as text, read through a connection of its own so that
    // it shows what is committed.
    QString committed()
    {
        // A new connection is made per call, so this also works after a test has closed its own.
        // It is declared before the reader that points to it and so outlives it.
        auto other = db_->reopen();
        DBAccessor reader(other.get());
        QString out;
        Dataset ds;
        EXPECT_TRUE(reader.ReadDataset(QStringLiteral("SELECT EmpNo, Name FROM Employee ORDER BY EmpNo"), ds));
        // Each row becomes "key=value" and a space, so the starting state reads "E1=人 E2=人 E3=人
        // 01=嘉宾 ". The ORDER BY makes two such texts comparable.
        for (ds.first(); !ds.eof(); ds.next())
            out += ds.asString(QStringLiteral("EmpNo")) + QLatin1Char('=') + ds.asString(QStringLiteral("Name")) +
                   QLatin1Char(' ');
        EXPECT_TRUE(reader.ReadDataset(QStringLiteral("SELECT DepId, DepName FROM Department ORDER BY DepId"), ds));
        for (ds.first(); !ds.eof(); ds.next())
            out += ds.asString(QStringLiteral("DepId")) + QLatin1Char('=') + ds.asString(QStringLiteral("DepName")) +
                   QLatin1Char(' ');
        return out;
    }

    int count(const QString &sql)
    {
        QString v;
        // Goes through the accessor under test, so inside a transaction it includes writes that
        // are not committed yet.
        EXPECT_TRUE(dba().ReadSimpleResult(sql, {}, v)) << dba().lastErrorText().toStdString();
        return v.toInt();
    }

    // The order matters: members are destroyed in reverse, so the accessor goes before the
    // database whose connection it points to.
    std::unique_ptr<TestDb> db_;
    std::unique_ptr<DBAccessor> dba_;
};

TEST_P(Transaction, WritesRunAtOnceInsideAndAreThereAfterTheCommit)
{
    const QString before = committed();
    bool ran = false;
    const bool ok = dba().RunInTransaction([&] {
        ran = true;
        // Starts at -1 so that a reported 0 can be told from a count that was never written.
        int rows = -1;
        EXPECT_TRUE(
            dba().ExecuteCommand(QStringLiteral("UPDATE Employee SET Name = ?"), {QStringLiteral("改")}, &rows));
        EXPECT_EQ(rows, 3);
        EXPECT_TRUE(dba().ExecuteCommand(kAddPerson, {QStringLiteral("E4"), QStringLiteral("新")}, &rows));
        EXPECT_EQ(rows, 1);
        EXPECT_TRUE(dba().ExecuteCommand(QStringLiteral("DELETE FROM Employee WHERE EmpNo = ?"),
                                         {QStringLiteral("none")}, &rows));
        // Matching no row is a success with a count of 0, so it does not fail the transaction.
        EXPECT_EQ(rows, 0);
        // A batch is part of the transaction, not a transaction of its own.
        EXPECT_TRUE(
            dba().ExecuteBatchSql(QList<SqlStatement>{{kAddCategory, {QStringLiteral("02"), QStringLiteral("乙")}},
                                                      {kAddCategory, {QStringLiteral("03"), QStringLiteral("丙")}}}));
        // Reads see the writes before them; another session does not until the commit.
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee WHERE Name = '改'")), 3);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Department")), 3);
        int all = 0;
        Dataset page;
        EXPECT_TRUE(
            FetchDataPage(dba(), QStringLiteral("SELECT EmpNo FROM Employee ORDER BY EmpNo"), {}, 1, 50, all, page));
        // The paged read sees the pending insert too: three seeded people and E4.
        EXPECT_EQ(all, 4);
        EXPECT_EQ(committed(), before);
        return true;
    });
    EXPECT_TRUE(ok) << dba().lastErrorText().toStdString();
    EXPECT_TRUE(ran);
    EXPECT_EQ(committed(), QStringLiteral("E1=改 E2=改 E3=改 E4=新 01=嘉宾 02=乙 03=丙 "));
    // The connection has to be back in its normal state, or the single insert below would not
    // commit by itself.
    EXPECT_FALSE(db_->conn().inTransaction());
    // Outside, calls commit on their own again.
    EXPECT_TRUE(dba().ExecuteCommand(kAddPerson, {QStringLiteral("E5"), QStringLiteral("后")}));
    EXPECT_TRUE(committed().contains(QStringLiteral("E5=后")));
}

TEST_P(Transaction, AnyFailureLeavesEveryTableAsItWas)
{
    // Each body changes both tables first, then fails in its own way.
    const auto changeBoth = [this] {
        // Both writes must succeed, so that a rollback has something to undo in each table.
        EXPECT_TRUE(dba().ExecuteCommand(QStringLiteral("UPDATE Employee SET Name = ?"), {QStringLiteral("改")}));
        EXPECT_TRUE(dba().ExecuteCommand(kAddCategory, {QStringLiteral("09"), QStringLiteral("新")}));
    };
    // Shares the connection, and with it the transaction, but is a separate accessor object.
    DBAccessor second(&db_->conn());
    const struct {
        const char *why;
        std::function<bool()> body;
    } cases[] = {
        {"the body returns false",
         [&] {
             changeBoth();
             return false;
         }},
        {"a statement fails halfway and the body goes on",
         [&] {
             changeBoth();
             EXPECT_FALSE(dba().ExecuteCommand(kAddPerson, {QStringLiteral("E1"), QStringLiteral("dup")}));
             // E7 is a new key and would be accepted on its own; it fails because the duplicate E1
             // has already failed the transaction. Returning true does not rescue it.
             EXPECT_FALSE(dba().ExecuteCommand(kAddPerson, {QStringLiteral("E7"), QStringLiteral("after")}));
             return true;
         }},
        {"a batch fails halfway",
         [&] {
             changeBoth();
             // E8 is new and E2 is a duplicate, so the batch fails at its second statement.
             EXPECT_FALSE(dba().ExecuteBatchSql(
                 QList<SqlStatement>{{kAddPerson, {QStringLiteral("E8"), QStringLiteral("x")}},
                                     {kAddPerson, {QStringLiteral("E2"), QStringLiteral("dup")}}}));
             return true;
         }},
        {"a write is refused before it is sent",
         [&] {
             changeBoth();
             Parcel wide;
             wide.PutStringGoods(QStringLiteral("DepId"), QStringLiteral("0123456789"));
             EXPECT_FALSE(dba().AppendRecord(QStringLiteral("Department"), wide));
             return true;
         }},
        {"a read fails",
         [&] {
             changeBoth();
             Dataset ds;
             // A failed read counts like a failed write, even though it changes nothing.
             EXPECT_FALSE(dba().ReadDataset(QStringLiteral("SELECT x FROM NoSuchTable WHERE y = ?"), {1}, ds));
             return true;
         }},
        {"another accessor on the connection fails",
         [&] {
             changeBoth();
             EXPECT_TRUE(second.ExecuteCommand(kAddPerson, {QStringLiteral("E9"), QStringLiteral("x")}));
             // The failure happens on the other accessor, yet the call made on dba() must still
             // return false, so failure is tracked across the shared connection.
             EXPECT_FALSE(second.ExecuteCommand(kAddPerson, {QStringLiteral("E3"), QStringLiteral("dup")}));
             return true;
         }},
        {"a nested call",
         [&] {
             changeBoth();
             // The inner body would succeed, but the refusal to nest is enough to undo the outer
             // changes.
             EXPECT_FALSE(dba().RunInTransaction([] { return true; }));
             return true;
         }},
        {"collected writes run inside and the body returns false",
         [&] {
             changeBoth();
             dba().BeginTrans();
             int rows = -1;
             EXPECT_TRUE(dba().ExecuteCommand(kAddPerson, {QStringLiteral("E6"), QStringLiteral("q")}, &rows));
             // While collecting, a command is only queued: it reports success with 0 rows.
             // CommitTrans() then sends it into the open transaction, where the count finds it,
             // and the false result takes it back.
             EXPECT_EQ(rows, 0);
             dba().CommitTrans();
             EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee WHERE EmpNo = 'E6'")), 1);
             return false;
         }},
        {"writes left collected",
         [&] {
             changeBoth();
             dba().BeginTrans();
             EXPECT_TRUE(dba().ExecuteCommand(kAddPerson, {QStringLiteral("E6"), QStringLiteral("q")}));
             // With no CommitTrans() the queue is still open when the body ends. That fails the
             // call, and the loop below checks that collecting has been switched off.
             return true;
         }},
    };
    // Taken once for the whole table: each case must restore this state, or the cases after it
    // would fail as well.
    const QString before = committed();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(dba().RunInTransaction(c.body));
        EXPECT_EQ(committed(), before);
        EXPECT_FALSE(dba().isCollecting());
        EXPECT_FALSE(db_->conn().inTransaction());
    }

    // A throwing body rolls back and its exception passes on.
    EXPECT_THROW(dba().RunInTransaction([&]() -> bool {
        // The lambda spells out its bool result because a body that ends in a throw would
        // otherwise be deduced as void.
        changeBoth();
        throw std::runtime_error("body failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(committed(), before);

    // After all that, the accessor and the connection work as before, in and out of a transaction.
    EXPECT_TRUE(dba().ExecuteCommand(kAddPerson, {QStringLiteral("E5"), QStringLiteral("后")}));
    // One accessor opens the transaction and the other writes in it; the row is committed with it.
    EXPECT_TRUE(dba().RunInTransaction([&] {
        return second.ExecuteCommand(kAddCategory, {QStringLiteral("05"), QStringLiteral("戊")});
    }));
    EXPECT_EQ(committed(), QStringLiteral("E1=人 E2=人 E3=人 E5=后 01=嘉宾 05=戊 "));
}

TEST_P(Transaction, AFailureIsReportedByItsCauseAndLaterCallsFailAtOnce)
{
    EXPECT_FALSE(dba().RunInTransaction([&] {
        EXPECT_FALSE(dba().ExecuteCommand(kAddPerson, {QStringLiteral("E1"), QStringLiteral("dup")}));
        // Read at once, because the next failing call replaces the accessor's last error.
        const QString cause = dba().lastErrorCode();
        EXPECT_NE(cause, QString::fromLatin1(DbErrc::Transaction));
        // Later calls send nothing: on PostgreSQL they could not, on SQLite they would be rolled back anyway.
        QString v;
        EXPECT_FALSE(dba().ReadSimpleResult(QStringLiteral("SELECT count(*) FROM Employee"), {}, v));
        EXPECT_EQ(dba().lastErrorCode(), QString::fromLatin1(DbErrc::Transaction));
        return true;
    }));
    // Inside the body the second call reported the general transaction error; once the call has
    // returned, the accessor gives the duplicate key's own error again.
    EXPECT_NE(dba().lastErrorCode(), QString::fromLatin1(DbErrc::Transaction)) << "the first failure is kept";
    EXPECT_FALSE(dba().lastErrorText().isEmpty());
}

TEST_P(Transaction, RefusedWhileCollectingOrNestedOrWithoutConnection)
{
    bool ran = false;
    dba().BeginTrans();
    // The assignment both records that the body ran and returns true, so a body run by mistake is
    // noticed.
    EXPECT_FALSE(dba().RunInTransaction([&] { return ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(dba().lastErrorCode(), QString::fromLatin1(DbErrc::Transaction));
    EXPECT_TRUE(dba().isCollecting()) << "the collected writes are left as they were";
    // Ends the collecting, which would otherwise get the next call refused for the wrong reason.
    dba().RollbackTrans();

    // The nested body never runs; its refusal fails the outer transaction.
    EXPECT_FALSE(dba().RunInTransaction([&] {
        DBAccessor other(&db_->conn());
        // This accessor has started nothing itself, so the refusal must come from the state of the
        // shared connection.
        EXPECT_FALSE(other.RunInTransaction([&] { return ran = true; }));
        EXPECT_EQ(other.lastErrorCode(), QString::fromLatin1(DbErrc::Transaction));
        return true;
    }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(dba().lastErrorCode(), QString::fromLatin1(DbErrc::Transaction));

    DBAccessor none;
    EXPECT_FALSE(none.RunInTransaction([&] { return ran = true; }));
    EXPECT_FALSE(ran);
    // An accessor without a connection reports that cause, not the transaction error of the two
    // refusals above.
    EXPECT_EQ(none.lastErrorCode(), QString::fromLatin1(DbErrc::NotConnected));
}

TEST_P(Transaction, ClosingTheConnectionInsideFailsIt)
{
    const QString before = committed();
    EXPECT_FALSE(dba().RunInTransaction([&] {
        EXPECT_TRUE(dba().ExecuteCommand(kAddCategory, {QStringLiteral("07"), QStringLiteral("x")}));
        // Closing ends the session with its transaction still open, so the insert of 07 is lost.
        db_->conn().close();
        EXPECT_FALSE(dba().ExecuteCommand(kAddCategory, {QStringLiteral("08"), QStringLiteral("y")}));
        return true;
    }));
    // The accessor reports the lost connection as the cause, though the body returned true.
    EXPECT_EQ(dba().lastErrorCode(), QString::fromLatin1(DbErrc::NotConnected));
    EXPECT_EQ(committed(), before);
}

// Runs each TEST_P above once per backend; without a PostgreSQL setting that half is skipped.
INSTANTIATE_TEST_SUITE_P(Backends, Transaction, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend> &i) {
                             // The backend's name becomes part of the test name, where GoogleTest
                             // allows only letters, digits and underscores.
                             return std::string(testdb::backendName(i.param));
                         });

}  // namespace
