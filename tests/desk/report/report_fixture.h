/*
 * Feeds rows into a test database and reads them back through the report source. addPerson and
 * addParticipant insert single rows, addMeetingOf uses both to fill a whole meeting, and ask packs
 * a request, calls SignReportSource and unpacks the reply into an Answer. Inserting and asking
 * both go through the inherited m, so ask sees the rows written before it. cond turns search input
 * into the condition text that ask passes on.
 */
#pragma once
// The report on a throw-away database (SQLite, and PostgreSQL when TALLYO_TEST_PG is set): persons,
// meetings and participants written directly, and the source asked the way the screen asks it.

#include "desk/meetings/meetings_fixture.h"
#include "data/parcel.h"
#include "report/sign_report_source.h"

namespace reporttest {

// When the call itself fails, the counts stay 0 and the rows empty. When only the body can't be
// read, ok is false although the counts are already filled in, so check ok first.
struct Answer {
    bool ok = false;
    int allPages = 0;
    int allRecords = 0;
    int signedIn = 0;
    int winners = 0;
    QList<signreport::Row> rows;
};

class ReportOnBackend : public meettest::OnBackend {
protected:
    // A person with every column the report shows.
    bool addPerson(const QString &empNo, const QString &name, const QString &depId, const QString &mobile,
                   const QString &remark = QString(), const QString &groupNo = QString())
    {
        return m->exec(QStringLiteral("INSERT INTO Employee (EmpNo, Name, DepId, Mobile, Job, Company, MailBox, "
                                      "WeiXinId, Remark, GroupNo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {empNo, name, depId, mobile, QStringLiteral("职务"), QStringLiteral("单位"),
                        QStringLiteral("a@b.c"), QStringLiteral("wx"), remark, groupNo});
    }

    bool addParticipant(int meetingId, const QString &empNo, bool signedIn, bool winner = false)
    {
        // Someone not signed in gets a NULL sign time, not an empty text. The two flags are stored
        // as 1 or 0.
        return m->exec(QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo, IsSign, SignTime, IsWinning) "
                                      "VALUES (?, ?, ?, ?, ?)"),
                       {meetingId, empNo, signedIn ? 1 : 0,
                        signedIn ? QVariant(QStringLiteral("2024-05-01 09:30:00")) : QVariant(), winner ? 1 : 0});
    }

    // n persons "P001".. of category "01" in one meeting, every third signed in.
    int addMeetingOf(int n, const QString &title = QStringLiteral("年会"))
    {
        const int meeting = m->addMeeting(title);
        // One transaction around the 2 x n inserts spares a commit for each of them, which would
        // be slow on SQLite.
        m->exec(QStringLiteral("BEGIN"));
        for (int i = 1; i <= n; ++i) {
            // Three padded digits keep the order by text equal to the order by number up to P999.
            const QString no = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
            addPerson(no, QStringLiteral("人%1").arg(i), QStringLiteral("01"),
                      QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')));
            // Signs in numbers 3, 6, 9 and so on: 40 of 120, 1 of 3, none of 2.
            addParticipant(meeting, no, i % 3 == 0);
        }
        m->exec(QStringLiteral("COMMIT"));
        return meeting;
    }

    Answer ask(int page, const QString &condition)
    {
        Parcel in;
        // A made-up name: the rows come from m->ctx.dba whatever is sent here.
        in.PutStringGoods(QStringLiteral("databaseid"), QStringLiteral("whatever"));
        in.PutIntegerGoods(QStringLiteral("currentPage"), page);
        in.PutStringGoods(QStringLiteral("condition"), condition);
        Parcel out;
        SignReportSource source(m->ctx.dba);
        Answer a;
        a.ok = source.call(in, out);
        if (!a.ok) return a;
        a.allPages = out.GetIntegerGoods(QStringLiteral("allpages"));
        a.allRecords = out.GetIntegerGoods(QStringLiteral("allrecords"));
        a.signedIn = out.GetIntegerGoods(QStringLiteral("signed"));
        a.winners = out.GetIntegerGoods(QStringLiteral("winners"));
        // Overwrites the call's own result, so ok ends up true only if the body could be turned
        // into rows as well.
        a.ok = SignReportSource::rowsOf(out.GetStreamGoods(QStringLiteral("ReportBody")), a.rows);
        return a;
    }

    static QString cond(const SearchInput &in) { return SignReportCondition::build(in); }
};

}  // namespace reporttest
