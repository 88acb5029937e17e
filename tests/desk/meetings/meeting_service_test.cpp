// Meetings and participants through their services, on SQLite and (when configured) PostgreSQL.

#include "meetings/meeting_forms.h"
#include "meetings/meeting_service.h"
#include "meetings_fixture.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using meettest::OnBackend;

namespace {

// Builds an unsaved meeting with a fixed begin and end on the same day.
// InsertListUpdateWithTheirValues compares the stored row with these exact times, so change both
// together. The 15 seconds in the end time would expose a store that rounds to minutes.
TMeeting meeting(const QString &title, const QString &remark = QString())
{
    TMeeting m;
    m.f_Title(title);
    m.f_BeginTime(QDateTime(QDate(2024, 6, 1), QTime(8, 30, 0)));
    m.f_EndTime(QDateTime(QDate(2024, 6, 1), QTime(12, 0, 15)));
    m.f_Remark(remark);
    return m;
}

}  // namespace

// The table gives mode, title, old title and the expected verdict. The titles in the list are
// compared exactly, so "annual meeting" passes beside "Annual Meeting". In mode 0 a title equal to
// the old one is accepted although the list holds it, while "年会" with another old title still
// counts as a duplicate.
TEST(MeetingTitle, DuplicateTestIsExactAndSkipsAnUnchangedTitleInEditMode)
{
    const QStringList titles = {QStringLiteral("Annual Meeting"), QStringLiteral("年会")};
    struct Case {
        int mode;
        const char *title;
        const char *oldTitle;
        MeetingTitleCheck want;
    } cases[] = {
        {1, "Annual Meeting", "", MeetingTitleCheck::Duplicate},
        {1, "annual meeting", "", MeetingTitleCheck::Ok},
        {1, "年会", "", MeetingTitleCheck::Duplicate},
        {1, "New", "", MeetingTitleCheck::Ok},
        {1, "", "", MeetingTitleCheck::Blank},
        {0, "Annual Meeting", "Annual Meeting", MeetingTitleCheck::Ok},
        {0, "年会", "Annual Meeting", MeetingTitleCheck::Duplicate},
        {0, "ANNUAL MEETING", "Annual Meeting", MeetingTitleCheck::Ok},
    };
    // The cases hold UTF-8 bytes, so they must be read with fromUtf8; read as Latin-1, "年会" would
    // not match its entry in titles.
    for (const Case &c : cases)
        EXPECT_EQ(checkMeetingTitle(c.mode, QString::fromUtf8(c.title), QString::fromUtf8(c.oldTitle), titles), c.want)
            << c.mode << " " << c.title;
}

// Blanks around a number are dropped, so " 7 " gives 7. Text that merely starts with digits gives
// no value at all: "12a" must not become 12, nor "1.5" become 1.
TEST(MeetingId, OnlyWholeNumbersAreIds)
{
    EXPECT_EQ(meetingIdOf(QStringLiteral("12")), 12);
    EXPECT_EQ(meetingIdOf(QStringLiteral(" 7 ")), 7);
    for (const char *bad : {"", "   ", "abc", "1;DROP TABLE Meeting", "1.5", "12a"})
        EXPECT_FALSE(meetingIdOf(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(MobileSignInUrl, PartsFollowEachOtherAndValuesStayWhole)
{
    EXPECT_EQ(mobileSignInUrl(QStringLiteral("host"), QStringLiteral("db"), QStringLiteral("12")),
              QStringLiteral("http://host/mobile/postmobile.asq?dataid=db&meetingid=12"));
    // The node address goes in as the operator wrote it.
    for (const char *node : {"10.0.0.5:8080", "SignServer01", "Host.Example.com:81", "host/app"})
        EXPECT_EQ(
            mobileSignInUrl(QString::fromLatin1(node), QStringLiteral("dizozedoz"), QStringLiteral("3")),
            QStringLiteral("http://%1/mobile/postmobile.asq?dataid=dizozedoz&meetingid=3").arg(QLatin1String(node)));

    // Each value holds characters that would change the address if they went in unescaped. With
    // "a&meetingid=99" the query would have three items instead of two, and the first meetingid
    // found would be 99 instead of 12; with "x#y" the rest of the address would become a fragment.
    for (const char *dataId : {"a&meetingid=99", "x#y", "with blank", "p+q%20", "会议库"}) {
        const QString address =
            mobileSignInUrl(QStringLiteral("host"), QString::fromUtf8(dataId), QStringLiteral("12"));
        // StrictMode reports badly encoded characters as an error, where the default mode would
        // quietly repair them and hide a missing escape.
        const QUrl url(address, QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << address.toStdString();
        EXPECT_FALSE(address.contains(QLatin1Char(' '))) << address.toStdString();
        const QUrlQuery q(url);
        // Decoding fully gives back the text that was put in. "p+q%20" has to return with its
        // percent sign, which works when the sign itself was escaped in the address.
        EXPECT_EQ(q.queryItems(QUrl::FullyDecoded).size(), 2) << address.toStdString();
        EXPECT_EQ(q.queryItemValue(QStringLiteral("dataid"), QUrl::FullyDecoded), QString::fromUtf8(dataId));
        EXPECT_EQ(q.queryItemValue(QStringLiteral("meetingid"), QUrl::FullyDecoded), QStringLiteral("12"));
        EXPECT_EQ(url.path(), QStringLiteral("/mobile/postmobile.asq"));
    }
}

// An empty subclass gives these tests a suite name of their own, which the next line needs to
// attach the backends to them.
class Meetings : public OnBackend {};
MEET_ON_BACKENDS(Meetings);

// Three meetings are inserted and the list returns them by falling id, so the first one inserted
// is at index 2 and the last at index 0.
TEST_P(Meetings, InsertListUpdateWithTheirValues)
{
    MeetingService svc(m->ctx.dba);
    ASSERT_TRUE(svc.insert(meeting(QStringLiteral("First"), QStringLiteral("room 1"))));
    ASSERT_TRUE(svc.insert(meeting(QStringLiteral("第二次会议标题，共五十个字以内"), QString())));
    // A title of 50 Chinese characters fits.
    ASSERT_TRUE(svc.insert(meeting(QString(50, QChar(0x4F1A)), QString(200, QChar(0x5907)))));

    auto list = svc.list();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 3);
    // The order is checked by comparing neighbours, not by fixed ids, because the two databases
    // need not number alike.
    EXPECT_GT(list->Get(0)->f_ID(), list->Get(1)->f_ID());
    EXPECT_GT(list->Get(1)->f_ID(), list->Get(2)->f_ID());
    const auto first = list->Get(2);
    EXPECT_EQ(first->f_Title(), QStringLiteral("First"));
    EXPECT_EQ(first->f_Remark(), QStringLiteral("room 1"));
    EXPECT_EQ(first->f_BeginTime(), QDateTime(QDate(2024, 6, 1), QTime(8, 30, 0)));
    EXPECT_EQ(first->f_EndTime(), QDateTime(QDate(2024, 6, 1), QTime(12, 0, 15)));
    EXPECT_FALSE(first->f_IsClose());
    // Reads the column past the service. A driver may return text or a date-time value, whose text
    // form has a T and a fraction: "2024-06-01T08:30:00.000" becomes "2024-06-01 08:30:00" once
    // the T is replaced and the first 19 characters are kept.
    EXPECT_EQ(m->scalar(QStringLiteral("SELECT BeginTime FROM Meeting WHERE ID = ?"), {first->f_ID()})
                  .replace(QLatin1Char('T'), QLatin1Char(' '))
                  .left(19),
              QStringLiteral("2024-06-01 08:30:00"));

    TMeeting changed = meeting(QStringLiteral("First, moved"), QStringLiteral("room 2"));
    changed.f_EndTime(QDateTime(QDate(2024, 5, 1), QTime(0, 0, 0)));  // no order between begin and end
    ASSERT_TRUE(svc.update(QString::number(first->f_ID()), changed));
    list = svc.list();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Get(2)->f_Title(), QStringLiteral("First, moved"));
    EXPECT_EQ(list->Get(2)->f_Remark(), QStringLiteral("room 2"));
    EXPECT_EQ(list->Get(2)->f_EndTime(), QDateTime(QDate(2024, 5, 1), QTime(0, 0, 0)));
    // The neighbouring row keeps its title, which shows that the update was confined to the id it
    // was given.
    EXPECT_EQ(list->Get(1)->f_Title(), QStringLiteral("第二次会议标题，共五十个字以内"));
}

// Removing a meeting leaves its Participants rows behind, so a later meeting that got the same id
// would inherit them. With ids 1 and 2, deleting 2 must make the next meeting 3 or higher, where a
// plain highest-id-plus-one rule would give 2 again.
TEST_P(Meetings, DeletedHighestIdIsNotReusedAndItsParticipantRowsStay)
{
    MeetingService svc(m->ctx.dba);
    const int a = m->addMeeting(QStringLiteral("A"));
    const int b = m->addMeeting(QStringLiteral("B"));
    // b has to be the highest id, as deleting a lower one would not show whether an id is reused.
    ASSERT_GT(b, a);
    // The person row is needed for the last check: the participant list joins persons, so without
    // it the list would be empty even if the id had been reused.
    ASSERT_TRUE(m->addPerson(QStringLiteral("P1"), QStringLiteral("Li"), QString(), QString()));
    ASSERT_TRUE(m->addParticipant(b, QStringLiteral("P1")));

    ASSERT_TRUE(svc.remove(QString::number(b)));
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Meeting WHERE ID = ?"), {b}), 0);
    EXPECT_EQ(m->participantCount(b), 1);

    ASSERT_TRUE(svc.insert(meeting(QStringLiteral("C"))));
    auto list = svc.list();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 2);
    // insert() reports success but not the id. The list starts with the highest id, so index 0 is
    // the meeting just added.
    const int c = list->Get(0)->f_ID();
    EXPECT_NE(c, b);
    EXPECT_GT(c, b);
    QList<MeetingParticipant> rows;
    ParticipantService ps(m->ctx.dba);
    ASSERT_TRUE(ps.participants(QString::number(c), rows));
    EXPECT_TRUE(rows.isEmpty());
}

TEST_P(Meetings, CloseAndReopenFlipOnlyThatMeeting)
{
    MeetingService svc(m->ctx.dba);
    const int a = m->addMeeting(QStringLiteral("A"));
    const int b = m->addMeeting(QStringLiteral("B"));
    // Reads the stored flag itself, so setClosed() is judged by the table and not by another
    // service call.
    const auto isClose = [&](int id) {
        return m->scalar(QStringLiteral("SELECT IsClose FROM Meeting WHERE ID = ?"), {id}).toInt();
    };
    ASSERT_TRUE(svc.setClosed(QString::number(a), true));
    EXPECT_EQ(isClose(a), 1);
    EXPECT_EQ(isClose(b), 0);
    ASSERT_TRUE(svc.setClosed(QString::number(a), false));
    EXPECT_EQ(isClose(a), 0);
}

// The same two persons are signed in to both meetings, so the rows differ by MeetingId alone. An
// undo that picked its rows by person would clear those of b as well.
TEST_P(Meetings, UndoClearsSignInsOfThatMeetingOnly)
{
    MeetingService svc(m->ctx.dba);
    const int a = m->addMeeting(QStringLiteral("A"));
    const int b = m->addMeeting(QStringLiteral("B"));
    for (const char *p : {"P1", "P2"}) {
        ASSERT_TRUE(m->addPerson(QString::fromLatin1(p), QStringLiteral("n"), QString(), QString()));
        ASSERT_TRUE(m->addParticipant(a, QString::fromLatin1(p), true));
        ASSERT_TRUE(m->addParticipant(b, QString::fromLatin1(p), true));
    }
    ASSERT_TRUE(svc.undoSignIns(QString::number(a)));
    const QString signedSql =
        QStringLiteral("SELECT count(*) FROM Participants WHERE MeetingId = ? AND IsSign = 1 AND SignTime IS NOT NULL");
    EXPECT_EQ(m->count(signedSql, {a}), 0);
    // A zero count of signed rows would also result from deleted rows or from clearing just one of
    // the two columns. Counting two rows with both columns reset rules that out.
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Participants WHERE MeetingId = ? AND IsSign = 0 AND "
                                      "SignTime IS NULL"),
                       {a}),
              2);
    EXPECT_EQ(m->count(signedSql, {b}), 2);
}

// For each operation, unusable ids must return false and leave the queue empty, while a good id
// must queue exactly one write. The good id is the counter-check: without it a queue that records
// nothing would pass too.
TEST_P(Meetings, UnusableMeetingIdSendsNoStatement)
{
    MeetingService svc(m->ctx.dba);
    ParticipantService ps(m->ctx.dba);
    const int a = m->addMeeting(QStringLiteral("A"));
    // While the accessor collects writes, every write that is sent lands in its queue.
    using Op = std::function<bool(const QString &)>;
    // The operations share one signature so that one loop can drive them. The lambdas hold
    // references to svc and ps, which therefore have to outlive this list.
    const QList<QPair<const char *, Op>> ops = {
        {"update", [&](const QString &id) { return svc.update(id, meeting(QStringLiteral("X"))); }},
        {"remove", [&](const QString &id) { return svc.remove(id); }},
        {"close", [&](const QString &id) { return svc.setClosed(id, true); }},
        {"undo", [&](const QString &id) { return svc.undoSignIns(id); }},
        {"delete participants", [&](const QString &id) { return ps.deleteParticipants(id, {QStringLiteral("P1")}); }},
    };
    for (const auto &op : ops) {
        // "1 OR 1=1" starts with a digit, so a parser that stops at the first bad character would
        // take it for meeting 1.
        for (const char *bad : {"", "abc", "1 OR 1=1"}) {
            m->ctx.dba.BeginTrans();
            EXPECT_FALSE(op.second(QString::fromLatin1(bad))) << op.first << " '" << bad << "'";
            EXPECT_EQ(m->ctx.dba.queuedCount(), 0) << op.first << " '" << bad << "'";
            // Ends the collecting before the next round. A write left in the queue would spoil the
            // next count.
            m->ctx.dba.RollbackTrans();
        }
        m->ctx.dba.BeginTrans();
        EXPECT_TRUE(op.second(QString::number(a))) << op.first;
        EXPECT_EQ(m->ctx.dba.queuedCount(), 1) << op.first;
        m->ctx.dba.RollbackTrans();
    }
    QList<MeetingParticipant> rows;
    // These two are judged by their results and not by the queue: the first is a read, and the
    // second returns an outcome instead of a bool, so it does not fit Op.
    EXPECT_FALSE(ps.participants(QString(), rows));
    EXPECT_EQ(ps.addParticipants(QStringLiteral("x"), {QStringLiteral("P1")}), ParticipantService::AddOutcome::Failed);
}

// Seeds persons 001 to 004 and a meeting without participants. The codes "A" and "A-1" share a
// beginning, and the category of 004 has no row, so prefix matches and lost persons both show up
// in the tests.
class Chooser : public OnBackend {
protected:
    void SetUp() override
    {
        OnBackend::SetUp();
        // A skip or a fatal failure in the base SetUp() leaves just that function. Without this
        // check the seeding would go on with a database that was not opened.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(m->addCategory(QStringLiteral("A"), QStringLiteral("Alpha")));
        ASSERT_TRUE(m->addCategory(QStringLiteral("A-1"), QStringLiteral("Alpha one")));
        ASSERT_TRUE(m->addCategory(QStringLiteral("B"), QStringLiteral("嘉宾")));
        ASSERT_TRUE(
            m->addPerson(QStringLiteral("001"), QStringLiteral("张三"), QStringLiteral("A"), QStringLiteral("C1")));
        ASSERT_TRUE(
            m->addPerson(QStringLiteral("002"), QStringLiteral("李四"), QStringLiteral("A-1"), QStringLiteral("C2")));
        ASSERT_TRUE(
            m->addPerson(QStringLiteral("003"), QStringLiteral("王五"), QStringLiteral("B"), QStringLiteral("C3")));
        // Category "Z" has no row.
        ASSERT_TRUE(
            m->addPerson(QStringLiteral("004"), QStringLiteral("赵六"), QStringLiteral("Z"), QStringLiteral("C4")));
        meetingId = m->addMeeting(QStringLiteral("M"));
        ASSERT_GT(meetingId, 0);
    }
    // Returns the numbers in the order the service gives them, so callers can compare the order
    // too. A failed read is noted with EXPECT_TRUE, since the ASSERT macros cannot be used in a
    // function that returns a value.
    QStringList numbers(const QString &code)
    {
        ParticipantService ps(m->ctx.dba);
        QList<ChooserPerson> people;
        EXPECT_TRUE(ps.persons(code, people));
        QStringList out;
        for (const auto &p : people) out << p.empNo;
        return out;
    }
    QStringList participantNumbers()
    {
        ParticipantService ps(m->ctx.dba);
        QList<MeetingParticipant> rows;
        EXPECT_TRUE(ps.participants(QString::number(meetingId), rows));
        QStringList out;
        for (const auto &r : rows) out << r.empNo;
        return out;
    }
    int meetingId = 0;
};
MEET_ON_BACKENDS(Chooser);

TEST_P(Chooser, CategoriesAndPersonsByCategoryCode)
{
    ParticipantService ps(m->ctx.dba);
    QList<PersonCategory> cats;
    ASSERT_TRUE(ps.categories(cats));
    QStringList codes;
    for (const auto &c : cats) codes << c.code + QLatin1Char('|') + c.name;
    EXPECT_EQ(codes,
              (QStringList{QStringLiteral("A|Alpha"), QStringLiteral("A-1|Alpha one"), QStringLiteral("B|嘉宾")}));

    // A null code means no filter, so person 004 is listed as well although its category has no
    // row.
    EXPECT_EQ(numbers(QString()), (QStringList{"001", "002", "003", "004"}));
    EXPECT_EQ(numbers(QStringLiteral("A-1")), QStringList{"002"});
    // The code is matched whole: "A" gives 001 and leaves out 002, which belongs to "A-1".
    EXPECT_EQ(numbers(QStringLiteral("A")), QStringList{"001"});
    EXPECT_EQ(numbers(QStringLiteral("Z")), QStringList{"004"});
    EXPECT_TRUE(numbers(QStringLiteral("")).isEmpty());

    QList<ChooserPerson> people;
    ASSERT_TRUE(ps.persons(QString(), people));
    ASSERT_EQ(people.size(), 4);
    // The persons come by rising number, so index 2 is 003 and index 3 is 004.
    EXPECT_EQ(people[2].name, QStringLiteral("王五"));
    EXPECT_EQ(people[2].category, QStringLiteral("嘉宾"));
    EXPECT_EQ(people[2].mobile, QStringLiteral("13800000000"));
    EXPECT_EQ(people[2].company, QStringLiteral("C3"));
    // A person whose category has no row stays in the list with an empty category name instead of
    // dropping out.
    EXPECT_TRUE(people[3].category.isEmpty());
}

TEST_P(Chooser, AddsOnlyThoseNotYetParticipants)
{
    ParticipantService ps(m->ctx.dba);
    ASSERT_TRUE(m->addParticipant(meetingId, QStringLiteral("001")));
    ASSERT_TRUE(m->addParticipant(meetingId, QStringLiteral("002")));
    const int other = m->addMeeting(QStringLiteral("other"));
    // Person 003 takes part in another meeting. That must not count as being present in this one.
    ASSERT_TRUE(m->addParticipant(other, QStringLiteral("003")));

    // Starts at -1, a value no count can have, so a call that leaves it untouched is noticed.
    int inserted = -1;
    // Of the three numbers, 001 and 002 are already in the meeting, so one row is added and the
    // outcome is still Added.
    EXPECT_EQ(ps.addParticipants(QString::number(meetingId), {"001", "002", "003"}, &inserted),
              ParticipantService::AddOutcome::Added);
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(participantNumbers(), (QStringList{"001", "002", "003"}));
    // The service's row and the two that the fixture inserted without flags must look the same:
    // nothing sent, signed or won.
    EXPECT_EQ(m->count(QStringLiteral("SELECT count(*) FROM Participants WHERE MeetingId = ? AND IsSign = 0 AND "
                                      "IsSend = 0 AND IsWinning = 0 AND SignTime IS NULL"),
                       {meetingId}),
              3);
    EXPECT_EQ(m->participantCount(other), 1);

    EXPECT_EQ(ps.addParticipants(QString::number(meetingId), {"001", "003"}, &inserted),
              ParticipantService::AddOutcome::AllPresent);
    EXPECT_EQ(inserted, 0);
    // An empty selection has nothing to add and gives the same outcome as a selection that is
    // wholly present.
    EXPECT_EQ(ps.addParticipants(QString::number(meetingId), {}), ParticipantService::AddOutcome::AllPresent);
    EXPECT_EQ(m->participantCount(meetingId), 3);
}

// The refused person stands third, after two that the database accepts. Zero rows at the end show
// that the insert is all or nothing; rows stored one by one would leave 001 and 002 behind.
TEST_P(Chooser, FailedInsertLeavesNoRow)
{
    ParticipantService ps(m->ctx.dba);
    ASSERT_TRUE(m->refuseParticipant(QStringLiteral("003")));
    EXPECT_EQ(ps.addParticipants(QString::number(meetingId), {"001", "002", "003", "004"}),
              ParticipantService::AddOutcome::Failed);
    EXPECT_EQ(m->participantCount(meetingId), 0);
}

TEST_P(Chooser, DeleteRemovesCheckedParticipantsOfThatMeeting)
{
    ParticipantService ps(m->ctx.dba);
    const int other = m->addMeeting(QStringLiteral("other"));
    for (const char *p : {"001", "002", "003"}) {
        ASSERT_TRUE(m->addParticipant(meetingId, QString::fromLatin1(p)));
        ASSERT_TRUE(m->addParticipant(other, QString::fromLatin1(p)));
    }
    // A number that is not in the meeting does not make the delete fail. Of the three rows, 002
    // remains, and the other meeting keeps all three although it has the same persons.
    ASSERT_TRUE(ps.deleteParticipants(QString::number(meetingId), {"001", "003", "not-there"}));
    EXPECT_EQ(participantNumbers(), QStringList{"002"});
    EXPECT_EQ(m->participantCount(other), 3);

    // An empty selection succeeds without sending anything. The collecting mode makes that visible
    // as an empty queue.
    m->ctx.dba.BeginTrans();
    EXPECT_TRUE(ps.deleteParticipants(QString::number(meetingId), {}));
    EXPECT_EQ(m->ctx.dba.queuedCount(), 0);
    m->ctx.dba.RollbackTrans();
    EXPECT_EQ(participantNumbers(), QStringList{"002"});
}

TEST_P(Chooser, ParticipantListJoinsPersons)
{
    // Added in the order 003, 001, so the rows below show that the list is sorted by number and
    // not by insertion.
    ASSERT_TRUE(m->addParticipant(meetingId, QStringLiteral("003")));
    ASSERT_TRUE(m->addParticipant(meetingId, QStringLiteral("001")));
    ASSERT_TRUE(m->addParticipant(meetingId, QStringLiteral("ghost")));  // no person row: not listed
    ParticipantService ps(m->ctx.dba);
    QList<MeetingParticipant> rows;
    ASSERT_TRUE(ps.participants(QString::number(meetingId), rows));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].empNo, QStringLiteral("001"));
    EXPECT_EQ(rows[0].name, QStringLiteral("张三"));
    EXPECT_EQ(rows[0].company, QStringLiteral("C1"));
    EXPECT_EQ(rows[1].empNo, QStringLiteral("003"));
}
