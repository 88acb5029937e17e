// Participant store: lookup, the conditional mark, the list page and the totals, on both backends.
#include "signin_fixture.h"

#include <QDateTime>

#include <cstdlib>
#include <ctime>

using namespace signintest;

namespace {

// The roster most tests use. Meeting m1 holds every person but E009, who is in m2 only.
struct Roster {
    int m1 = 0;
    int m2 = 0;
};

// Seeds eight persons and eight participant rows, seven in m1 and one in m2; other tests rely on
// these counts. Nobody is signed in yet. Each odd row sets up one lookup rule, so changing a
// number, mobile or category here shifts the expected values of several tests.
Roster seedRoster(SignDb &db)
{
    Roster r;
    db.addDepartment(QStringLiteral("01"), QStringLiteral("嘉宾"));
    db.addDepartment(QStringLiteral("02"), QStringLiteral("媒体"));
    db.addPerson(QStringLiteral("E001"), QStringLiteral("张三"), QStringLiteral("01"), QStringLiteral("13800000001"));
    // The stored mobile has a blank and a tab in front and blanks behind. Scanning 13800000002
    // finds E002 only if the stored value is trimmed as well as the scanned code.
    db.addPerson(QStringLiteral("E002"), QStringLiteral("李四"), QStringLiteral("02"),
                 QStringLiteral(" \t13800000002  "));
    // A person number that is another person's mobile number.
    db.addPerson(QStringLiteral("13900000009"), QStringLiteral("号码人"), QStringLiteral("01"),
                 QStringLiteral("13800000003"));
    // With this row the code 13900000009 matches two participants of m1: one by person number and
    // this one by mobile. The lookup has to settle on the first.
    db.addPerson(QStringLiteral("E005"), QStringLiteral("钱七"), QStringLiteral("01"), QStringLiteral("13900000009"));
    // No category row for "99".
    db.addPerson(QStringLiteral("E006"), QStringLiteral("赵六"), QStringLiteral("99"), QStringLiteral("13800000006"));
    // Two persons sharing a mobile number, the higher number stored first.
    db.addPerson(QStringLiteral("E008"), QStringLiteral("周八"), QStringLiteral("02"), QStringLiteral("13700000007"));
    // E007 goes in after E008 here and in the participant list below, so a lookup that took the
    // first stored row would return E008 and fail the shared-mobile case.
    db.addPerson(QStringLiteral("E007"), QStringLiteral("吴七"), QStringLiteral("02"), QStringLiteral("13700000007"));
    db.addPerson(QStringLiteral("E009"), QStringLiteral("郑九"), QStringLiteral("01"), QStringLiteral("13800000009"));
    // The order of these two calls matters: the open-meetings test expects the later meeting,
    // r.m2, at the head of the list.
    r.m1 = db.addMeeting(QStringLiteral("年会"));
    r.m2 = db.addMeeting(QStringLiteral("另一个会"));
    for (const char *e : {"E001", "E002", "13900000009", "E005", "E006", "E008", "E007"})
        db.addParticipant(r.m1, QString::fromLatin1(e));
    db.addParticipant(r.m2, QStringLiteral("E009"));
    return r;
}

class StoreTest : public SignTestBase {};
SIGNIN_BACKENDS(StoreTest);

// Looks up each code in m1 only. Surrounding white space is dropped from the code, the person
// number is tried before the mobile, and the match is exact: a different case (e001) or a
// shortened code (E00) finds nothing.
TEST_P(StoreTest, LookupFindsByNumberThenMobile)
{
    const Roster r = seedRoster(*sdb);
    struct Case {
        const char *code;
        const char *empNo;  // nullptr: not found
        // An empty string means the person is found but the category code has no row, so a missing
        // category must not hide the person.
        const char *depName;
    } cases[] = {
        {"E001", "E001", "嘉宾"},
        {"  E001  ", "E001", "嘉宾"},
        {"\tE001\r\n", "E001", "嘉宾"},
        {"13800000001", "E001", "嘉宾"},
        {"13800000002", "E002", "媒体"},         // stored with blanks around it
        {"13900000009", "13900000009", "嘉宾"},  // the person number beats E005's mobile
        {"13800000006", "E006", ""},             // category row missing
        {"13700000007", "E007", "媒体"},         // shared mobile: lowest EmpNo
        {"E009", nullptr, nullptr},              // person of another meeting
        {"13800000009", nullptr, nullptr},
        {"e001", nullptr, nullptr},
        {"E00", nullptr, nullptr},
        {"1380000000", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        SignPerson p;
        const LookupStatus st = store->lookup(r.m1, QString::fromUtf8(c.code), p);
        // For a code that is not found only the status is checked; what is left in p is not part
        // of the rule.
        if (!c.empNo) {
            EXPECT_EQ(st, LookupStatus::NotFound);
            continue;
        }
        ASSERT_EQ(st, LookupStatus::Found);
        EXPECT_EQ(p.empNo, QString::fromUtf8(c.empNo));
        EXPECT_EQ(p.depName, QString::fromUtf8(c.depName));
    }
    SignPerson p;
    // The same mobile gave NotFound in m1 above, so it is the meeting, not the person table, that
    // limits the search.
    ASSERT_EQ(store->lookup(r.m2, QStringLiteral("13800000009"), p), LookupStatus::Found);
    EXPECT_EQ(p.name, QStringLiteral("郑九"));
    // The roster passes neither company nor ID number. Both texts carry E009, so they also show
    // that the fields belong to the person found.
    EXPECT_EQ(p.company, QStringLiteral("单位E009"));
    EXPECT_EQ(p.idNo, QStringLiteral("1101E009"));
}

TEST_P(StoreTest, HostileCodesFindNothingAndChangeNothing)
{
    const Roster r = seedRoster(*sdb);
    // The control-character code is split into two literals because a C++ hex escape takes all
    // following hex digits, which would swallow the 01. The code with an embedded zero character
    // must not be cut down to E001, and the percent sign and underscore must not act as LIKE
    // wildcards.
    const QStringList codes{
        QStringLiteral("' OR '1'='1"),
        QStringLiteral("E001' --"),
        QStringLiteral("\"; DROP TABLE Participants;--"),
        QStringLiteral("E001; UPDATE Participants SET IsSign=1"),
        QStringLiteral("E0\x01"
                       "01"),
        QString(QStringLiteral("E001")) + QChar(0) + QStringLiteral("x"),
        QStringLiteral("%"),
        QStringLiteral("_001"),
        QString(10000, QLatin1Char('9')),
    };
    for (const QString &code : codes) {
        SignPerson p;
        // NotFound and Error are both accepted, since a backend may refuse a text such as one with
        // a zero character. Only a hit is wrong. The message is cut to 40 characters because one
        // code is 10000 long.
        EXPECT_NE(store->lookup(r.m1, code, p), LookupStatus::Found) << code.left(40).toStdString();
    }
    // Seven rows of m1 plus one of m2. A code run as SQL could have dropped the table or removed
    // rows.
    EXPECT_EQ(sdb->count(QStringLiteral("Participants")), 8);
    EXPECT_EQ(sdb->count(QStringLiteral("Employee")), 8);
    // The roster signs nobody in, so any row counted here would come from the UPDATE text among
    // the codes.
    EXPECT_EQ(sdb->scalar(QStringLiteral("SELECT count(*) FROM Participants WHERE IsSign <> 0")).toInt(), 0);
}

// Takes one participant through unsigned, signed and back. Each write reports Changed only when it
// really altered the row, so a caller can tell a first sign-in from a repeated scan.
TEST_P(StoreTest, MarkIsConditionalAndUndoReverts)
{
    const Roster r = seedRoster(*sdb);
    const QString e = QStringLiteral("E001");
    EXPECT_EQ(store->isSigned(r.m1, e), SignedState::No);
    EXPECT_EQ(store->undo(r.m1, e), WriteResult::Unchanged);
    EXPECT_EQ(store->markSigned(r.m1, e), WriteResult::Changed);
    EXPECT_EQ(store->isSigned(r.m1, e), SignedState::Yes);
    const QString first = sdb->signTime(r.m1, e);
    ASSERT_FALSE(first.isEmpty());
    // A second mark changes nothing, not even the time.
    sdb->exec(QStringLiteral("UPDATE Participants SET SignTime = ? WHERE EmpNo = ?"),
              {QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)), e});
    EXPECT_EQ(store->markSigned(r.m1, e), WriteResult::Unchanged);
    EXPECT_EQ(sdb->signTime(r.m1, e), QStringLiteral("2020-01-02 03:04:05"));
    // Only this meeting's row and this person.
    EXPECT_EQ(store->markSigned(r.m2, e), WriteResult::Unchanged);
    EXPECT_EQ(store->isSigned(r.m1, QStringLiteral("E002")), SignedState::No);
    EXPECT_EQ(store->markSigned(r.m1, QStringLiteral("NOBODY")), WriteResult::Unchanged);

    EXPECT_EQ(store->undo(r.m1, e), WriteResult::Changed);
    EXPECT_EQ(store->isSigned(r.m1, e), SignedState::No);
    // Undo clears the time along with the flag, so an unsigned row keeps no old sign-in time.
    EXPECT_TRUE(sdb->signTime(r.m1, e).isEmpty());
}

TEST_P(StoreTest, FailedReadsAreErrorsNotAnswers)
{
    const Roster r = seedRoster(*sdb);
    // Closing the connection after seeding makes the following statements fail although the rows
    // exist. Each call must report that instead of passing it off as not signed, not found or an
    // empty list.
    sdb->db.conn().close();
    SignPerson p;
    EXPECT_EQ(store->isSigned(r.m1, QStringLiteral("E001")), SignedState::Error);
    EXPECT_EQ(store->markSigned(r.m1, QStringLiteral("E001")), WriteResult::Error);
    EXPECT_EQ(store->lookup(r.m1, QStringLiteral("E001"), p), LookupStatus::Error);
    ParticipantPage page;
    SignTotals t;
    EXPECT_FALSE(store->page(r.m1, SignFilter::All, 1, page));
    EXPECT_FALSE(store->totals(r.m1, t));
    EXPECT_FALSE(store->startMeeting(r.m1));
}

TEST_P(StoreTest, StartFlagsExactlyOneMeetingAndEndClearsIt)
{
    const Roster r = seedRoster(*sdb);
    // Passing false makes this meeting a closed one, so the list below must hold two of the three
    // meetings.
    const int closed = sdb->addMeeting(QStringLiteral("旧会"), false);
    QList<MeetingItem> open;
    ASSERT_TRUE(store->openMeetings(open));
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].id, r.m2);  // newest first
    EXPECT_EQ(open[1].title, QStringLiteral("年会"));
    Q_UNUSED(closed);

    // Returns the lowest flagged ID. If starting m2 left m1 flagged, this would still give m1; the
    // separate count below also catches an extra flag on a higher ID.
    auto flagged = [&] {
        return sdb->scalar(QStringLiteral("SELECT ID FROM Meeting WHERE IsSign = 1 ORDER BY ID")).toInt();
    };
    ASSERT_TRUE(store->startMeeting(r.m1));
    EXPECT_EQ(flagged(), r.m1);
    // m1 was not ended first: starting a meeting has to take the flag away from the one that had
    // it.
    ASSERT_TRUE(store->startMeeting(r.m2));
    EXPECT_EQ(flagged(), r.m2);
    EXPECT_EQ(sdb->scalar(QStringLiteral("SELECT count(*) FROM Meeting WHERE IsSign = 1")).toInt(), 1);
    ASSERT_TRUE(store->endMeeting(r.m2));
    EXPECT_EQ(sdb->scalar(QStringLiteral("SELECT count(*) FROM Meeting WHERE IsSign = 1")).toInt(), 0);
}

TEST_P(StoreTest, PagesOfFiftyWithNewestSignInsFirstAndUnsignedLast)
{
    sdb->addDepartment(QStringLiteral("01"), QStringLiteral("嘉宾"));
    const int m = sdb->addMeeting(QStringLiteral("大会"));
    // 101 participants give two full pages of 50 and a third with a single row, so both the
    // rounding up of the page count and the last page are covered.
    for (int i = 0; i < 101; ++i) {
        // Padding to three digits makes text order equal number order: P000, P001, up to P100.
        const QString e = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
        // Odd numbers get category 01. Even ones get 77, which has no category row, so P000 and
        // P001 show both cases next to each other on page one.
        sdb->addPerson(e, QStringLiteral("人%1").arg(i), i % 2 ? QStringLiteral("01") : QStringLiteral("77"),
                       QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')));
        sdb->addParticipant(m, e);
    }
    // Three signed at known times, out of EmpNo order; two sharing one time.
    const struct {
        const char *empNo;
        QDateTime at;
    } signedRows[] = {
        {"P050", QDateTime(QDate(2024, 5, 1), QTime(9, 0, 0))},
        {"P007", QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0))},
        {"P090", QDateTime(QDate(2024, 5, 1), QTime(9, 0, 0))},
    };
    // The rows are updated directly because markSigned takes no time argument, and the order test
    // needs exact times, including a tie.
    for (const auto &s : signedRows)
        sdb->exec(QStringLiteral("UPDATE Participants SET IsSign = 1, SignTime = ? WHERE EmpNo = ?"),
                  {s.at, QString::fromLatin1(s.empNo)});

    ParticipantPage p1, p3, p4;
    ASSERT_TRUE(store->page(m, SignFilter::All, 1, p1));
    EXPECT_EQ(p1.allRecords, 101);
    EXPECT_EQ(p1.allPages, 3);
    ASSERT_EQ(p1.rows.size(), 50);
    QStringList head;
    for (int i = 0; i < 5; ++i) head << p1.rows[i].empNo;
    // P007 signed last, at 10:00. P050 and P090 tie at 09:00 and fall back to person number. The
    // unsigned ones follow, also by number.
    EXPECT_EQ(head, (QStringList{"P007", "P050", "P090", "P000", "P001"}));
    EXPECT_EQ(p1.rows[0].signTime, QStringLiteral("2024-05-01 10:00:00"));
    EXPECT_TRUE(p1.rows[0].isSigned);
    EXPECT_TRUE(p1.rows[3].signTime.isEmpty());
    EXPECT_EQ(p1.rows[3].depName, QString());  // category "77" missing: still listed
    EXPECT_EQ(p1.rows[4].depName, QStringLiteral("嘉宾"));

    ASSERT_TRUE(store->page(m, SignFilter::All, 3, p3));
    ASSERT_EQ(p3.rows.size(), 1);
    EXPECT_EQ(p3.rows[0].empNo, QStringLiteral("P100"));
    // A page past the end is an empty page and not a failure, so the call still returns true.
    ASSERT_TRUE(store->page(m, SignFilter::All, 4, p4));
    EXPECT_TRUE(p4.rows.isEmpty());

    ParticipantPage s, u;
    ASSERT_TRUE(store->page(m, SignFilter::SignedOnly, 1, s));
    EXPECT_EQ(s.allRecords, 3);
    EXPECT_EQ(s.allPages, 1);
    // 101 less 3 signed leaves 98 unsigned. Page one takes 50, so page two has 48.
    ASSERT_TRUE(store->page(m, SignFilter::UnsignedOnly, 2, u));
    EXPECT_EQ(u.allRecords, 98);
    ASSERT_EQ(u.rows.size(), 48);
    EXPECT_FALSE(u.rows[0].isSigned);

    // A participant whose person row is gone is still listed and counted, like in the totals.
    sdb->exec(QStringLiteral("DELETE FROM Employee WHERE EmpNo = ?"), {QStringLiteral("P100")});
    ASSERT_TRUE(store->page(m, SignFilter::All, 3, p3));
    EXPECT_EQ(p3.allRecords, 101);
    ASSERT_EQ(p3.rows.size(), 1);
    EXPECT_EQ(p3.rows[0].empNo, QStringLiteral("P100"));
    EXPECT_TRUE(p3.rows[0].name.isEmpty());

    ParticipantPage none;
    // An unknown meeting also succeeds, with zero pages rather than one empty page.
    ASSERT_TRUE(store->page(m + 100, SignFilter::All, 1, none));
    EXPECT_EQ(none.allPages, 0);
    EXPECT_TRUE(none.rows.isEmpty());
}

TEST_P(StoreTest, TotalsAndCategoryTotals)
{
    const Roster r = seedRoster(*sdb);
    // A category without participants, which must still be listed, with zeros.
    sdb->addDepartment(QStringLiteral("03"), QStringLiteral("空类别"));
    for (const char *e : {"E001", "E002", "E006"})
        ASSERT_EQ(store->markSigned(r.m1, QString::fromLatin1(e)), WriteResult::Changed);
    SignTotals t;
    ASSERT_TRUE(store->totals(r.m1, t));
    // The totals count E006, whose category 99 has no row, but the category list leaves that
    // person out. So the categories add up to 6 participants and 2 signed in, against 7 and 3
    // here.
    EXPECT_EQ(t.total, 7);
    EXPECT_EQ(t.signedIn, 3);
    EXPECT_EQ(t.notSigned, 4);

    QList<CategoryTotal> cats;
    ASSERT_TRUE(store->categoryTotals(r.m1, cats));
    // "99" has no row and is not listed.
    ASSERT_EQ(cats.size(), 3);
    const struct {
        const char *id;
        int total;
        int signedIn;
    } want[] = {{"01", 3, 1}, {"02", 3, 1}, {"03", 0, 0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(want[i].id);
        EXPECT_EQ(cats[i].depId, QString::fromLatin1(want[i].id));
        EXPECT_EQ(cats[i].participants, want[i].total);
        EXPECT_EQ(cats[i].signedIn, want[i].signedIn);
    }
}

TEST_P(StoreTest, OlderDatabasesGetTheSignInIndexes)
{
    // The order matters: present() collects names in this order and the result is compared as a
    // list.
    const QStringList names{"participants_meeting_sign", "participants_meeting_time", "employee_trim_mobile"};
    const bool lite = GetParam() == Backend::SQLite;
    // Returns those of the wanted indexes that exist now. Each backend keeps its index names in
    // its own catalogue, hence the two queries.
    auto present = [&] {
        QStringList found;
        for (const QString &n : names) {
            const QString sql =
                lite ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?")
                     : QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() "
                                      "AND indexname = ?");
            if (sdb->scalar(sql, {n}).toInt() == 1) found << n;
        }
        return found;
    };
    EXPECT_EQ(present(), names);
    // Dropping the indexes puts the database in the state of one made before they existed. The
    // empty check proves they are gone before ensureSchema has to bring them back.
    for (const QString &n : names) sdb->exec(QStringLiteral("DROP INDEX ") + n);
    EXPECT_TRUE(present().isEmpty());
    QString err;
    ASSERT_TRUE(Schema::ensureSchema(sdb->db.conn(), nullptr, &err)) << err.toStdString();
    EXPECT_EQ(present(), names);
}

// Sign-in times are the server's local time; with the desk in Shanghai they read as Shanghai time.
TEST(StoreTime, SignTimeIsLocalTimeText)
{
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The restore at the end depends on that difference.
    const QByteArray oldTz = qgetenv("TZ"), oldPgTz = qgetenv("PGTZ");
    qputenv("TZ", "Asia/Shanghai");
    qputenv("PGTZ", "Asia/Shanghai");
    // The C library reads TZ again here. This and PGTZ, which the PostgreSQL client library reads
    // on connecting, must be set before a database is opened.
    tzset();
    for (Backend b : {Backend::SQLite, Backend::PostgreSQL}) {
        SCOPED_TRACE(testdb::backendName(b));
        SignDb db(b);
        // The loop covers both backends in one plain test, so a backend that is not available is
        // passed over without skipping the other.
        if (db.unavailable()) continue;
        ASSERT_TRUE(db.open());
        ParticipantStore store(db.dba);
        const int m = db.addMeeting(QStringLiteral("会"));
        db.addPerson(QStringLiteral("T1"), QStringLiteral("时"), QStringLiteral("00"), QString());
        db.addParticipant(m, QStringLiteral("T1"));
        ASSERT_EQ(store.markSigned(m, QStringLiteral("T1")), WriteResult::Changed);
        ParticipantPage page;
        ASSERT_TRUE(store.page(m, SignFilter::All, 1, page));
        ASSERT_EQ(page.rows.size(), 1);
        const QString text = page.rows[0].signTime;
        const QDateTime at = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        ASSERT_TRUE(at.isValid()) << text.toStdString();
        // Allows two seconds for the time between mark and check. A time stored or shown as UTC
        // would be eight hours, 28800 seconds, off.
        EXPECT_LE(std::abs(at.secsTo(QDateTime::currentDateTime())), 2) << text.toStdString();
    }
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    if (oldPgTz.isNull())
        qunsetenv("PGTZ");
    else
        qputenv("PGTZ", oldPgTz);
    // The variables alone are not enough: the C library must read the restored zone, or later
    // tests in this process would keep Shanghai time.
    tzset();
}

}  // namespace
