// Data-layer behaviour on a real database, once per backend.

#include "testdb.h"

#include "data/dbaccessor.h"
#include "data/dberror.h"
#include "data/dialect.h"
#include "data/schema.h"
#include "util/paging.h"
#include "util/text.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using testdb::TestDb;

namespace {

// Runs the database accessor, schema setup and connection code against real databases and checks
// return values, error codes and the rows left behind. Before each DataLayer case the fixture
// opens a database for the backend given as the test parameter and puts one accessor on its
// connection. Cases write through that accessor and mostly read back through it, so a check on
// stored rows also exercises the read path. The DbConnection cases stand outside the fixture, run
// once, and test how node addresses and connection strings are taken apart.
class DataLayer : public ::testing::TestWithParam<Backend> {
protected:
    // The skip comes before the open, so an absent PostgreSQL setting shows as skipped and not as
    // failed. A skipped SetUp leaves dba_ null and the case body does not run.
    void SetUp() override
    {
        db_ = std::make_unique<TestDb>(GetParam());
        if (db_->unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set; PostgreSQL cases skipped";
        ASSERT_TRUE(db_->open());
        dba_ = std::make_unique<DBAccessor>(&db_->conn());
    }
    // The accessor points into the connection owned by db_, so it has to go first. Both resets
    // also work on the null pointers left by a skipped or failed SetUp.
    void TearDown() override
    {
        dba_.reset();
        db_.reset();
    }

    DBAccessor &dba() { return *dba_; }

    // ASSERT_TRUE returns only from this helper, not from the calling case. A failed statement
    // marks the case as failed, but the lines after the call still run.
    void exec(const QString &sql, const QVariantList &binds = {})
    {
        ASSERT_TRUE(dba().ExecuteCommand(sql, binds))
            << sql.toStdString() << ": " << dba().lastErrorText().toStdString();
    }

    // Reads the first value as text and converts it, so it serves for a single integer column as
    // well as for counts. A failed read gives 0 but also records a failure, so an expected 0
    // cannot pass on a broken query.
    int count(const QString &sql, const QVariantList &binds = {})
    {
        QString v;
        EXPECT_TRUE(dba().ReadSimpleResult(sql, binds, v)) << dba().lastErrorText().toStdString();
        return v.toInt();
    }

    // Persons "E0001".."En" in category "01", inserted in one batch.
    void addPersons(int n)
    {
        // Numbers are padded to four digits (1 gives E0001, 120 gives E0120), so sorting EmpNo as
        // text follows the insert order. The paging cases rely on that.
        QList<SqlStatement> batch;
        for (int i = 1; i <= n; ++i)
            batch.append({QStringLiteral("INSERT INTO Employee (EmpNo, DepId, Name) VALUES (?, ?, ?)"),
                          {QStringLiteral("E%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("01"),
                           QStringLiteral("人%1").arg(i)}});
        ASSERT_TRUE(dba().ExecuteBatchSql(batch)) << dba().lastErrorText().toStdString();
    }

    std::unique_ptr<TestDb> db_;
    std::unique_ptr<DBAccessor> dba_;
};

TEST_P(DataLayer, FetchDataPageCountsRowsAndPages)
{
    const QString sql = QStringLiteral("SELECT EmpNo, Name FROM Employee ORDER BY EmpNo");
    struct Case {
        int rows, pages;
    };
    // Rows stay in the table from one case to the next, and this holds how many are there. The
    // list of cases must therefore keep ascending row counts.
    int have = 0;
    for (const Case c : {Case{0, 0}, Case{50, 1}, Case{51, 2}, Case{100, 2}, Case{101, 3}}) {
        if (c.rows > have) {
            QList<SqlStatement> batch;
            // Numbering goes on after the existing rows: for the case of 51 rows, with 50 present,
            // only E0051 is added.
            for (int i = have + 1; i <= c.rows; ++i)
                batch.append({QStringLiteral("INSERT INTO Employee (EmpNo) VALUES (?)"),
                              {QStringLiteral("E%1").arg(i, 4, 10, QLatin1Char('0'))}});
            ASSERT_TRUE(dba().ExecuteBatchSql(batch));
            have = c.rows;
        }
        // Starts at -1 so that the expected 0 for the empty table must have been written by the
        // call itself.
        int all = -1;
        Dataset ds;
        ASSERT_TRUE(FetchDataPage(dba(), sql, {}, 1, 50, all, ds)) << dba().lastErrorText().toStdString();
        EXPECT_EQ(all, c.rows);
        // Pages round up: 50 rows fill one page, 51 need a second one, and no rows give no pages.
        EXPECT_EQ(util::pageCount(all, 50), c.pages);
        EXPECT_EQ(ds.recordCount(), qMin(c.rows, 50));
    }
}

TEST_P(DataLayer, FetchDataPageKeepsOrderAndBindsAndRefusesBadInput)
{
    addPersons(120);
    int all = 0;
    Dataset ds;
    // Page 2 of a descending order, with a bound filter and a trailing ";".
    ASSERT_TRUE(FetchDataPage(dba(), QStringLiteral("SELECT EmpNo FROM Employee WHERE DepId = ? ORDER BY EmpNo DESC;"),
                              {QStringLiteral("01")}, 2, 50, all, ds));
    EXPECT_EQ(all, 120);
    // Descending order puts E0120 to E0071 on page 1, so page 2 holds E0070 to E0021. The lookups
    // below spell the field name in two ways, since the dataset ignores case in names.
    ASSERT_EQ(ds.recordCount(), 50);
    ds.first();
    EXPECT_EQ(ds.asString(QStringLiteral("empno")), QStringLiteral("E0070"));
    ds.last();
    EXPECT_EQ(ds.asString(QStringLiteral("EmpNo")), QStringLiteral("E0021"));

    // A trailing comment does not swallow the paging.
    ASSERT_TRUE(FetchDataPage(dba(), QStringLiteral("SELECT EmpNo FROM Employee ORDER BY EmpNo -- persons"), {}, 3, 50,
                              all, ds));
    EXPECT_EQ(all, 120);
    // Pages 1 and 2 take 100 of the 120 rows, which leaves 20 for page 3.
    EXPECT_EQ(ds.recordCount(), 20);

    // An ORDER BY with its own bound value.
    ASSERT_TRUE(FetchDataPage(dba(),
                              QStringLiteral("SELECT EmpNo FROM Employee WHERE DepId = ? "
                                             "ORDER BY CASE WHEN EmpNo = ? THEN 0 ELSE 1 END, EmpNo"),
                              {QStringLiteral("01"), QStringLiteral("E0100")}, 1, 50, all, ds))
        << dba().lastErrorText().toStdString();
    // The total stays right although one of the two bound values belongs to the ORDER BY. E0100
    // sorts with 0 and all other rows with 1, so it leads page 1.
    EXPECT_EQ(all, 120);
    ds.first();
    EXPECT_EQ(ds.asString(QStringLiteral("EmpNo")), QStringLiteral("E0100"));

    // Past the end: true, no rows.
    ASSERT_TRUE(FetchDataPage(dba(), QStringLiteral("SELECT EmpNo FROM Employee ORDER BY EmpNo"), {}, 4, 50, all, ds));
    // Page 4 would begin at row 151. The total is still reported, so a caller can tell a page
    // beyond the end from an empty result.
    EXPECT_EQ(all, 120);
    EXPECT_EQ(ds.recordCount(), 0);

    // An injection text is only a value.
    ASSERT_TRUE(FetchDataPage(dba(), QStringLiteral("SELECT EmpNo FROM Employee WHERE Name = ? ORDER BY EmpNo"),
                              {QStringLiteral("x' OR '1'='1")}, 1, 50, all, ds));
    EXPECT_EQ(all, 0);
    EXPECT_EQ(ds.recordCount(), 0);

    struct Bad {
        const char *sql;
        int page, perPage;
    };
    // In turn: a missing table, text that is no SQL, page 0, a page size of 0, and two statements
    // in one text. Pages count from 1.
    for (const Bad b : {Bad{"SELECT EmpNo FROM NoSuchTable ORDER BY EmpNo", 1, 50}, Bad{"SELEKT nonsense", 1, 50},
                        Bad{"SELECT EmpNo FROM Employee ORDER BY EmpNo", 0, 50},
                        Bad{"SELECT EmpNo FROM Employee ORDER BY EmpNo", 1, 0},
                        Bad{"SELECT EmpNo FROM Employee; DELETE FROM Employee", 1, 50}}) {
        // Preset to a value no call here would give, so the 0 checked below shows that a refused
        // call resets the total and does not leave the old one standing.
        all = 99;
        EXPECT_FALSE(FetchDataPage(dba(), QString::fromUtf8(b.sql), {}, b.page, b.perPage, all, ds)) << b.sql;
        EXPECT_EQ(all, 0) << b.sql;
    }
    // All persons are still there, so the DELETE behind the semicolon in the last bad case did not
    // run.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee")), 120);
}

TEST_P(DataLayer, CollectedWritesAreAllOrNothing)
{
    const QString ins = QStringLiteral("INSERT INTO Department (DepId, DepName) VALUES (?, ?)");
    // From here to the commit, writes are only queued. The true returned by ExecuteCommand means
    // accepted, not executed.
    dba().BeginTrans();
    EXPECT_TRUE(dba().ExecuteCommand(ins, {QStringLiteral("10"), QStringLiteral("甲")}));
    // Reads go out at once and do not see the queue.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Department WHERE DepId = ?"), {QStringLiteral("10")}), 0);
    dba().CommitTrans();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Department WHERE DepId = ?"), {QStringLiteral("10")}), 1);

    // The second write breaks the key: the commit throws and the first write is absent.
    dba().BeginTrans();
    EXPECT_TRUE(dba().ExecuteCommand(ins, {QStringLiteral("11"), QStringLiteral("乙")}));
    // Key "10" was committed above. Queuing the duplicate still succeeds, because only the
    // database can notice it, and that happens at commit.
    Parcel dup;
    dup.PutAnsiStringGoods(QStringLiteral("DepId"), QStringLiteral("10"));
    EXPECT_TRUE(dba().AppendRecord(QStringLiteral("Department"), dup));
    EXPECT_THROW(dba().CommitTrans(), DbError);
    // A failed commit also ends the collecting, so the caller need not roll back before starting
    // again.
    EXPECT_FALSE(dba().isCollecting());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Department WHERE DepId = ?"), {QStringLiteral("11")}), 0);

    // Rollback drops the queue.
    dba().BeginMergeTasks();
    EXPECT_TRUE(dba().ExecuteSql(ins, {QStringLiteral("12"), QStringLiteral("丙")}));
    dba().AbortMergeTasks();
    // After the abort there is nothing left to send. The commit must accept that without throwing,
    // since an exception here would fail the case.
    dba().CommitMergeTasks();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Department WHERE DepId = ?"), {QStringLiteral("12")}), 0);

    // Validation errors throw when queued.
    dba().BeginTrans();
    Parcel bad;
    // The name is refused as a column name while the write is being queued, so the exception
    // points at the faulty call and not at the later commit. Outside collecting, the same kind of
    // error returns false and sets lastErrorCode.
    bad.PutStringGoods(QStringLiteral("x;DROP"), QStringLiteral("v"));
    EXPECT_THROW(dba().AppendRecord(QStringLiteral("Department"), bad), DbError);
    EXPECT_THROW(dba().ExecuteSql(QStringLiteral("DELETE FROM Role; DELETE FROM Operator")), DbError);
    // Ends the collecting, otherwise the batch below would be queued and not run at once.
    dba().RollbackTrans();

    // A batch outside the collecting is one transaction too.
    EXPECT_FALSE(dba().ExecuteBatchSql(QList<SqlStatement>{{ins, {QStringLiteral("13"), QStringLiteral("丁")}},
                                                           {ins, {QStringLiteral("10"), QStringLiteral("dup")}}}));
    // Row "13" comes before the duplicate "10" in the batch, so its absence shows that an insert
    // already made was undone.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Department WHERE DepId = ?"), {QStringLiteral("13")}), 0);
}

TEST_P(DataLayer, FreshDatabaseHasBuiltInRowsOnce)
{
    QStringList created;
    QString err;
    // SetUp has already opened a database with its tables, so this second run must create nothing.
    // The row counts below would be higher if it added the built-in rows again.
    ASSERT_TRUE(Schema::ensureSchema(db_->conn(), &created, &err)) << err.toStdString();
    EXPECT_TRUE(created.isEmpty());

    Dataset roles;
    ASSERT_TRUE(dba().ReadDataset(QStringLiteral("SELECT RoleId, RoleName, Rights FROM Role ORDER BY RoleId"), roles));
    ASSERT_EQ(roles.recordCount(), 5);
    roles.moveTo(3);
    EXPECT_EQ(roles.asString(QStringLiteral("RoleName")), QStringLiteral("签到员"));
    EXPECT_EQ(roles.asString(QStringLiteral("Rights")), QStringLiteral("0001000010100000"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM OperatorClass WHERE DepartId = ? AND DepartName = ?"),
                    {QStringLiteral("00"), QStringLiteral("单位本级")}),
              1);
    Dataset dom;
    ASSERT_TRUE(dba().ReadDataset(QStringLiteral("SELECT * FROM Domain"), dom));
    ASSERT_EQ(dom.recordCount(), 1);
    // Read without a call to first(): after ReadDataset the dataset already stands on its first
    // row.
    EXPECT_EQ(dom.asString(QStringLiteral("DomainName")), QStringLiteral("未设置使用单位"));
    EXPECT_EQ(dom.asString(QStringLiteral("ManageMode")), QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Operator")), 0);

    // A new participant is not signed in, not messaged and not a winner.
    exec(QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo) VALUES (?, ?)"), {7, QStringLiteral("E1")});
    Dataset p;
    ASSERT_TRUE(dba().ReadDataset(QStringLiteral("SELECT IsSign, IsSend, IsWinning, SignTime FROM Participants"), p));
    EXPECT_EQ(p.asInteger(QStringLiteral("IsSign")), 0);
    EXPECT_EQ(p.asInteger(QStringLiteral("IsSend")), 0);
    EXPECT_EQ(p.asInteger(QStringLiteral("IsWinning")), 0);
    // Tells a stored 0 from a null that merely reads as 0. The insert named only two columns, so
    // the zeros come from the defaults of the table.
    EXPECT_FALSE(p.isNull(QStringLiteral("IsSign")));
    EXPECT_TRUE(p.isNull(QStringLiteral("SignTime")));
}

TEST_P(DataLayer, PartialSchemaIsRefusedAndLeftAlone)
{
    TestDb empty(GetParam());
    // Opened without the schema, so the Role table made below is the only one and the database
    // looks half set up.
    ASSERT_TRUE(empty.open(false));
    {
        // The inner block destroys the query before the schema check uses the same connection.
        QSqlQuery q(empty.conn().database());
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE Role (RoleId varchar(2))")));
    }
    QString err;
    EXPECT_FALSE(Schema::ensureSchema(empty.conn(), nullptr, &err));
    // The message has to name a missing table, so that whoever reads it can tell what is
    // incomplete.
    EXPECT_TRUE(err.contains(QStringLiteral("Operator"))) << err.toStdString();
    DBAccessor a(&empty.conn());
    QString n;
    // The read must fail: a refused schema is not filled up, so Operator still does not exist.
    EXPECT_FALSE(a.ReadSimpleResult(QStringLiteral("SELECT count(*) FROM Operator"), {}, n));
}

TEST_P(DataLayer, ServerTimeAndNotYetEnded)
{
    const Dialect d = dba().dialect();
    exec(QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo) VALUES (?, ?)"), {1, QStringLiteral("E1")});
    // The time expression is put into the SQL text and not bound, because the database has to
    // evaluate it. A bound value would be stored as plain text.
    exec(QStringLiteral("UPDATE Participants SET IsSign = 1, SignTime = %1 WHERE MeetingId = ? AND EmpNo = ?")
             .arg(d.nowExpr()),
         {1, QStringLiteral("E1")});
    Dataset ds;
    ASSERT_TRUE(dba().ReadDataset(QStringLiteral("SELECT SignTime FROM Participants"), ds));
    const QString text = ds.asString(QStringLiteral("SignTime"));
    // Both backends must deliver the same text form: a blank between date and time, no fraction of
    // a second and no zone.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(text).hasMatch())
        << text.toStdString();
    // Five seconds allow for the time between the update and this check. The comparison also
    // catches a time stored in another zone, which would be off by the whole zone offset.
    EXPECT_LE(qAbs(ds.asDateTime(QStringLiteral("SignTime")).secsTo(QDateTime::currentDateTime())), 5);

    QString now;
    ASSERT_TRUE(dba().ReadSimpleResult(QStringLiteral("SELECT ") + d.nowText(), {}, now));
    EXPECT_LE(qAbs(DateFmt::parseDateTime(now).secsTo(QDateTime::currentDateTime())), 5) << now.toStdString();

    // Taken once so that both meetings lie 60 seconds either side of the same moment, far enough
    // for a slow run. It carries milliseconds that the database does not keep: 10:15:30.250 plus
    // 60 seconds comes back as 10:16:30, hence the expected value rebuilt from whole seconds
    // below.
    const QDateTime t = QDateTime::currentDateTime();
    Parcel m;
    m.PutAnsiStringGoods(QStringLiteral("Title"), QStringLiteral("later"));
    m.PutDateTimeGoods(QStringLiteral("EndTime"), t.addSecs(60));
    ASSERT_TRUE(dba().AppendRecord(QStringLiteral("Meeting"), m));
    // The parcel is used again: putting a good under a name it already holds replaces the value,
    // so the second row differs in title and end time.
    m.PutAnsiStringGoods(QStringLiteral("Title"), QStringLiteral("over"));
    m.PutDateTimeGoods(QStringLiteral("EndTime"), t.addSecs(-60));
    ASSERT_TRUE(dba().AppendRecord(QStringLiteral("Meeting"), m));
    Dataset open;
    ASSERT_TRUE(
        dba().ReadDataset(QStringLiteral("SELECT Title, EndTime FROM Meeting WHERE ") + d.notEndedCond(), open));
    ASSERT_EQ(open.recordCount(), 1);
    EXPECT_EQ(open.asString(QStringLiteral("Title")), QStringLiteral("later"));
    // Stored without the "T" form and without milliseconds.
    EXPECT_EQ(open.asDateTime(QStringLiteral("EndTime")),
              QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second())).addSecs(60));
}

TEST_P(DataLayer, SignInOperatorIdAndUnicode)
{
    exec(QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo) VALUES (?, ?)"), {3, QStringLiteral("A1")});
    // The condition IsSign = 0 makes signing in work once per participant. A second run matches no
    // row, so the first SignTime is kept.
    const QString signIn = QStringLiteral("UPDATE Participants SET IsSign = 1, SignTime = %1 "
                                          "WHERE MeetingId = ? AND EmpNo = ? AND IsSign = 0")
                               .arg(dba().dialect().nowExpr());
    int rows = -1;
    ASSERT_TRUE(dba().ExecuteCommand(signIn, {3, QStringLiteral("A1")}, &rows));
    EXPECT_EQ(rows, 1);
    // Matching no row is still a success. Only the row count, 1 and then 0, tells a first sign-in
    // from a repeated one.
    ASSERT_TRUE(dba().ExecuteCommand(signIn, {3, QStringLiteral("A1")}, &rows));
    EXPECT_EQ(rows, 0);
    // The pair (MeetingId, EmpNo) is unique.
    EXPECT_FALSE(dba().ExecuteCommand(QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo) VALUES (?, ?)"),
                                      {3, QStringLiteral("A1")}));

    Parcel op;
    op.PutStringGoods(QStringLiteral("OperatorId"), QStringLiteral("ADMIN"));
    // The emoji lies outside the Basic Multilingual Plane, so QString keeps it as two code units.
    // It has to come back whole from both backends.
    op.PutStringGoods(QStringLiteral("OperatorName"), QStringLiteral("管理员😀"));
    ASSERT_TRUE(dba().AppendRecord(QStringLiteral("Operator"), op)) << dba().lastErrorText().toStdString();
    Dataset ds;
    // The row holds "ADMIN" and the search binds "admin". The dialect supplies a comparison that
    // ignores case and contains the one placeholder.
    ASSERT_TRUE(dba().ReadDataset(QStringLiteral("SELECT * FROM Operator WHERE ") + dba().dialect().operatorIdEquals(),
                                  {QStringLiteral("admin")}, ds));
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.asString(QStringLiteral("OPERATORNAME")), QStringLiteral("管理员😀"));
    // Ids differing only in case are one id.
    op.PutStringGoods(QStringLiteral("OperatorId"), QStringLiteral("Admin"));
    EXPECT_FALSE(dba().AppendRecord(QStringLiteral("Operator"), op));

    Parcel emp;
    emp.PutAnsiStringGoods(QStringLiteral("EmpNo"), QStringLiteral(" Z1\t"));  // stored trimmed
    // CP936 has no emoji, yet the name must be read back unchanged. CP936 serves to measure the
    // width of such text, not to convert it.
    emp.PutAnsiStringGoods(QStringLiteral("Name"), QStringLiteral("张三😀"));
    ASSERT_TRUE(dba().AppendRecord(QStringLiteral("Employee"), emp));
    QString name;
    ASSERT_TRUE(dba().ReadSimpleResult(QStringLiteral("SELECT Name FROM Employee WHERE EmpNo = ?"),
                                       {QStringLiteral("Z1")}, name));
    EXPECT_EQ(name, QStringLiteral("张三😀"));
}

TEST_P(DataLayer, MixedCaseSqlAndBoundValues)
{
    exec(QStringLiteral("INSERT INTO Department (DepId, DepName) VALUES (?, ?)"),
         {QStringLiteral("01"), QStringLiteral("来宾")});
    // The persons carry category "01", the department inserted just above, so the join below finds
    // a name for both.
    addPersons(2);
    Dataset ds;
    ASSERT_TRUE(
        dba().ReadDataset(QStringLiteral("SELECT EMPLOYEE.EmpNO, Department.DEPNAME FROM EMPLOYEE LEFT JOIN "
                                         "Department ON EMPLOYEE.DEPID = Department.DepId ORDER BY employee.empno"),
                          ds))
        << dba().lastErrorText().toStdString();
    ASSERT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.asString(QStringLiteral("empno")), QStringLiteral("E0001"));
    EXPECT_EQ(ds.asString(QStringLiteral("DepName")), QStringLiteral("来宾"));

    // Injection texts are values; two statements in one text are refused and nothing runs.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee WHERE EmpNo = ?"), {QStringLiteral("x' OR '1'='1")}),
              0);
    EXPECT_FALSE(dba().ExecuteCommand(QStringLiteral("DELETE FROM Role WHERE RoleId = '99'; DELETE FROM Employee")));
    EXPECT_EQ(dba().lastErrorCode(), QLatin1String(DbErrc::MultipleStatements));
    // Neither half of the refused text may run, so both persons must still be there.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee")), 2);
    // A ";" inside a literal is no statement break.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee WHERE Name <> 'a;b'")), 2);
    // Quoting forms where a plain quote does not end the literal still cannot hide a second statement.
    for (const char *two : {"SELECT E'\\'';DELETE FROM Employee;--'", "SELECT $q$'$q$;DELETE FROM Employee;--'",
                            "SELECT $$'$$;DELETE FROM Employee;--'"}) {
        // By plain quote rules the first text is one long literal, since the doubled quote after
        // the backslash counts as an escaped one. PostgreSQL ends the literal at that second quote
        // and would go on to the DELETE. The dollar-quoted texts hide it in a similar way, and all
        // three must be refused on both backends.
        EXPECT_FALSE(dba().ExecuteCommand(QString::fromUtf8(two))) << two;
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee")), 2) << two;
    }
}

TEST_P(DataLayer, RecordWritesCheckNamesWidthsAndConditions)
{
    addPersons(2);
    // A null picture good clears the column.
    Parcel pic;
    // The length is given because the data contains a zero byte. Without it QByteArray would stop
    // there and keep two of the seven bytes, and the check below could not show that binary data
    // survives whole.
    pic.PutStreamGoods(QStringLiteral("Photo"), QByteArray("\xFF\xD8\x00jpeg", 7));
    ASSERT_TRUE(dba().UpdateRecord(QStringLiteral("Employee"),
                                   Cond(QStringLiteral("EmpNo = ?"), {QStringLiteral("E0001")}), pic));
    Dataset ds;
    ASSERT_TRUE(
        dba().ReadDataset(QStringLiteral("SELECT Photo FROM Employee WHERE EmpNo = ?"), {QStringLiteral("E0001")}, ds));
    EXPECT_EQ(ds.asBytes(QStringLiteral("Photo")), QByteArray("\xFF\xD8\x00jpeg", 7));
    Parcel clear;
    clear.PutBinaryGoods(QStringLiteral("Photo"), {});
    ASSERT_TRUE(dba().UpdateRecord(QStringLiteral("Employee"),
                                   Cond(QStringLiteral("EmpNo = ?"), {QStringLiteral("E0001")}), clear));
    ASSERT_TRUE(
        dba().ReadDataset(QStringLiteral("SELECT Photo FROM Employee WHERE EmpNo = ?"), {QStringLiteral("E0001")}, ds));
    EXPECT_TRUE(ds.isNull(QStringLiteral("Photo")));

    // Bad good names, unknown columns, over-long values and an empty condition: false, nothing written.
    struct Case {
        const char *what;
        QString table, good, value;
        GoodsType type;
        // The expected error code. It keeps a case from passing because the update was refused for
        // some other reason.
        const char *code;
    };
    const QString e = QStringLiteral("Employee");
    for (const Case &c : {Case{"injected name", e, QStringLiteral("x;DROP"), QStringLiteral("v"), GoodsType::AnsiText,
                               DbErrc::BadIdentifier},
                          Case{"unknown column", e, QStringLiteral("NoSuchColumn"), QStringLiteral("v"),
                               GoodsType::AnsiText, DbErrc::UnknownColumn},
                          Case{"bad table", QStringLiteral("Employee x"), QStringLiteral("Name"), QStringLiteral("v"),
                               GoodsType::AnsiText, DbErrc::BadIdentifier},
                          // DepId holds 6 CP936 bytes: three Chinese characters are 6, four are 8.
                          Case{"ansi width", e, QStringLiteral("DepId"), QStringLiteral("一二三四"),
                               GoodsType::AnsiText, DbErrc::TooLong},
                          Case{"wide width", QStringLiteral("Role"), QStringLiteral("RoleName"),
                               QString(17, QLatin1Char('x')), GoodsType::WideText, DbErrc::TooLong}}) {
        Parcel p;
        // The two kinds of text are measured differently: ANSI text in CP936 bytes, wide text in
        // characters. The good must therefore be put with the type the case names.
        if (c.type == GoodsType::AnsiText)
            p.PutAnsiStringGoods(c.good, c.value);
        else
            p.PutStringGoods(c.good, c.value);
        // Cond::all() is a valid condition, so the refusal can only come from the table, the
        // column name or the value.
        EXPECT_FALSE(dba().UpdateRecord(c.table, Cond::all(), p)) << c.what;
        EXPECT_EQ(dba().lastErrorCode(), QLatin1String(c.code)) << c.what;
    }
    Parcel ok3;
    // The exact limit: three characters of two bytes each fill the 6 bytes of DepId and are
    // accepted.
    ok3.PutAnsiStringGoods(QStringLiteral("DepId"), QStringLiteral("一二三"));
    EXPECT_TRUE(dba().UpdateRecord(e, Cond(QStringLiteral("EmpNo = ?"), {QStringLiteral("E0002")}), ok3));

    Parcel name;
    name.PutAnsiStringGoods(QStringLiteral("Name"), QStringLiteral("same"));
    // An empty condition is not taken to mean all rows, so a forgotten filter cannot overwrite the
    // table. Changing every row has to be asked for with Cond::all(), as below.
    EXPECT_FALSE(dba().UpdateRecord(e, Cond(), name));
    EXPECT_EQ(dba().lastErrorCode(), QLatin1String(DbErrc::EmptyCondition));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee WHERE Name = ?"), {QStringLiteral("same")}), 0);
    ASSERT_TRUE(dba().UpdateRecord(e, Cond::all(), name));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee WHERE Name = ?"), {QStringLiteral("same")}), 2);
}

TEST_P(DataLayer, DatasetWritesSendOnlyNonNullFields)
{
    Dataset ds;
    ds.addFieldDef(QStringLiteral("Title"), FieldType::AnsiText, 50);
    ds.addFieldDef(QStringLiteral("IsClose"), FieldType::Bool);
    ds.addFieldDef(QStringLiteral("BeginTime"), FieldType::DateTime);
    ds.createDataSet();
    // Only the title is set in the new row. The other two fields stay null and are left out of the
    // insert.
    ds.append();
    ds.setFieldValue(QStringLiteral("title"), QStringLiteral("年会"));
    ds.post();
    ASSERT_TRUE(dba().AppendRecord(QStringLiteral("Meeting"), ds)) << dba().lastErrorText().toStdString();
    Dataset m;
    ASSERT_TRUE(dba().ReadDataset(QStringLiteral("SELECT * FROM Meeting"), m));
    ASSERT_EQ(m.recordCount(), 1);
    EXPECT_EQ(m.asInteger(QStringLiteral("ID")), 1);
    EXPECT_EQ(m.asInteger(QStringLiteral("IsClose")), 0);  // default, since the null field was not sent
    EXPECT_TRUE(m.isNull(QStringLiteral("BeginTime")));

    // Update of one row: only the non-null field changes.
    ds.edit();
    // A null field means "leave the column alone", so the stored title survives the update below.
    // This differs from a parcel, where a null picture good clears the column.
    ds.setFieldNull(QStringLiteral("Title"));
    ds.setFieldValue(QStringLiteral("IsClose"), true);
    ds.post();
    ASSERT_TRUE(dba().UpdateRecord(QStringLiteral("Meeting"), Cond(QStringLiteral("ID = ?"), {1}), ds));
    ASSERT_TRUE(dba().ReadDataset(QStringLiteral("SELECT Title, IsClose FROM Meeting"), m));
    EXPECT_EQ(m.asString(QStringLiteral("Title")), QStringLiteral("年会"));
    EXPECT_TRUE(m.asBoolean(QStringLiteral("IsClose")));

    // Over-long text in a dataset row: false and nothing sent.
    ds.setFieldValue(QStringLiteral("Title"), QString(26, QChar(0x4E00)));  // 52 CP936 bytes
    // 52 bytes exceed the width of 50 declared for Title in this dataset.
    EXPECT_FALSE(dba().AppendRecord(QStringLiteral("Meeting"), ds));
    EXPECT_EQ(dba().lastErrorCode(), QLatin1String(DbErrc::TooLong));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Meeting")), 1);
    // A dataset read from the database has no widths of its own: the column's width holds.
    Dataset role;
    ASSERT_TRUE(dba().ReadDataset(QStringLiteral("SELECT RoleId, RoleName FROM Role WHERE RoleId = ?"),
                                  {QStringLiteral("04")}, role));
    // The row read as "04" is turned into a new one. "77" is not in use, so the refusal below is
    // due to the width and not to a duplicate id.
    role.setFieldValue(QStringLiteral("RoleId"), QStringLiteral("77"));
    role.setFieldValue(QStringLiteral("RoleName"), QString(17, QLatin1Char('x')));
    EXPECT_FALSE(dba().AppendRecord(QStringLiteral("Role"), role));
    EXPECT_EQ(dba().lastErrorCode(), QLatin1String(DbErrc::TooLong));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Role WHERE RoleId = ?"), {QStringLiteral("77")}), 0);
    // 16 characters fit where 17 did not, which pins the limit of RoleName exactly.
    role.setFieldValue(QStringLiteral("RoleName"), QString(16, QLatin1Char('x')));
    EXPECT_TRUE(dba().AppendRecord(QStringLiteral("Role"), role)) << dba().lastErrorText().toStdString();

    // Several rows: WriteDataset inserts, UpdateDataset matches rows by the key list.
    Dataset lot;
    lot.addFieldDef(QStringLiteral("Id"), FieldType::Int32);
    lot.addFieldDef(QStringLiteral("MeetingId"), FieldType::Int32);
    lot.addFieldDef(QStringLiteral("AwardName"), FieldType::WideText, 20);
    lot.createDataSet();
    // Values follow the order of the field definitions: Id, MeetingId, AwardName.
    lot.appendRow({5, 1, QStringLiteral("一等奖")});
    lot.appendRow({6, 1, QStringLiteral("二等奖")});
    ASSERT_TRUE(dba().WriteDataset(lot, QStringLiteral("Lottery")));
    // The arguments are row and column, both counted from 0, so column 2 is AwardName.
    lot.setValue(0, 2, QStringLiteral("特等奖"));
    lot.setValue(1, 2, QStringLiteral("三等奖"));
    // Rows are matched by both key fields, and the extra condition applies on top. It shuts out Id
    // 6, so only the first award changes and the second keeps its old name. A row that matches
    // nothing does not make the call fail.
    ASSERT_TRUE(dba().UpdateDataset(lot, QStringLiteral("Lottery"), QStringLiteral("Id; MeetingId"),
                                    Cond(QStringLiteral("Id <> ?"), {6})));
    Dataset back;
    ASSERT_TRUE(dba().ReadDataset(QStringLiteral("SELECT AwardName FROM Lottery ORDER BY Id"), back));
    ASSERT_EQ(back.recordCount(), 2);
    EXPECT_EQ(back.asString(QStringLiteral("AwardName")), QStringLiteral("特等奖"));
    back.next();
    EXPECT_EQ(back.asString(QStringLiteral("AwardName")), QStringLiteral("二等奖"));
    // Explicit ids do not break the identity that follows.
    Parcel more;
    more.PutStringGoods(QStringLiteral("AwardName"), QStringLiteral("next"));
    ASSERT_TRUE(dba().AppendRecord(QStringLiteral("Lottery"), more)) << dba().lastErrorText().toStdString();
    // Ids 5 and 6 were written explicitly, so the next generated one must be 7. A PostgreSQL
    // sequence does not move on explicit values by itself, and without an adjustment it would hand
    // out lower numbers.
    EXPECT_EQ(count(QStringLiteral("SELECT Id FROM Lottery WHERE AwardName = ?"), {QStringLiteral("next")}), 7);
}

TEST_P(DataLayer, UserColumnsInsideCommitAndGenerateId)
{
    const Dialect d = dba().dialect();
    dba().BeginTrans();
    // The new column and an insert go into one commit, so a schema change has to work inside the
    // transaction on both backends.
    EXPECT_TRUE(dba().ExecuteSql(d.addColumnSql(QStringLiteral("Employee"), QStringLiteral("Hobby"))));
    EXPECT_TRUE(dba().ExecuteSql(QStringLiteral("INSERT INTO Employee (EmpNo) VALUES (?)"), {QStringLiteral("U1")}));
    dba().CommitTrans();
    Parcel p;
    p.PutAnsiStringGoods(QStringLiteral("hobby"), QStringLiteral("围棋"));
    // The name check must already know the column added a moment ago, and must match "hobby" to
    // "Hobby".
    ASSERT_TRUE(
        dba().UpdateRecord(QStringLiteral("Employee"), Cond(QStringLiteral("EmpNo = ?"), {QStringLiteral("U1")}), p))
        << dba().lastErrorText().toStdString();
    Dataset ds;
    ASSERT_TRUE(dba().ReadDataset(QStringLiteral("SELECT * FROM Employee"), ds));
    EXPECT_EQ(ds.asString(QStringLiteral("Hobby")), QStringLiteral("围棋"));
    // User columns are varchar(50) counted in CP936 bytes.
    p.PutAnsiStringGoods(QStringLiteral("Hobby"), QString(26, QChar(0x4E00)));
    EXPECT_FALSE(dba().UpdateRecord(QStringLiteral("Employee"), Cond::all(), p));

    dba().BeginTrans();
    EXPECT_TRUE(dba().ExecuteSql(d.dropColumnSql(QStringLiteral("Employee"), QStringLiteral("Hobby"))));
    dba().CommitTrans();
    // The list of known columns must follow the drop as well. The value is short enough, so the
    // refusal is about the name, as the error code confirms.
    p.PutAnsiStringGoods(QStringLiteral("Hobby"), QStringLiteral("象棋"));
    EXPECT_FALSE(dba().UpdateRecord(QStringLiteral("Employee"), Cond::all(), p));
    EXPECT_EQ(dba().lastErrorCode(), QLatin1String(DbErrc::UnknownColumn));

    QString id;
    // With the built-in roles in place the next id is "05", padded to the two places of the
    // pattern "XX". An empty Cond is accepted here, unlike in UpdateRecord.
    ASSERT_TRUE(
        dba().GenerateId(QStringLiteral("Role"), QStringLiteral("RoleId"), Cond(), QStringLiteral("XX"), {}, id));
    EXPECT_EQ(id, QStringLiteral("05"));
    QList<SqlStatement> fill;
    // Takes every remaining id from 05 to 99. No two-digit id is left, so GenerateId must return
    // false and not a longer one.
    for (int i = 5; i < 100; ++i)
        fill.append({QStringLiteral("INSERT INTO Role (RoleId) VALUES (?)"),
                     {QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'))}});
    ASSERT_TRUE(dba().ExecuteBatchSql(fill));
    EXPECT_FALSE(
        dba().GenerateId(QStringLiteral("Role"), QStringLiteral("RoleId"), Cond(), QStringLiteral("XX"), {}, id));
    EXPECT_TRUE(dba().FreeUnusedId(QStringLiteral("Role"), QStringLiteral("RoleId"), Cond(), QStringLiteral("05")));
}

TEST_P(DataLayer, LostConnectionFailsEveryCall)
{
    // SQLite has no server session that could be ended from outside, so closing the connection
    // takes its place.
    if (GetParam() == Backend::SQLite) {
        db_->conn().close();
        QString v;
        EXPECT_FALSE(dba().ReadSimpleResult(QStringLiteral("SELECT 1"), {}, v));
        EXPECT_EQ(dba().lastErrorCode(), QLatin1String(DbErrc::NotConnected));
        return;
    }
    int lost = 0;
    QObject::connect(&db_->conn(), &DbConnection::disconnected, [&lost] { ++lost; });
    QString pid;
    ASSERT_TRUE(dba().ReadSimpleResult(QStringLiteral("SELECT pg_backend_pid()"), {}, pid));
    // Ending a session needs a second one that survives it. The same session is used again further
    // down to end the idle link.
    auto other = db_->reopen();
    ASSERT_TRUE(other->isOpen());
    DBAccessor killer(other.get());
    QString r;
    ASSERT_TRUE(killer.ReadSimpleResult(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid.toInt()}, r));
    QString v;
    // The loss is noticed by the next call on the dead link. That call fails, marks the connection
    // as closed and raises the signal.
    EXPECT_FALSE(dba().ReadSimpleResult(QStringLiteral("SELECT 1"), {}, v));
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(db_->conn().isOpen());
    EXPECT_FALSE(dba().ExecuteCommand(QStringLiteral("DELETE FROM Role")));
    EXPECT_EQ(dba().lastErrorCode(), QLatin1String(DbErrc::NotConnected));
    dba().BeginTrans();
    // While collecting, a missing connection throws as soon as a write is queued, instead of
    // returning false as above.
    EXPECT_THROW(dba().ExecuteSql(QStringLiteral("DELETE FROM Role")), DbError);
    dba().RollbackTrans();
    // Further calls on the closed connection do not raise the signal again, so a listener handles
    // one loss once.
    EXPECT_EQ(lost, 1);

    // The heartbeat finds a link that died while idle.
    auto idle = db_->reopen();
    ASSERT_TRUE(idle->isOpen());
    int idleLost = 0;
    QObject::connect(idle.get(), &DbConnection::disconnected, [&idleLost] { ++idleLost; });
    DBAccessor idleDba(idle.get());
    ASSERT_TRUE(idleDba.ReadSimpleResult(QStringLiteral("SELECT pg_backend_pid()"), {}, pid));
    ASSERT_TRUE(killer.ReadSimpleResult(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid.toInt()}, r));
    // Called directly, with no other statement on this link since its session was ended, so only
    // the heartbeat can have found the loss.
    idle->heartbeat();
    EXPECT_EQ(idleLost, 1);
    EXPECT_FALSE(idle->isOpen());
}

TEST_P(DataLayer, EachAccessorKeepsItsOwnTimeout)
{
    // Both accessors share one connection, and the timeout is a setting of that connection. Each
    // accessor must therefore put its own value in force before its statement runs.
    DBAccessor shortOne(&db_->conn(), 10);
    const QString show = GetParam() == Backend::SQLite ? QStringLiteral("PRAGMA busy_timeout")
                                                       : QStringLiteral("SHOW statement_timeout");
    // SQLite reports the timeout in milliseconds, PostgreSQL as text with a unit.
    const QString want10 = GetParam() == Backend::SQLite ? QStringLiteral("10000") : QStringLiteral("10s");
    const QString want30 = GetParam() == Backend::SQLite ? QStringLiteral("30000") : QStringLiteral("30s");
    // The second round matters most: by then the other accessor has set 30 seconds, and the short
    // one has to get its 10 back.
    for (int round = 0; round < 2; ++round) {
        QString v;
        ASSERT_TRUE(shortOne.ReadSimpleResult(show, {}, v)) << shortOne.lastErrorText().toStdString();
        EXPECT_EQ(v, want10);
        ASSERT_TRUE(dba().ReadSimpleResult(show, {}, v));
        EXPECT_EQ(v, want30);
    }
}

TEST(DbConnection, OpensTheEmbeddedFileByNodeAddress)
{
    testdb::ensureApp();
    QTemporaryDir dir;
    // The word "local" in any case and with blanks around it, or no address at all, selects the
    // embedded file. The second and third rounds open the file made by the first.
    for (const char *node : {"local", "", " LOCAL "}) {
        DbConnection c;
        ASSERT_TRUE(c.open(QString::fromUtf8(node), QStringLiteral("dizozedoz"), dir.path()))
            << c.lastError().toStdString();
        EXPECT_EQ(c.backend(), Backend::SQLite);
        EXPECT_EQ(c.filePath(), dir.filePath(QStringLiteral("dizozedoz.db")));
        QSqlQuery q(c.database());
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
    }
    // The id becomes part of a file name, so an empty one, one with a path separator or one with a
    // leading dot is refused.
    for (const char *id : {"", "../x", "a/b", ".hidden"}) {
        DbConnection c;
        EXPECT_FALSE(c.open(QStringLiteral("local"), QString::fromUtf8(id), dir.path())) << id;
    }
    DbConnection c;
    // The port exceeds 65535, so the address is refused when it is parsed and no server is needed
    // for this check.
    EXPECT_FALSE(c.open(QStringLiteral("dbhost:99999"), QStringLiteral("x"), dir.path()));
}

TEST(DbConnection, TakesHostAndPortFromTheNodeAddress)
{
    // A single colon separates host and port. With more than one and no brackets, the whole text
    // is an IPv6 address, so "fe80::1:2" keeps its last part and gets the default port 5432.
    // Naming a port for such an address takes brackets, and anything after the closing bracket
    // must be a colon with a valid port.
    const struct {
        const char *node;
        bool ok;
        const char *host;
        int port;
    } cases[] = {
        {"dbhost", true, "dbhost", 5432},
        {"dbhost:5433", true, "dbhost", 5433},
        {"10.0.0.7:6000", true, "10.0.0.7", 6000},
        {"::1", true, "::1", 5432},
        {"fe80::1:2", true, "fe80::1:2", 5432},
        {"[::1]", true, "::1", 5432},
        {"[::1]:5433", true, "::1", 5433},
        {"[fe80::1]:65535", true, "fe80::1", 65535},
        {"dbhost:99999", false, "", 0},
        {"dbhost:0", false, "", 0},
        {"dbhost:x", false, "", 0},
        {"[::1]:", false, "", 0},
        {"[::1]5433", false, "", 0},
        {"[::1", false, "", 0},
        {"[]", false, "", 0},
        {"::1]", false, "", 0},
    };
    for (const auto &c : cases) {
        // A fresh object for each address, so a port from the previous one cannot pass for the
        // default.
        PgParams p;
        EXPECT_EQ(p.setNodeAddress(QString::fromUtf8(c.node)), c.ok) << c.node;
        if (c.ok) {
            EXPECT_EQ(p.host, QString::fromUtf8(c.host)) << c.node;
            EXPECT_EQ(p.port, c.port) << c.node;
        }
    }
}

TEST(DbConnection, ParsesConnInfo)
{
    PgParams p;
    ASSERT_TRUE(PgParams::fromConnInfo(
        QStringLiteral("host=127.0.0.1 port=5433 dbname=ev user=u password='a b\\'c\\\\d' sslmode=disable"), p));
    EXPECT_EQ(p.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(p.port, 5433);
    EXPECT_EQ(p.dbName, QStringLiteral("ev"));
    EXPECT_EQ(p.user, QStringLiteral("u"));
    // Once the C++ escapes are gone, the quoted value reads a b\'c\\d. Quotes allow the blank, and
    // a backslash makes the next character literal, which gives a b'c\d.
    EXPECT_EQ(p.password, QStringLiteral("a b'c\\d"));
    EXPECT_EQ(p.sslMode, QStringLiteral("disable"));
    // In turn: a key without "=", a port that is no number, port 0, a quote left open, and an
    // empty key.
    for (const char *bad : {"host", "port=x", "port=0", "password='open", "=v"})
        EXPECT_FALSE(PgParams::fromConnInfo(QString::fromUtf8(bad), p)) << bad;
}

// The function supplies the suffix of each test name, which GoogleTest requires to be unique and
// made of letters, digits and underscores. Parameterised cases are expanded when the tests are
// registered at start-up, so the DataLayer case below this line runs for both backends too.
INSTANTIATE_TEST_SUITE_P(Backends, DataLayer, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend> &i) {
                             return std::string(testdb::backendName(i.param));
                         });

}  // namespace

// A second session on the same database, opened on another thread as background jobs do, sees the
// first session's committed rows and the same schema.
TEST_P(DataLayer, OpenLikeOpensAnotherSessionOnTheSameDatabase)
{
    // Run outside any collecting, so the table and its row are committed before the other session
    // looks for them.
    exec(QStringLiteral("CREATE TABLE T_Like (Id INTEGER)"));
    exec(QStringLiteral("INSERT INTO T_Like (Id) VALUES (7)"));
    // Both texts are written by the worker and read here only after join(), so they need no lock.
    QString seen;
    QString error;
    std::thread worker([&] {
        // Qt allows a database connection to be used only in the thread that created it, so this
        // one is made, used and closed inside the worker.
        DbConnection other;
        if (!other.openLike(db_->conn())) {
            // The failure is carried out as text and checked on the main thread, because an ASSERT
            // in the worker would only leave the lambda.
            error = other.lastError();
            return;
        }
        DBAccessor dba2(&other);
        if (!dba2.ReadSimpleResult(QStringLiteral("SELECT Id FROM T_Like"), {}, seen)) error = QStringLiteral("read");
        other.close();
    });
    worker.join();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(seen, QStringLiteral("7"));
}
