// Records and record lists against a real database: SQLite always, PostgreSQL when TALLYO_TEST_PG is set.

#include "test_db.h"

#include "records/entities.h"

#include "data/dberror.h"

#include <gtest/gtest.h>

#include <QMap>

#include <functional>

namespace {

// Runs the record classes against a real database, with every case instantiated once per backend.
// gtest builds a new fixture for each case, so SetUp opens a new TestDb and no rows carry over
// from one case to the next. The cases write and read through records and lists, passing the
// accessor from dba() and a Cond that selects the rows. They check the outcome with db.count(),
// which sends its own SQL and so does not depend on the record code under test. Outside a batch a
// refused write returns false; the last case shows how that changes inside one.
class RecordDb : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so no case reaches
        // dba() on a database that was not opened.
        if (GetParam() == Backend::PostgreSQL && TestDb::pgConnInfo().isEmpty())
            GTEST_SKIP() << "TALLYO_TEST_PG is not set; PostgreSQL cases skipped";
        QString error;
        // A fatal failure in SetUp also stops the body, and the driver's message ends up in the
        // test output.
        ASSERT_TRUE(db.open(GetParam(), error)) << error.toStdString();
    }

    DBAccessor &dba() { return db.dba(); }

    // The ASSERT inside only leaves this helper, so after a failed insert the calling test goes on
    // and fails at its own checks. Only four columns are flagged; the others are left to their
    // defaults.
    void addOperator(const QString &id, const QString &role, const QString &depart)
    {
        TOperator op;
        op.f_OperatorId(id);
        op.f_OperatorName(QStringLiteral("name ") + id);
        op.f_RoleId(role);
        op.f_DepartName(depart);
        ASSERT_TRUE(op.InsertToDB(dba())) << dba().lastErrorText().toStdString();
    }

    // OperatorId -> DepartName of every operator.
    QMap<QString, QString> departNames()
    {
        QMap<QString, QString> out;
        auto list = TOperatorList::ReadFromDB(dba(), Cond(), QStringLiteral("OperatorId"));
        // A failed read gives an empty map, the same as an empty table, so callers should compare
        // against expected entries rather than against emptiness.
        if (!list) return out;
        for (int i = 0; i < list->Count(); ++i) out[list->Get(i)->ff_OperatorId] = list->Get(i)->ff_DepartName;
        return out;
    }

    TestDb db;
};

TEST_P(RecordDb, BuiltInRowsReadThroughTheRecords)
{
    // The case inserts nothing itself: these rows must already be there once TestDb::open has
    // returned.
    auto domain = TDomain::ReadFromDB(dba());
    ASSERT_TRUE(domain);
    EXPECT_EQ(domain->ff_DomainName, QStringLiteral("未设置使用单位"));
    EXPECT_EQ(domain->ff_ManageMode, QStringLiteral("0"));

    auto role = TRole::ReadFromDB(dba(), Cond(QStringLiteral("RoleId = ?"), {QStringLiteral("03")}));
    ASSERT_TRUE(role);
    EXPECT_EQ(role->ff_RoleName, QStringLiteral("签到员"));
    EXPECT_EQ(role->ff_Rights, QStringLiteral("0001000010100000"));
    EXPECT_TRUE(role->flag_RoleId && role->flag_Rights);

    auto cls = TOperatorClass::ReadFromDB(dba(), Cond(QStringLiteral("DepartId = ?"), {QStringLiteral("00")}));
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls->ff_DepartName, QStringLiteral("单位本级"));

    // For a single record, no matching row and a failed statement both give a false result; the
    // return value alone does not tell them apart.
    EXPECT_FALSE(TRole::ReadFromDB(dba(), Cond(QStringLiteral("RoleId = ?"), {QStringLiteral("77")})));
    // Bad SQL in a condition is a failed read, reported as none.
    EXPECT_FALSE(TRole::ReadFromDB(dba(), Cond(QStringLiteral("NoSuchColumn = ?"), {1})));
}

TEST_P(RecordDb, ConditionValuesAreBoundAndOperatorIdIgnoresCase)
{
    addOperator(QStringLiteral("ADMIN"), QStringLiteral("00"), QStringLiteral("x"));
    // The dialect supplies the comparison text with its placeholder, so each backend can ignore
    // case in its own way. The lookup uses "admin" and the record still carries the stored
    // spelling "ADMIN".
    const QString byId = db.dialect().operatorIdEquals();
    auto found = TOperator::ReadFromDB(dba(), Cond(byId, {QStringLiteral("admin")}));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ff_OperatorId, QStringLiteral("ADMIN"));
    EXPECT_FALSE(TOperator::ReadFromDB(dba(), Cond(byId, {QStringLiteral("x' OR '1'='1")})));

    // An injection text as a bound value deletes nothing.
    TOperator any;
    // A delete that matches no row still counts as a success, so only the row count below proves
    // that the operator survived.
    EXPECT_TRUE(any.DeleteFromDB(dba(), Cond(byId, {QStringLiteral("x' OR '1'='1")})));
    EXPECT_EQ(db.count(QStringLiteral("Operator")), 1);
}

TEST_P(RecordDb, InsertWithoutFlagsGivesEveryColumnItsDefault)
{
    // Values are set straight on the ff_ members, which leaves the flags off. The insert therefore
    // takes neither the title nor the true in IsClose.
    TMeeting m;
    m.ff_Title = QStringLiteral("not flagged");
    m.ff_IsClose = true;
    ASSERT_TRUE(m.InsertToDB(dba())) << dba().lastErrorText().toStdString();
    ASSERT_TRUE(TMeeting().InsertToDB(dba()));
    auto list = TMeetingList::ReadFromDB(dba(), Cond(), QStringLiteral("ID"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 2);
    const auto &first = list->Get(0);
    // No ID was flagged, so the database assigned both. They grow with each insert, which is why
    // ordering by ID returns the rows in insertion order.
    EXPECT_GT(first->ff_ID, 0);
    EXPECT_TRUE(first->flag_ID);
    EXPECT_GT(list->Get(1)->ff_ID, first->ff_ID);
    EXPECT_FALSE(first->flag_Title);  // null in the table
    // After a read the flag means "not null in the table". IsClose was never flagged by the writer
    // but has a default, so it comes back flagged, while Title comes back without its flag.
    EXPECT_TRUE(first->flag_IsClose);
    EXPECT_FALSE(first->ff_IsClose);  // default 0
    EXPECT_FALSE(first->ff_IsSign);
}

TEST_P(RecordDb, UpdateWritesOnlyFlaggedColumnsInTheSelectedRows)
{
    addOperator(QStringLiteral("a1"), QStringLiteral("01"), QStringLiteral("old"));
    addOperator(QStringLiteral("a2"), QStringLiteral("01"), QStringLiteral("old"));
    addOperator(QStringLiteral("b1"), QStringLiteral("02"), QStringLiteral("old"));

    TOperator upd;
    upd.f_DepartName(QStringLiteral("财务处"));
    upd.ff_RoleId = QStringLiteral("99");  // value without flag: left out
    upd.f_OperatorName(QStringLiteral("gone"));
    upd.OperatorName_Updated(false);  // flag cleared again: left out
    ASSERT_TRUE(upd.UpdateToDB(dba(), Cond(QStringLiteral("RoleId = ?"), {QStringLiteral("01")})));
    // The parentheses around the map are needed: the preprocessor splits macro arguments at commas
    // inside braces and angle brackets. The condition matches a1 and a2 by role, so b1 keeps
    // "old".
    EXPECT_EQ(departNames(), (QMap<QString, QString>{{QStringLiteral("a1"), QStringLiteral("财务处")},
                                                     {QStringLiteral("a2"), QStringLiteral("财务处")},
                                                     {QStringLiteral("b1"), QStringLiteral("old")}}));
    // The two values left out must not appear in any row, and the name written by addOperator must
    // still be there.
    EXPECT_EQ(db.count(QStringLiteral("Operator"), QStringLiteral("OperatorName = ?"), {QStringLiteral("gone")}), 0);
    EXPECT_EQ(db.count(QStringLiteral("Operator"), QStringLiteral("RoleId = ?"), {QStringLiteral("99")}), 0);
    EXPECT_EQ(db.count(QStringLiteral("Operator"), QStringLiteral("OperatorName = ?"), {QStringLiteral("name a1")}), 1);

    // No flag: nothing changes, and that is a success.
    EXPECT_TRUE(TOperator().UpdateToDB(dba(), Cond::all()));

    // Every row only through Cond::all(); an empty Cond is refused before anything is sent.
    TOperator all;
    all.f_DepartName(QStringLiteral("everyone"));
    EXPECT_FALSE(all.UpdateToDB(dba(), Cond()));
    // The reason for a refusal is left in TRecord::LastError(), since the call itself only returns
    // false.
    EXPECT_FALSE(TRecord::LastError().isEmpty());
    EXPECT_EQ(db.count(QStringLiteral("Operator"), QStringLiteral("DepartName = ?"), {QStringLiteral("everyone")}), 0);
    ASSERT_TRUE(all.UpdateToDB(dba(), Cond::all()));
    EXPECT_EQ(db.count(QStringLiteral("Operator"), QStringLiteral("DepartName = ?"), {QStringLiteral("everyone")}), 3);
}

TEST_P(RecordDb, DeleteNeedsAConditionOrAnExplicitAll)
{
    addOperator(QStringLiteral("a1"), QStringLiteral("01"), QString());
    addOperator(QStringLiteral("b1"), QStringLiteral("02"), QString());
    // The record has no flagged column. Which rows go is decided by the condition alone, not by
    // the values the record holds.
    TOperator any;
    EXPECT_FALSE(any.DeleteFromDB(dba(), Cond()));
    // A condition of blanks is refused just like an empty one.
    EXPECT_FALSE(any.DeleteFromDB(dba(), Cond(QStringLiteral("   "))));
    EXPECT_EQ(db.count(QStringLiteral("Operator")), 2);
    ASSERT_TRUE(any.DeleteFromDB(dba(), Cond(QStringLiteral("RoleId = ?"), {QStringLiteral("02")})));
    EXPECT_EQ(db.count(QStringLiteral("Operator")), 1);
    ASSERT_TRUE(any.DeleteFromDB(dba(), Cond::all()));
    EXPECT_EQ(db.count(QStringLiteral("Operator")), 0);
}

TEST_P(RecordDb, OverLongValuesAreRefusedAndNothingIsWritten)
{
    // One insert attempt: what labels the failure trace, write performs the insert, and ok tells
    // whether it must succeed.
    struct Case {
        const char *what;
        std::function<bool(DBAccessor &)> write;
        bool ok;
    };
    // The returned closure captures by value, so it holds its own copies of the strings after this
    // call ends. The record is built only when write is called in the loop.
    auto op = [](const QString &id, const QString &password) {
        return [=](DBAccessor &dba) {
            TOperator o;
            o.f_OperatorId(id);
            o.f_OperatorPassword(password);
            return o.InsertToDB(dba);
        };
    };
    auto dep = [](const QString &id) {
        return [=](DBAccessor &dba) {
            TDepartment d;
            d.f_DepId(id);
            d.f_DepName(QStringLiteral("x"));
            return d.InsertToDB(dba);
        };
    };
    // Wide text is measured in UTF-16 units and ANSI text in GBK bytes. Fifteen Chinese characters
    // plus one emoji make 15 + 2 = 17 units and exceed 16, although they are only 16 characters.
    // Three Chinese characters take 3 * 2 = 6 bytes and fit; one more ASCII letter makes 7 and is
    // refused.
    const Case cases[] = {
        {"password of 128", op(QStringLiteral("p1"), QString(128, QLatin1Char('h'))), true},
        {"password of 129", op(QStringLiteral("p2"), QString(129, QLatin1Char('h'))), false},
        {"id of 16 UTF-16 units", op(QStringLiteral("一二三四五六七八九十一二三四五六"), QString()), true},
        {"id of 17 UTF-16 units", op(QStringLiteral("id_with_17_chars_"), QString()), false},
        {"id with a pair past 16 units", op(QStringLiteral("一二三四五六七八九十一二三四五😀"), QString()), false},
        {"ANSI id of 6 GBK bytes", dep(QStringLiteral("中文中")), true},
        {"ANSI id of 7 GBK bytes", dep(QStringLiteral("中文中a")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Accepted rows stay for the following cases, so the check is on growth, not on a fixed
        // total. Adding both tables lets one loop serve operators and departments.
        const int before = db.count(QStringLiteral("Operator")) + db.count(QStringLiteral("Department"));
        EXPECT_EQ(c.write(dba()), c.ok);
        EXPECT_EQ(db.count(QStringLiteral("Operator")) + db.count(QStringLiteral("Department")),
                  before + (c.ok ? 1 : 0));
        // The error code shows that the length was the cause, and it must be the same on both
        // backends.
        if (!c.ok) {
            EXPECT_EQ(dba().lastErrorCode(), QLatin1String(DbErrc::TooLong));
        }
    }
}

TEST_P(RecordDb, TextAndDateTimesComeBackUnchanged)
{
    TLottery prize;
    prize.f_MeetingId(5);
    // The emoji takes a surrogate pair in UTF-16, so this also covers text outside the basic
    // plane.
    prize.f_AwardName(QStringLiteral("一等奖😀"));
    prize.f_DefaultEmp(QStringLiteral("E1,E2"));
    prize.f_Num(2);
    ASSERT_TRUE(prize.InsertToDB(dba()));
    auto back = TLottery::ReadFromDB(dba(), Cond(QStringLiteral("MeetingId = ?"), {5}));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ff_AwardName, QStringLiteral("一等奖😀"));
    EXPECT_EQ(back->ff_Num, 2);
    // WinEmp was not flagged at the insert, so it is null in the table and comes back without its
    // flag.
    EXPECT_FALSE(back->flag_WinEmp);

    const QDateTime begin(QDate(2026, 5, 1), QTime(9, 0, 0));
    TMeeting m;
    m.f_Title(QStringLiteral("表彰大会"));
    m.f_BeginTime(begin);
    // 3600 * 3 + 7 seconds after 09:00:00 is 12:00:07, so a store that dropped the seconds would
    // be noticed.
    m.f_EndTime(begin.addSecs(3600 * 3 + 7));
    m.f_IsSign(true);
    ASSERT_TRUE(m.InsertToDB(dba()));
    // A bound date-time compares with the stored one.
    auto read = TMeeting::ReadFromDB(dba(), Cond(QStringLiteral("BeginTime = ? AND IsSign = ?"), {begin, true}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ff_BeginTime, begin);
    EXPECT_EQ(read->ff_EndTime, begin.addSecs(3600 * 3 + 7));
    EXPECT_TRUE(read->ff_IsSign);
    EXPECT_FALSE(read->ff_IsClose);
}

TEST_P(RecordDb, ListReadsInOrderAndAnEmptyMatchGivesAnEmptyList)
{
    // The mixed case does not make the order depend on the backend. Descending by name, M1 comes
    // last both when capitals sort before small letters and when case is ignored, because 1 is
    // also the lowest digit.
    for (const char *id : {"m2", "M1", "m3"}) addOperator(QString::fromLatin1(id), QStringLiteral("03"), QString());
    auto list = TOperatorList::ReadFromDB(dba(), Cond(QStringLiteral("RoleId = ?"), {QStringLiteral("03")}),
                                          QStringLiteral("OperatorName DESC"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Get(0)->ff_OperatorId, QStringLiteral("m3"));
    EXPECT_EQ(list->Get(2)->ff_OperatorId, QStringLiteral("M1"));

    auto none = TOperatorList::ReadFromDB(dba(), Cond(QStringLiteral("RoleId = ?"), {QStringLiteral("zz")}));
    // A list tells the two outcomes apart: no match gives a list with Count() 0, and only a failed
    // read gives none.
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Count(), 0);
    // The order text cannot be bound as a value, so one carrying a second statement has to fail;
    // the count then shows that the table is untouched.
    EXPECT_FALSE(TOperatorList::ReadFromDB(dba(), Cond(), QStringLiteral("OperatorId;DELETE FROM Operator")));
    EXPECT_EQ(db.count(QStringLiteral("Operator")), 3);
}

TEST_P(RecordDb, ListWritesInsertUpdateByKeyAndDeleteOnlyWithACondition)
{
    TCustomFieldList fields;
    for (const char *name : {"Hobby", "Size", "Born"}) {
        auto f = std::make_shared<TCustomField>();
        f->f_FieldName(QString::fromLatin1(name));
        // ID is left unflagged so that the database assigns it; the list is read back below to
        // learn the keys.
        f->f_Field(QStringLiteral("U_") + QString::fromLatin1(name));
        f->f_FieldType(0);
        f->f_Length(150);
        fields.add(f);
    }
    ASSERT_TRUE(fields.InsertToDB(dba())) << dba().lastErrorText().toStdString();
    auto stored = TCustomFieldList::ReadFromDB(dba(), Cond(), QStringLiteral("ID"));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->Count(), 3);

    // Change the labels by key; Field stays as it was because only FieldName is flagged.
    TCustomFieldList changes;
    for (int i = 0; i < stored->Count(); ++i) {
        auto c = std::make_shared<TCustomField>();
        c->f_ID(stored->Get(i)->ff_ID);
        c->f_FieldName(QStringLiteral("标签%1").arg(i));
        changes.add(c);
    }
    // Each item goes to the row whose ID it carries. The condition holds for all three rows, since
    // each was stored with FieldType 0.
    ASSERT_TRUE(changes.UpdateToDB(dba(), QStringLiteral("ID"), Cond(QStringLiteral("FieldType = ?"), {0})));
    auto after = TCustomFieldList::ReadFromDB(dba(), Cond(), QStringLiteral("ID"));
    ASSERT_TRUE(after);
    ASSERT_EQ(after->Count(), 3);
    // Index 1 is the second field inserted, "Size". It received the label built from i = 1 and
    // kept its Field value.
    EXPECT_EQ(after->Get(1)->ff_FieldName, QStringLiteral("标签1"));
    EXPECT_EQ(after->Get(1)->ff_Field, QStringLiteral("U_Size"));

    EXPECT_FALSE(after->DeleteFromDB(dba(), Cond()));
    // A list is stricter than a single record here: it refuses Cond::all() as well.
    EXPECT_FALSE(after->DeleteFromDB(dba(), Cond::all()));
    EXPECT_EQ(db.count(QStringLiteral("CustomField")), 3);
    // The list holds three items, but the condition decides what is deleted, so one row goes and
    // two stay.
    ASSERT_TRUE(after->DeleteFromDB(dba(), Cond(QStringLiteral("Field = ?"), {QStringLiteral("U_Born")})));
    EXPECT_EQ(db.count(QStringLiteral("CustomField")), 2);
}

TEST_P(RecordDb, InsideABatchWritesQueueAndRefusalsThrow)
{
    addOperator(QStringLiteral("a1"), QStringLiteral("01"), QStringLiteral("old"));
    // From here to CommitTrans writes are only queued, so a true result means the statement was
    // accepted, not that it has run.
    dba().BeginTrans();
    TOperator upd;
    upd.f_DepartName(QStringLiteral("new"));
    EXPECT_TRUE(upd.UpdateToDB(dba(), Cond(QStringLiteral("RoleId = ?"), {QStringLiteral("01")})));
    // The same call returned false outside a batch; with a batch open the refusal is thrown as
    // DbError, and nothing is added to the queue.
    EXPECT_THROW(upd.UpdateToDB(dba(), Cond()), DbError);
    EXPECT_THROW(upd.DeleteFromDB(dba(), Cond()), DbError);
    EXPECT_THROW(TOperatorList().DeleteFromDB(dba(), Cond()), DbError);
    TOperator tooLong;
    tooLong.f_OperatorId(QString(17, QLatin1Char('x')));
    EXPECT_THROW(tooLong.InsertToDB(dba()), DbError);
    EXPECT_EQ(dba().queuedCount(), 1);                                            // only the good update waits
    EXPECT_EQ(departNames().value(QStringLiteral("a1")), QStringLiteral("old"));  // reads do not see the queue
    dba().CommitTrans();
    EXPECT_EQ(departNames().value(QStringLiteral("a1")), QStringLiteral("new"));
    // The row is still there and still the only one, so neither the refused deletes nor the
    // refused insert reached the database at commit.
    EXPECT_EQ(db.count(QStringLiteral("Operator")), 1);
}

// Both backends are registered even without a PostgreSQL server; SetUp skips the second. The
// generator replaces the numeric suffix in the test names, and gtest accepts only letters, digits
// and underscores there.
INSTANTIATE_TEST_SUITE_P(Backends, RecordDb, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend> &info) {
                             return info.param == Backend::SQLite ? std::string("SQLite") : std::string("PostgreSQL");
                         });

}  // namespace
