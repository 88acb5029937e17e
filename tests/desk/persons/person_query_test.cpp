// The person list's reads and delete on both backends: every filter kind against a small register, paging
// against FetchDataPage over the list's statement, and the delete of chosen persons with their meeting rows.

#include "data/dbaccessor.h"
#include "desk/data/testdb.h"
#include "persons/person_query.h"
#include "util/text.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The list's statement as the list shows it, for FetchDataPage to page.
const QString kListStatement = QStringLiteral(
    "SELECT e.EmpNo, d.DepName, e.Name, e.Mobile, e.GroupNo, e.WeiXinId, e.IdNo, e.Job, e.Company, e.MailBox, "
    "e.Remark, e.CreateTime FROM Employee e LEFT JOIN Department d ON d.DepId = e.DepId");

// One row for addPerson, written as a braced list in the tests, so the order of the fields
// matters. Fields left as {} are null texts, which addPerson turns into its defaults.
struct Person {
    QString empNo;
    QString depId;
    QString name;
    QString createTime;
    QString idNo;
    QString groupNo;
    QString mobile;
};

// Each test gets its own database, an accessor on its connection and the PersonQuery under test.
// The helpers exec and count use the connection directly, so rows are prepared and checked without
// the code being tested.
class PersonQueryTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        db = std::make_unique<testdb::TestDb>(GetParam());
        // The skip returns from SetUp and the test body does not run, so dba and query may stay
        // null.
        if (db->unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
        ASSERT_TRUE(db->open());
        // The order is fixed: the accessor takes the address of the open connection, and the query
        // is built on the accessor.
        dba = std::make_unique<DBAccessor>(&db->conn());
        query = std::make_unique<PersonQuery>(*dba);
    }

    // Runs one statement. An error is recorded as a non-fatal failure with the SQL and the
    // driver's text, so callers may ignore the result and the test still fails.
    bool exec(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(db->conn().database());
        bool ok;
        if (binds.isEmpty()) {
            ok = q.exec(sql);  // PostgreSQL cannot prepare DDL
        } else {
            ok = q.prepare(sql);
            for (const QVariant &v : binds) q.addBindValue(v);
            // After a failed prepare the statement is not executed, and lastError still holds the
            // reason.
            ok = ok && q.exec();
        }
        if (!ok) ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return ok;
    }

    // Returns -1 when the statement fails or gives no row. No real count equals that, so a broken
    // query cannot pass as zero rows.
    int count(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(db->conn().database());
        q.prepare(sql);
        for (const QVariant &v : binds) q.addBindValue(v);
        if (!q.exec() || !q.next()) return -1;
        return q.value(0).toInt();
    }

    void addCategory(const QString &code, const QString &name)
    {
        exec(QStringLiteral("INSERT INTO Department (DepId, DepName) VALUES (?, ?)"), {code, name});
    }

    void addPerson(const Person &p)
    {
        // Binding a null QString would store NULL. The columns are to hold an empty text instead,
        // which the check of the twelve columns reads back as "".
        const auto text = [](const QString &s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s); };
        // A person without a createTime gets 2024-01-01 10:00:00, well away from the days in March
        // that the day filter is tested with.
        exec(QStringLiteral("INSERT INTO Employee (EmpNo, DepId, Name, Mobile, GroupNo, IdNo, CreateTime) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {p.empNo, text(p.depId), text(p.name), text(p.mobile), text(p.groupNo), text(p.idNo),
              p.createTime.isEmpty() ? QVariant(QStringLiteral("2024-01-01 10:00:00")) : QVariant(p.createTime)});
    }

    // Every page of the filter at perPage rows, each checked against FetchDataPage over the list's
    // statement with the filter's condition; the person numbers of all pages in order.
    QStringList allPagesChecked(const PersonFilter &filter, int perPage)
    {
        // One condition supplies both the WHERE text and its values, so the placeholders and binds
        // of the reference statement match.
        const Cond cond = filter.toCond(dba->dialect());
        // The reference must sort by the person number as the query does; otherwise the two would
        // cut their pages at different rows.
        const QString statement = kListStatement + cond.whereClause() + QStringLiteral(" ORDER BY e.EmpNo");
        QStringList seen;
        int pages = 1;
        // The bound follows the page count just read, plus one page beyond the end. Ten persons at
        // two a page give 5 pages and 6 reads, the last one empty. Without a match the count is 0
        // and the loop ends after page 1.
        for (int pageNo = 1; pageNo <= pages + 1; ++pageNo) {
            const PersonPage page = query->page(filter, pageNo, perPage);
            // Starts at a value that no count can have, so an unset result is not taken for an
            // empty list.
            int all = -1;
            Dataset ds;
            EXPECT_TRUE(FetchDataPage(*dba, statement, cond.binds(), pageNo, perPage, all, ds))
                << dba->lastErrorText().toStdString();
            EXPECT_TRUE(page.ok) << "page " << pageNo;
            EXPECT_EQ(page.allRecords, all) << "page " << pageNo;
            // The page count is worked out again from the reference's total, so it does not rest
            // on the query's own figure.
            EXPECT_EQ(page.allPages, util::pageCount(all, perPage));
            pages = page.allPages;
            QStringList expected;
            for (ds.first(); !ds.eof(); ds.next()) {
                expected << ds.asString(QStringLiteral("EmpNo"));
                // Rows are matched by number and not by position. A missing row is passed over
                // here, because the comparison of the whole lists below reports it.
                const auto row = std::find_if(page.rows.begin(), page.rows.end(),
                                              [&](const PersonListRow &r) { return r.empNo == expected.back(); });
                if (row == page.rows.end()) continue;
                EXPECT_EQ(row->category, ds.asString(QStringLiteral("DepName")));
                EXPECT_EQ(row->name, ds.asString(QStringLiteral("Name")));
                EXPECT_EQ(row->idNo, ds.asString(QStringLiteral("IdNo")));
                EXPECT_EQ(row->groupNo, ds.asString(QStringLiteral("GroupNo")));
                // The row carries the time as text, so the reference value goes through the same
                // formatter before they are compared.
                EXPECT_EQ(row->createTime, DateFmt::dateTime(ds.asDateTime(QStringLiteral("CreateTime"))));
            }
            QStringList got;
            for (const PersonListRow &r : page.rows) got << r.empNo;
            // Comparing lists checks the order and the number of rows as well as the persons.
            EXPECT_EQ(got, expected) << "page " << pageNo;
            seen << got;
        }
        return seen;
    }

    // A person with only a number.
    void addPerson(const QString &empNo) { addPerson({empNo, {}, {}, {}, {}, {}, {}}); }

    // Members are destroyed in reverse order: the query first, then the accessor, and last the
    // database both of them work on. Keep this order when adding members.
    std::unique_ptr<testdb::TestDb> db;
    std::unique_ptr<DBAccessor> dba;
    std::unique_ptr<PersonQuery> query;
};

TEST_P(PersonQueryTest, EachFilterFindsItsPersonsAndPagesAsFetchDataPage)
{
    // "A" is the part of "A-1" before the dash. A filter that cut the code there would find P05
    // and P06 instead of P03 and P04.
    addCategory(QStringLiteral("01"), QStringLiteral("普通代表"));
    addCategory(QStringLiteral("A-1"), QStringLiteral("特邀嘉宾"));
    addCategory(QStringLiteral("A"), QStringLiteral("其他"));
    // The first 17 characters of a card number. The persons and filters below add the last one, so
    // they differ only in "x", "X" or "9".
    const QString card = QStringLiteral("11010519491231002");
    // The times lie on both sides of each midnight: P02 one second before March 5, P01 at its
    // start, P03 in its last second, P04 at the start of March 6. P09's category "ZZ" has no
    // Department row. The card number is in P06's IdNo but in the GroupNo of P07 and P08.
    const QList<Person> persons{
        {"P01", "01", "50%", "2024-03-05 00:00:00", {}, {}, "13800001111"},
        {"P02", "01", "500", "2024-03-04 23:59:59", {}, {}, "13800002222"},
        {"P03", "A-1", "a_b", "2024-03-05 23:59:59", {}, {}, {}},
        {"P04", "A-1", "axb", "2024-03-06 00:00:00", {}, {}, {}},
        {"P05", "A", "c\\d", {}, {}, {}, {}},
        {"P06", "A", "cxd", {}, card + "X", {}, {}},
        {"P07", "01", "Zhang San", {}, {}, card + "x", {}},
        {"P08", "01", "Li Si", {}, {}, card + "X", {}},
        {"P09", "ZZ", "无类别", {}, card + "9", {}, {}},
        {"P10", "01", "' OR '1'='1", {}, {}, {}, {}},
    };
    for (const Person &p : persons) addPerson(p);
    const QStringList everyone{"P01", "P02", "P03", "P04", "P05", "P06", "P07", "P08", "P09", "P10"};

    // Goes straight to the filter without reading a search box; fromSearch has its own test below.
    const auto contains = [](PersonSearchItem item, const char *text) {
        return PersonFilter::contains(item, QString::fromUtf8(text));
    };
    struct Case {
        const char *why;
        PersonFilter filter;
        QStringList expected;
    };
    // In the card cases IdNo and GroupNo are compared differently. A lower-case "x" finds P06,
    // whose IdNo ends in "X", but in GroupNo only P07, which is equal to the letter. With "X" the
    // GroupNo match is P08 instead.
    const Case cases[] = {
        {"no filter lists everyone, the person without a category row too", PersonFilter::all(), everyone},
        {"a category is its code, \"-\" included, and nothing that merely starts like it",
         PersonFilter::category(QStringLiteral("A-1")),
         {"P03", "P04"}},
        {"\"%\" matches itself only", contains(PersonSearchItem::Name, "50%"), {"P01"}},
        {"\"_\" matches itself only", contains(PersonSearchItem::Name, "a_b"), {"P03"}},
        {"\"\\\" matches itself only", contains(PersonSearchItem::Name, "c\\d"), {"P05"}},
        {"contains ignores letter case", contains(PersonSearchItem::Name, "zHANG"), {"P07"}},
        {"contains searches inside the number", contains(PersonSearchItem::EmpNo, "1"), {"P01", "P10"}},
        {"contains on the mobile number", contains(PersonSearchItem::Mobile, "0000222"), {"P02"}},
        {"\"所属类别\" searches the category's name", contains(PersonSearchItem::Category, "嘉宾"), {"P03", "P04"}},
        {"quotes are a value, never SQL", contains(PersonSearchItem::Name, "' OR '1'='1"), {"P10"}},
        {"a statement in the text is a value", contains(PersonSearchItem::Name, "\"; DROP TABLE Employee;--"), {}},
        {"a day runs from its midnight to the next", PersonFilter::onDay(QDate(2024, 3, 5)), {"P01", "P03"}},
        {"a card number with a lower-case x finds the upper-case IdNo and the equal GroupNo",
         PersonFilter::idCard(card + "x"),
         {"P06", "P07"}},
        {"a card number with an upper-case X finds the IdNo and the equal GroupNo",
         PersonFilter::idCard(card + "X"),
         {"P06", "P08"}},
        {"a card number is the whole number", PersonFilter::idCard(card), {}},
        {"an empty card number finds no one", PersonFilter::idCard(QString()), {}},
        {"a blank card number finds no one", PersonFilter::idCard(QStringLiteral("  ")), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Two rows a page spread even this small register over several pages: everyone takes five,
        // and a result of two persons exactly one.
        EXPECT_EQ(allPagesChecked(c.filter, 2), c.expected);
    }

    // A 10 kB paste and a NUL find no one and break nothing.
    EXPECT_TRUE(allPagesChecked(PersonFilter::contains(PersonSearchItem::Name, QString(10240, QLatin1Char('a'))), 50)
                    .isEmpty());
    const QString withNul = QStringLiteral("Zhang") + QChar(0) + QStringLiteral(" San");
    // The text goes through fromSearch, which drops the NUL. "Zhang San" is left and finds P07,
    // hence the one row expected below.
    const auto nul = PersonFilter::fromSearch(PersonSearchItem::Name, withNul);
    ASSERT_TRUE(nul);
    EXPECT_EQ(query->page(*nul, 1).rows.size(), 1);
    // The statements typed as filter text changed nothing: all ten persons are still there.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Employee")), 10);

    // The twelve columns of one row.
    exec(QStringLiteral(
             "UPDATE Employee SET WeiXinId = ?, Job = ?, Company = ?, MailBox = ?, Remark = ? WHERE EmpNo = ?"),
         {"wx", "主任", "某单位", "a@b.cn", "备注", "P06"});
    const PersonPage one = query->page(PersonFilter::idCard(card + "X"), 1);
    // P06 has the number in IdNo and P08 in GroupNo. The number order puts P06 first, so front()
    // is the row updated above.
    ASSERT_EQ(one.rows.size(), 2);
    const PersonListRow &r = one.rows.front();
    const QStringList got{r.empNo, r.category, r.name,    r.mobile,  r.groupNo, r.weiXinId,
                          r.idNo,  r.job,      r.company, r.mailBox, r.remark,  r.createTime};
    // Mobile and GroupNo are empty because P06 was added without them, and the time is addPerson's
    // default.
    EXPECT_EQ(got, QStringList({"P06", "其他", "cxd", "", "", "wx", card + "X", "主任", "某单位", "a@b.cn", "备注",
                                "2024-01-01 10:00:00"}));
    // The left join keeps a person whose category code has no Department row, and the category
    // then reads as empty.
    const PersonPage orphan = query->page(PersonFilter::contains(PersonSearchItem::EmpNo, "P09"), 1);
    ASSERT_EQ(orphan.rows.size(), 1);
    EXPECT_EQ(orphan.rows.front().category, "");
}

TEST(PersonFilterFromSearch, ReadsTheSearchBox)
{
    // A nullopt is replaced by a card filter, so a text that could not be read shows up as a wrong
    // kind and not as access to an empty optional.
    const auto kindOf = [](PersonSearchItem item, const char *text) {
        return PersonFilter::fromSearch(item, QString::fromUtf8(text)).value_or(PersonFilter::idCard("none")).kind;
    };
    // An empty trimmed text lists everyone under every item, "加入时间" included.
    for (PersonSearchItem item : {PersonSearchItem::EmpNo, PersonSearchItem::Category, PersonSearchItem::Name,
                                  PersonSearchItem::Mobile, PersonSearchItem::CreateTime}) {
        EXPECT_EQ(kindOf(item, ""), PersonFilter::Kind::All);
        EXPECT_EQ(kindOf(item, " \t "), PersonFilter::Kind::All);
    }
    // Blanks around the text are not part of the search: the filter holds just the name.
    const auto name = PersonFilter::fromSearch(PersonSearchItem::Name, QStringLiteral("  张三 "));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->kind, PersonFilter::Kind::Contains);
    EXPECT_EQ(name->item, PersonSearchItem::Name);
    EXPECT_EQ(name->text, "张三");

    // "加入时间" reads the day in the program; text it cannot read gives nullopt, so nothing is sent.
    for (const char *text : {"2024-03-05", "2024-3-5", "2024/3/5", "20240305", " 2024-03-05 "}) {
        const auto f = PersonFilter::fromSearch(PersonSearchItem::CreateTime, QString::fromUtf8(text));
        ASSERT_TRUE(f) << text;
        EXPECT_EQ(f->kind, PersonFilter::Kind::Day) << text;
        // All five spellings give the same day: with or without leading zeros, with slashes, as
        // eight digits, and with blanks around.
        EXPECT_EQ(f->day, QDate(2024, 3, 5)) << text;
    }
    // None of these is a full calendar day in an accepted form: February 30 does not exist,
    // "2024-03" has no day, one text carries a time, and "2024030" is a digit short.
    for (const char *text : {"abc", "2024-02-30", "2024-03", "05.03.2024", "2024-03-05 08:00", "2024030"})
        EXPECT_FALSE(PersonFilter::fromSearch(PersonSearchItem::CreateTime, QString::fromUtf8(text))) << text;
}

TEST_P(PersonQueryTest, PagesFollowTheNumberOrder)
{
    struct Case {
        int rows;
        int pages;
    };
    // The counts sit at the page edge: 50 persons fill one page exactly, 51 start a second with
    // one row, and 101 need a third. An empty register has 0 pages, not 1.
    for (const Case c : {Case{0, 0}, Case{50, 1}, Case{51, 2}, Case{101, 3}}) {
        SCOPED_TRACE(c.rows);
        // The cases share one database, so each starts by removing the persons of the one before.
        exec(QStringLiteral("DELETE FROM Employee"));
        // Inserted backwards, so the order comes from the query.
        for (int i = c.rows; i >= 1; --i) addPerson(QStringLiteral("E%1").arg(i, 4, 10, QLatin1Char('0')));
        // Without a size argument a page holds 50 rows, which the expected counts below rest on.
        const PersonPage first = query->page(PersonFilter::all(), 1);
        EXPECT_TRUE(first.ok);
        EXPECT_EQ(first.allRecords, c.rows);
        EXPECT_EQ(first.allPages, c.pages);
        EXPECT_EQ(first.rows.size(), std::min(c.rows, 50));
        const PersonPage second = query->page(PersonFilter::all(), 2);
        EXPECT_TRUE(second.ok);
        // The page count describes the whole list, so it stays right even when the page asked for
        // is empty.
        EXPECT_EQ(second.allPages, c.pages);
        if (c.rows > 50) {
            ASSERT_FALSE(second.rows.isEmpty());
            EXPECT_EQ(second.rows.front().empNo, "E0051");
            // For 51 persons this is min(1, 50) = 1 row, for 101 it is min(51, 50) = 50.
            EXPECT_EQ(second.rows.size(), std::min(c.rows - 50, 50));
        } else {
            EXPECT_TRUE(second.rows.isEmpty());
        }
        // A page after the last is a successful read without rows. For the empty register this is
        // page 1.
        const PersonPage past = query->page(PersonFilter::all(), c.pages + 1);
        EXPECT_TRUE(past.ok);
        EXPECT_TRUE(past.rows.isEmpty());
    }
    // Page numbers start at 1 and a page needs at least one row. Other values are refused with ok
    // false, unlike a page past the end, which is merely empty.
    EXPECT_FALSE(query->page(PersonFilter::all(), 0).ok);
    EXPECT_FALSE(query->page(PersonFilter::all(), 1, 0).ok);
}

TEST_P(PersonQueryTest, ReadsCategoriesInCodeOrder)
{
    // Added in reverse, so that code order cannot come from the order of insertion.
    addCategory(QStringLiteral("A-1"), QStringLiteral("特邀嘉宾"));
    addCategory(QStringLiteral("01"), QStringLiteral("普通代表"));
    QList<PersonCategory> got;
    ASSERT_TRUE(query->categories(got));
    // Fatal, because the checks below index into the list.
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].code, "01");
    EXPECT_EQ(got[1].code, "A-1");
    EXPECT_EQ(got[1].name, "特邀嘉宾");

    // A failed read is no empty list.
    addPerson(QStringLiteral("P1"));
    // The list reads the category's name from Department too, so dropping the table must make both
    // reads report a failure.
    exec(QStringLiteral("DROP TABLE Department"));
    EXPECT_FALSE(query->categories(got));
    EXPECT_FALSE(query->page(PersonFilter::all(), 1).ok);
}

TEST_P(PersonQueryTest, RemoveDeletesExactlyTheGivenPersonsAndTheirParticipations)
{
    for (const char *n : {"P1", "P2", "P3", "P4"}) addPerson(QString::fromLatin1(n));
    // Everyone takes part in both meetings, so each person has two rows in Participants.
    for (int meeting : {1, 2})
        for (const char *n : {"P1", "P2", "P3", "P4"})
            exec(QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo) VALUES (?, ?)"), {meeting, n});
    // Reads the register anew at each call. Four persons fit on the first page, so one page is the
    // whole list.
    const auto persons = [&] {
        QStringList out;
        for (const PersonListRow &r : query->page(PersonFilter::all(), 1).rows) out << r.empNo;
        return out;
    };
    const auto participations = [&](const char *n) {
        return count(QStringLiteral("SELECT count(*) FROM Participants WHERE EmpNo = ?"), {n});
    };

    // Nothing to delete counts as success, whether the list is empty or holds only blank numbers.
    EXPECT_TRUE(query->remove({}));
    EXPECT_TRUE(query->remove({"", "  "}));
    EXPECT_EQ(persons(), QStringList({"P1", "P2", "P3", "P4"}));

    // A failure on the last delete takes back the earlier ones.
    if (GetParam() == Backend::SQLite) {
        // RAISE(ABORT) undoes only the statement that failed and leaves an open transaction open.
        // The earlier deletes come back only if remove rolls the transaction back itself.
        exec(QStringLiteral("CREATE TRIGGER keep_p4 BEFORE DELETE ON Employee WHEN OLD.EmpNo = 'P4' "
                            "BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    } else {
        // PostgreSQL triggers call a function, so it has to be created first. RETURN OLD lets the
        // other deletes through; a BEFORE trigger that returned NULL would silently skip them.
        exec(QStringLiteral("CREATE FUNCTION keep_p4() RETURNS trigger AS $f$ BEGIN IF OLD.EmpNo = 'P4' THEN "
                            "RAISE EXCEPTION 'kept'; END IF; RETURN OLD; END $f$ LANGUAGE plpgsql"));
        exec(
            QStringLiteral("CREATE TRIGGER keep_p4 BEFORE DELETE ON Employee FOR EACH ROW EXECUTE FUNCTION keep_p4()"));
    }
    EXPECT_FALSE(query->remove({"P1", "P3", "P4"}));
    // P4 stands last in the list, so P1 and P3 must be restored although their own deletes met no
    // error.
    EXPECT_EQ(persons(), QStringList({"P1", "P2", "P3", "P4"}));
    // The meeting rows belong to the same unit of work and must come back with the persons.
    EXPECT_EQ(participations("P1"), 2);
    EXPECT_EQ(participations("P3"), 2);
    EXPECT_EQ(participations("P4"), 2);

    // Rows 1 and 3, not the span between them; keys are trimmed and blank ones skipped.
    EXPECT_TRUE(query->remove({" P1 ", "", "P3"}));
    // The trigger is still in place but only stops P4, so this delete goes through. P2, which lies
    // between the two given numbers, must remain.
    EXPECT_EQ(persons(), QStringList({"P2", "P4"}));
    EXPECT_EQ(participations("P1"), 0);
    EXPECT_EQ(participations("P3"), 0);
    EXPECT_EQ(participations("P2"), 2);
    EXPECT_EQ(participations("P4"), 2);
}

// Gives each test instance the name of its backend as a suffix, so a failure shows where it
// happened.
std::string backendName(const ::testing::TestParamInfo<Backend> &info)
{
    return testdb::backendName(info.param);
}

// Both backends are listed always; without a PostgreSQL server its instances are skipped in SetUp.
INSTANTIATE_TEST_SUITE_P(Backends, PersonQueryTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

}  // namespace
