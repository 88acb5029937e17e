// The report source on both backends: pages, totals, each term, hostile values, forged conditions.

#include "report_fixture.h"

namespace {

using reporttest::Answer;

class SourceTest : public reporttest::ReportOnBackend {};

// The fifty-first row opens a second page, and an empty report still counts as one page. The test
// grows one report from 0 to 50 to 51 rows, so both sides of the page limit are checked on the
// same data.
TEST_P(SourceTest, PagesCountFiftyRowsAndAnEmptyReportHasOnePage)
{
    Answer a = ask(1, QString());
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.allPages, 1) << "no rows";
    EXPECT_TRUE(a.rows.isEmpty());

    addMeetingOf(50);
    a = ask(1, QString());
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.allPages, 1) << "50 rows";
    EXPECT_EQ(a.rows.size(), 50);

    // P051 sorts after P050 in a meeting that already holds fifty rows, so this person is the
    // single row of page two.
    ASSERT_TRUE(addPerson(QStringLiteral("P051"), QStringLiteral("末"), QStringLiteral("01"), QString()));
    ASSERT_TRUE(addParticipant(1, QStringLiteral("P051"), false));
    a = ask(2, QString());
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.allPages, 2) << "51 rows";
    ASSERT_EQ(a.rows.size(), 1);
    EXPECT_EQ(a.rows[0][1], QStringLiteral("P051"));

    a = ask(1, QString());
    ASSERT_EQ(a.rows.size(), 50);
    // The padding to three digits makes the text order follow the count: i = 0 expects P001 and i
    // = 49 expects P050.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(a.rows[i][1], QStringLiteral("P%1").arg(i + 1, 3, 10, QLatin1Char('0')));

    a = ask(99, QString());
    ASSERT_TRUE(a.ok) << "a page past the end";
    EXPECT_TRUE(a.rows.isEmpty());
    EXPECT_EQ(a.allPages, 2);
    EXPECT_EQ(a.allRecords, 51) << "the totals count every row, not the page";
    // P051 was added as not signed in, so the 16 come from the first fifty rows.
    EXPECT_EQ(a.signedIn, 16);
}

TEST_P(SourceTest, RowsShowEveryColumnAsText)
{
    ASSERT_TRUE(m->addCategory(QStringLiteral("A-1"), QStringLiteral("特邀嘉宾")));
    const int meeting = m->addMeeting(QStringLiteral("发布会"));
    // "=1+1" looks like a spreadsheet formula and has to come back as the same text. The expected
    // row shows the category's name where the person holds the number A-1.
    ASSERT_TRUE(addPerson(QStringLiteral("E01"), QStringLiteral("王小明"), QStringLiteral("A-1"),
                          QStringLiteral("13800000001"), QStringLiteral("=1+1"), QStringLiteral("G7")));
    ASSERT_TRUE(addParticipant(meeting, QStringLiteral("E01"), true, true));
    const Answer a = ask(1, QString());
    ASSERT_TRUE(a.ok);
    ASSERT_EQ(a.rows.size(), 1);
    EXPECT_EQ(a.rows[0],
              (QStringList{QStringLiteral("发布会"), QStringLiteral("E01"), QStringLiteral("王小明"),
                           QStringLiteral("特邀嘉宾"), QStringLiteral("13800000001"), QStringLiteral("职务"),
                           QStringLiteral("单位"), QStringLiteral("a@b.c"), QStringLiteral("wx"),
                           QStringLiteral("已签到"), QStringLiteral("已中奖"), QStringLiteral("2024-05-01 09:30:00"),
                           QStringLiteral("=1+1"), QStringLiteral("G7")}));
    EXPECT_EQ(a.winners, 1);
}

TEST_P(SourceTest, EachTermNarrowsAndValuesMatchOnlyThemselves)
{
    ASSERT_TRUE(m->addCategory(QStringLiteral("A-1"), QStringLiteral("特邀嘉宾")));
    const int older = m->addMeeting(QStringLiteral("旧会"));
    const int newer = m->addMeeting(QStringLiteral("新会"));
    ASSERT_TRUE(
        addPerson(QStringLiteral("E01"), QStringLiteral("O'Brien"), QStringLiteral("A-1"), QStringLiteral("111")));
    // This name extends the injection text used below by one x, so a prefix match would show up as
    // well as a condition that runs as SQL.
    ASSERT_TRUE(
        addPerson(QStringLiteral("E02"), QStringLiteral("' OR 1=1 --x"), QStringLiteral("01"), QStringLiteral("222")));
    // OBrien is the near miss for O'Brien: a filter that dropped the quote would return E03
    // instead of E01. Category ZZ has no row of its own.
    ASSERT_TRUE(
        addPerson(QStringLiteral("E03"), QStringLiteral("OBrien"), QStringLiteral("ZZ"), QStringLiteral("333")));
    ASSERT_TRUE(
        addPerson(QStringLiteral("E%_"), QStringLiteral("Percent"), QStringLiteral("01"), QStringLiteral("444")));
    ASSERT_TRUE(addParticipant(older, QStringLiteral("E01"), true));
    ASSERT_TRUE(addParticipant(older, QStringLiteral("E02"), false));
    ASSERT_TRUE(addParticipant(newer, QStringLiteral("E03"), true, true));
    ASSERT_TRUE(addParticipant(newer, QStringLiteral("E%_"), false));

    struct Case {
        const char *why;
        SearchInput in;
        QStringList empNos;  // in report order
    };
    // Starts from a default SearchInput and lets the lambda change one field, so a wrong result
    // points at that single term.
    auto with = [](auto set) {
        SearchInput in;
        set(in);
        return in;
    };
    // Within the newer meeting E%_ precedes E03 because '%' (0x25) sorts below '0' (0x30). As a
    // LIKE pattern, E% would fit all four numbers, yet the case expects no row; E%_ expects just
    // the person with that literal number.
    const Case cases[] = {
        {"everything, newest meeting first, then by number",
         {},
         {QStringLiteral("E%_"), QStringLiteral("E03"), QStringLiteral("E01"), QStringLiteral("E02")}},
        {"meeting", with([&](SearchInput &i) { i.meetingId = older; }), {QStringLiteral("E01"), QStringLiteral("E02")}},
        {"category", with([](SearchInput &i) { i.depId = QStringLiteral("A-1"); }), {QStringLiteral("E01")}},
        {"number", with([](SearchInput &i) { i.empNo = QStringLiteral("E02"); }), {QStringLiteral("E02")}},
        {"mobile", with([](SearchInput &i) { i.mobile = QStringLiteral("333"); }), {QStringLiteral("E03")}},
        {"name with a quote",
         with([](SearchInput &i) { i.name = QStringLiteral("O'Brien"); }),
         {QStringLiteral("E01")}},
        {"injection text matches nothing", with([](SearchInput &i) { i.name = QStringLiteral("' OR 1=1 --"); }), {}},
        {"% and _ are no wildcards", with([](SearchInput &i) { i.empNo = QStringLiteral("E%"); }), {}},
        {"% and _ match themselves",
         with([](SearchInput &i) { i.empNo = QStringLiteral("E%_"); }),
         {QStringLiteral("E%_")}},
        {"signed", with([](SearchInput &i) { i.isSign = 1; }), {QStringLiteral("E03"), QStringLiteral("E01")}},
        {"not signed", with([](SearchInput &i) { i.isSign = 0; }), {QStringLiteral("E%_"), QStringLiteral("E02")}},
        {"a person without a category row is listed",
         with([](SearchInput &i) { i.depId = QStringLiteral("ZZ"); }),
         {QStringLiteral("E03")}},
    };
    for (const Case &c : cases) {
        const Answer a = ask(1, cond(c.in));
        ASSERT_TRUE(a.ok) << c.why;
        QStringList got;
        for (const auto &r : a.rows) got << r[1];
        EXPECT_EQ(got, c.empNos) << c.why;
        EXPECT_EQ(a.allRecords, c.empNos.size()) << c.why;
    }
    // E03 and E01 are signed in, and of these E03 alone has won. E03 is in the newer meeting and
    // so stands in row 0, where its unknown category ZZ gives an empty name.
    const Answer signedOnes = ask(1, cond(with([](SearchInput &i) { i.isSign = 1; })));
    EXPECT_EQ(signedOnes.signedIn, 2);
    EXPECT_EQ(signedOnes.winners, 1);
    EXPECT_EQ(signedOnes.rows[0][3], QString()) << "category name of a missing row";
}

TEST_P(SourceTest, OddStoredValuesComeBackAsText)
{
    const int meeting = m->addMeeting(QStringLiteral("会"));
    // 10,000 CJK characters where nothing limits a column's width (SQLite), the column's full width else.
    const QString big(GetParam() == Backend::SQLite ? 10000 : 500, QChar(0x4E2D));
    ASSERT_TRUE(addPerson(QStringLiteral("E01"), QStringLiteral("<b>'=\t\x01"), QStringLiteral("01"),
                          QStringLiteral("=1+1"), big));
    // Every optional column NULL, the category row missing.
    ASSERT_TRUE(m->exec(QStringLiteral("INSERT INTO Employee (EmpNo) VALUES ('E02')")));
    // They join the same meeting, so the number decides the order: E01 is row 0, E02 row 1 and, on
    // SQLite, E03 row 2.
    ASSERT_TRUE(addParticipant(meeting, QStringLiteral("E01"), false));
    ASSERT_TRUE(addParticipant(meeting, QStringLiteral("E02"), false));
    if (GetParam() == Backend::SQLite) {
        // Bytes that are not UTF-8, as another tool may leave them.
        ASSERT_TRUE(
            m->exec(QStringLiteral("INSERT INTO Employee (EmpNo, Name) VALUES ('E03', CAST(X'41FF42' AS TEXT))")));
        ASSERT_TRUE(addParticipant(meeting, QStringLiteral("E03"), false));
    }
    const Answer a = ask(1, QString());
    ASSERT_TRUE(a.ok);
    ASSERT_GE(a.rows.size(), 2);
    EXPECT_EQ(a.rows[0][2], QStringLiteral("<b>'=\t\x01"));
    EXPECT_EQ(a.rows[0][12], big);
    // A NULL column is expected as empty text; Qt treats a null and an empty QString as equal, so
    // either passes. The two flags still turn into words.
    EXPECT_EQ(a.rows[1], (QStringList{QStringLiteral("会"), QStringLiteral("E02"), QString(), QString(), QString(),
                                      QString(), QString(), QString(), QString(), QStringLiteral("未签到"),
                                      QStringLiteral("未中奖"), QString(), QString(), QString()}));
    if (GetParam() == Backend::SQLite) {
        ASSERT_EQ(a.rows.size(), 3);
        // 0x41 is A, 0x42 is B, and 0xFF cannot occur in UTF-8. The test leaves open what the
        // middle byte becomes and asks that its neighbours survive.
        EXPECT_TRUE(a.rows[2][2].startsWith(QLatin1Char('A'))) << a.rows[2][2].toStdString();
        EXPECT_TRUE(a.rows[2][2].endsWith(QLatin1Char('B'))) << a.rows[2][2].toStdString();
    }
}

TEST_P(SourceTest, RefusesForgedConditionsAndBadPagesBeforeRunning)
{
    addMeetingOf(3);
    EXPECT_FALSE(ask(1, QStringLiteral(" Participants.MeetingId=1;DROP TABLE Employee and ")).ok);
    EXPECT_FALSE(ask(1, QStringLiteral("Employee.Name='x' or 1=1")).ok);
    // Pages count from 1; with fifty rows a page, page 0 would begin at row (0 - 1) * 50 = -50.
    EXPECT_FALSE(ask(0, QString()).ok);
    // Three people still counted means the DROP TABLE text did not run as a statement, and the
    // last question shows that a refusal does not spoil later ones.
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Employee")), 3);
    EXPECT_TRUE(ask(1, QString()).ok);
}

MEET_ON_BACKENDS(SourceTest);

}  // namespace
