/*
 * Runs the SQL behind a mass send, with dba_ as the one thing the methods share. A meeting's rows
 * come through a single query builder, which the grid takes as read and a run narrows to numbers
 * that can be sent. IsSend then carries the state of a run: claiming flips it from 0 to 1 before a
 * request, and releasing puts it back when the request was not accepted. Log rows are written in a
 * transaction of their own, separate from the claim. A false result means the database work
 * failed; an empty list with true means nothing matched.
 */
#include "sms/sms_mass_service.h"

#include "data/dataset.h"
#include "data/dbaccessor.h"
#include "util/text.h"

namespace {

// The fragment starts with " AND", so it can only follow an existing WHERE condition. It holds
// fixed text and no placeholder, which keeps the caller's bind list the same for each filter.
QString filterCondition(SmsMassFilter filter)
{
    switch (filter) {
    case SmsMassFilter::SignedIn:
        return QStringLiteral(" AND Participants.IsSign = 1");
    case SmsMassFilter::NotSignedIn:
        return QStringLiteral(" AND Participants.IsSign = 0");
    case SmsMassFilter::All:
        break;
    }
    return QString();
}

}  // namespace

QString SmsMassService::logName()
{
    return QStringLiteral("群发");
}

// Newest means highest ID here, not latest EndTime. out is emptied first, so a failed read leaves
// no stale meetings behind.
bool SmsMassService::meetings(const QDateTime &now, QList<SmsMeeting> &out)
{
    out.clear();
    Dataset ds;
    if (!dba_.ReadDataset(QStringLiteral("SELECT ID, Title FROM Meeting WHERE EndTime > ? ORDER BY ID DESC"),
                          {DateFmt::dateTime(now)}, ds))
        return false;
    for (int row = 0; row < ds.recordCount(); ++row)
        out.append({ds.value(row, 0).toInt(), ds.value(row, 1).toString()});
    return true;
}

// The inner join drops participants without an Employee row. SQL excludes only a NULL mobile; an
// empty or malformed one still comes back, so the grid shows it and recipients() has to filter it
// out.
bool SmsMassService::readPeople(int meetingId, SmsMassFilter filter, bool unsentOnly, QList<SmsParticipantRow> &out)
{
    out.clear();
    QString sql = QStringLiteral("SELECT Participants.EmpNo, Employee.Name, Employee.Mobile, Employee.GroupNo, "
                                 "Participants.IsSend FROM Participants "
                                 "INNER JOIN Employee ON Employee.EmpNo = Participants.EmpNo "
                                 "WHERE Participants.MeetingId = ? AND Employee.Mobile IS NOT NULL");
    if (unsentOnly) sql += QStringLiteral(" AND Participants.IsSend = 0");
    // Further conditions must be added before this point, since ORDER BY closes the statement.
    sql += filterCondition(filter) + QStringLiteral(" ORDER BY Participants.EmpNo");
    Dataset ds;
    if (!dba_.ReadDataset(sql, {meetingId}, ds)) return false;
    // Columns by name, looked up once for the whole list.
    const int empNo = ds.fieldIndex(QStringLiteral("EmpNo"));
    const int name = ds.fieldIndex(QStringLiteral("Name"));
    const int mobile = ds.fieldIndex(QStringLiteral("Mobile"));
    const int seat = ds.fieldIndex(QStringLiteral("GroupNo"));
    const int sent = ds.fieldIndex(QStringLiteral("IsSend"));
    out.reserve(ds.recordCount());
    for (int row = 0; row < ds.recordCount(); ++row)
        out.append({ds.value(row, empNo).toString(), ds.value(row, name).toString(), ds.value(row, mobile).toString(),
                    ds.value(row, seat).toString(), ds.value(row, sent).toInt() != 0});
    return true;
}

bool SmsMassService::participants(int meetingId, SmsMassFilter filter, QList<SmsParticipantRow> &out)
{
    return readPeople(meetingId, filter, false, out);
}

bool SmsMassService::recipients(int meetingId, SmsMassFilter filter, QList<SmsPerson> &out)
{
    out.clear();
    QList<SmsParticipantRow> rows;
    if (!readPeople(meetingId, filter, true, rows)) return false;
    for (const SmsParticipantRow &r : rows) {
        // EmpNo as stored: the claim finds the participant by it (the code-page address trims it itself).
        SmsPerson p{r.empNo, r.name, r.seatNo, r.mobile.trimmed()};
        // The test runs on the trimmed number, the same value that is sent: " 13800000000 " passes
        // as 11 digits, while a blank mobile is dropped.
        if (SmsRecipients::sendable(p.mobile)) out.append(p);
    }
    return true;
}

bool SmsMassService::clearSent(int meetingId)
{
    return dba_.ExecuteSql(QStringLiteral("UPDATE Participants SET IsSend = 0 WHERE MeetingId = ?"), {meetingId});
}

// The IsSend = 0 condition sits in the UPDATE itself, so checking and marking are one step and two
// desks cannot both win a participant. claimed is assigned only on success; after a failure it
// keeps what the caller had in it.
bool SmsMassService::claim(int meetingId, const QList<SmsPerson> &people, QList<SmsPerson> &claimed)
{
    QList<SmsPerson> got;
    const bool ok = dba_.RunInTransaction([&] {
        // Starting from an empty list keeps got correct even if the transaction body is run more
        // than once.
        got.clear();
        for (const SmsPerson &p : people) {
            int changed = 0;
            if (!dba_.ExecuteCommand(QStringLiteral("UPDATE Participants SET IsSend = 1 "
                                                    "WHERE MeetingId = ? AND EmpNo = ? AND IsSend = 0"),
                                     {meetingId, p.empNo}, &changed))
                return false;
            // No changed row means the participant was already marked or is gone. With A at 0 and
            // B at 1, only A is returned, and only A may be sent to.
            if (changed > 0) got.append(p);
        }
        return true;
    });
    if (ok) claimed = got;
    return ok;
}

// The update does not look at the current IsSend, so pass just the people that claim() returned;
// anyone else in the list would be made unsent as well.
bool SmsMassService::release(int meetingId, const QList<SmsPerson> &people)
{
    return dba_.RunInTransaction([&] {
        for (const SmsPerson &p : people)
            if (!dba_.ExecuteCommand(
                    QStringLiteral("UPDATE Participants SET IsSend = 0 WHERE MeetingId = ? AND EmpNo = ?"),
                    {meetingId, p.empNo}))
                return false;
        return true;
    });
}

bool SmsMassService::writeLog(const QString &name, const QStringList &numbers, const QStringList &texts)
{
    // Without rows the statement would end after VALUES and be invalid SQL.
    if (numbers.isEmpty()) return true;
    // One statement for the request's rows: a request is one write, also on a slow link to the server.
    QString sql = QStringLiteral("INSERT INTO SmsLog (CardId, Name, Mobile, Content, Num) VALUES ");
    QVariantList binds;
    // Two numbers give two groups of placeholders and ten binds, with Num 1 and 2. The bind order
    // must follow the column list above. texts.value(i) yields an empty string, not an
    // out-of-range access, when there are fewer texts than numbers.
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        if (i > 0) sql += QLatin1Char(',');
        sql += QStringLiteral("(?, ?, ?, ?, ?)");
        binds << name << name << numbers.at(i) << texts.value(i) << int(i + 1);
    }
    return dba_.RunInTransaction([&] { return dba_.ExecuteCommand(sql, binds); });
}
