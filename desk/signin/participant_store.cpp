/*
 * Reads and writes the sign-in state of a meeting's participants in the database, and finds the
 * person behind a scanned or typed code. The person lookups differ in their WHERE clause and share
 * one reader, which separates a missing person from a failed query. Marking and undoing are
 * conditional updates whose row count tells whether anything changed. A failed database call
 * leaves its text in the shared error_, which a later success does not clear, so it means
 * something only after a failure.
 */
#include "signin/participant_store.h"

#include "data/dataset.h"
#include "data/dbaccessor.h"
#include "util/paging.h"
#include "util/text.h"

#include <QDateTime>

namespace {
// The join to Employee is strict, so a participant whose employee row is gone cannot be found by a
// lookup, though page() still lists it. A person without a department is found, with an empty
// DepName. The aliases must match the names readPerson() asks for, and the closing blank separates
// the WHERE text appended there.
const QString kPersonColumns = QStringLiteral(
    "SELECT p.EmpNo AS EmpNo, e.Name AS Name, e.Mobile AS Mobile, e.Company AS Company, e.Job AS Job, "
    "e.IdNo AS IdNo, e.MailBox AS MailBox, e.GroupNo AS GroupNo, e.Photo AS Photo, d.DepName AS DepName, "
    "e.QrCodeImg AS QrCodeImg "
    "FROM Participants p JOIN Employee e ON e.EmpNo = p.EmpNo "
    "LEFT JOIN Department d ON d.DepId = e.DepId ");

// Each fragment begins with AND and uses the alias p, so it can only follow an existing WHERE on
// Participants p. The values are fixed text and add no bind.
QString filterFragment(SignFilter f)
{
    switch (f) {
    case SignFilter::All:
        return {};
    case SignFilter::SignedOnly:
        return QStringLiteral(" AND p.IsSign = 1");
    case SignFilter::UnsignedOnly:
        return QStringLiteral(" AND p.IsSign = 0");
    }
    return {};
}

// A time that cannot be parsed is shown as the stored text rather than lost; NULL gives an empty
// text.
QString signTimeText(const Dataset &ds, const QString &field)
{
    if (ds.isNull(field)) return {};
    const QDateTime t = ds.asDateTime(field);
    return t.isValid() ? t.toString(QLatin1String(DateFmt::DateTime)) : ds.asString(field);
}
}  // namespace

ParticipantStore::ParticipantStore(DBAccessor &dba) : dba_(dba) {}

// Returns false so that a caller can record the error and fail in one expression, as in "call ||
// fail()". On success the right side is not evaluated and error_ stays as it was.
bool ParticipantStore::fail()
{
    error_ = dba_.lastErrorText();
    return false;
}

bool ParticipantStore::openMeetings(QList<MeetingItem> &out)
{
    Dataset ds;
    const QString sql = QStringLiteral("SELECT ID, Title FROM Meeting WHERE %1 ORDER BY ID DESC")
                            .arg(dba_.dialect().notEndedCond(QStringLiteral("EndTime")));
    if (!dba_.ReadDataset(sql, {}, ds)) return fail();
    // The list is cleared only after the read succeeded, so on failure the caller keeps its old
    // one.
    out.clear();
    for (ds.first(); !ds.eof(); ds.next())
        out.append(MeetingItem{ds.asInteger(QStringLiteral("ID")), ds.asString(QStringLiteral("Title"))});
    return true;
}

bool ParticipantStore::startMeeting(int meetingId)
{
    // The order matters: the first statement clears the flag of whichever meeting holds it, the
    // second sets the new one. Swapped, the new meeting would lose its flag at once.
    const QList<SqlStatement> batch{
        {QStringLiteral("UPDATE Meeting SET IsSign = 0 WHERE IsSign <> 0"), {}},
        {QStringLiteral("UPDATE Meeting SET IsSign = 1 WHERE ID = ?"), {meetingId}},
    };
    return dba_.ExecuteBatchSql(batch) || fail();
}

bool ParticipantStore::endMeeting(int meetingId)
{
    return dba_.ExecuteCommand(QStringLiteral("UPDATE Meeting SET IsSign = 0 WHERE ID = ?"), {meetingId}) || fail();
}

// Appends the caller's WHERE text to the shared columns and takes the first row, so a condition
// that can match several people must bring its own ORDER BY and LIMIT. The binds follow the order
// of the question marks. The output is assigned only on Found; after NotFound or Error it keeps
// its former content.
LookupStatus ParticipantStore::readPerson(const QString &where, const QVariantList &binds, SignPerson &out)
{
    Dataset ds;
    if (!dba_.ReadDataset(kPersonColumns + where, binds, ds)) {
        fail();
        return LookupStatus::Error;
    }
    if (ds.isEmpty()) return LookupStatus::NotFound;
    ds.first();
    SignPerson p;
    p.empNo = ds.asString(QStringLiteral("EmpNo"));
    p.name = ds.asString(QStringLiteral("Name"));
    p.depName = ds.asString(QStringLiteral("DepName"));
    p.mobile = ds.asString(QStringLiteral("Mobile"));
    p.company = ds.asString(QStringLiteral("Company"));
    p.job = ds.asString(QStringLiteral("Job"));
    p.mailBox = ds.asString(QStringLiteral("MailBox"));
    p.groupNo = ds.asString(QStringLiteral("GroupNo"));
    p.idNo = ds.asString(QStringLiteral("IdNo"));
    p.photo = ds.asBytes(QStringLiteral("Photo"));
    p.qrCodeImg = ds.asBytes(QStringLiteral("QrCodeImg"));
    out = p;
    return LookupStatus::Found;
}

namespace {
// No stored person or mobile number holds a NUL, and PostgreSQL cannot even carry one in a text value
// (its driver cuts the statement there), so such a code is answered without asking the database.
bool holdsNul(const QString &code)
{
    return code.contains(QChar(0));
}
}  // namespace

// The number is compared exactly as given; trimming is left to the caller, as lookup() does.
LookupStatus ParticipantStore::lookupEmpNo(int meetingId, const QString &empNo, SignPerson &out)
{
    if (holdsNul(empNo)) return LookupStatus::NotFound;
    return readPerson(QStringLiteral("WHERE p.MeetingId = ? AND p.EmpNo = ?"), {meetingId, empNo}, out);
}

LookupStatus ParticipantStore::lookup(int meetingId, const QString &codeIn, SignPerson &out)
{
    const QString code = trimmed(codeIn);
    if (code.isEmpty() || holdsNul(code)) return LookupStatus::NotFound;
    const LookupStatus byNumber = lookupEmpNo(meetingId, code, out);
    // Only NotFound leads on to the mobile number. An Error is returned at once, so a failed query
    // is not taken for an unknown number.
    if (byNumber != LookupStatus::NotFound) return byNumber;
    // Several participants may share one mobile number; the lowest EmpNo then wins, which keeps
    // the answer the same at every scan.
    const QString where = QStringLiteral("WHERE p.MeetingId = ? AND %1 = ? ORDER BY p.EmpNo LIMIT 1")
                              .arg(dba_.dialect().trimmedExpr(QStringLiteral("e.Mobile")));
    return readPerson(where, {meetingId, code}, out);
}

LookupStatus ParticipantStore::lookupIdCard(int meetingId, const QString &textIn, SignPerson &out)
{
    const QString text = trimmed(textIn);
    if (text.isEmpty() || holdsNul(text)) return LookupStatus::NotFound;
    // Card numbers end in "X" on the card and are often typed with "x": both spellings of the last
    // letter are asked for, so the trimmed column is compared as it is and its index serves.
    QString upper = text;
    QString lower = text;
    // Only the last character varies: "12x" asks for "12X" and "12x". A number without that ending
    // binds the same text twice, which does no harm in the IN list.
    if (text.endsWith(QLatin1Char('x')) || text.endsWith(QLatin1Char('X'))) {
        upper[upper.size() - 1] = QLatin1Char('X');
        lower[lower.size() - 1] = QLatin1Char('x');
    }
    const Dialect &d = dba_.dialect();
    const QString byIdNo = QStringLiteral("WHERE p.MeetingId = ? AND %1 IN (?, ?) ORDER BY p.EmpNo LIMIT 1")
                               .arg(d.trimmedExpr(QStringLiteral("e.IdNo")));
    const LookupStatus st = readPerson(byIdNo, {meetingId, upper, lower}, out);
    if (st != LookupStatus::NotFound) return st;
    // The mobile number counts only as stored. A stored value equal to the trimmed text is its own
    // trimmed value, so the second condition changes no answer; it lets the trimmed-mobile index serve.
    const QString byMobile =
        QStringLiteral("WHERE p.MeetingId = ? AND e.Mobile = ? AND %1 = ? ORDER BY p.EmpNo LIMIT 1")
            .arg(d.trimmedExpr(QStringLiteral("e.Mobile")));
    return readPerson(byMobile, {meetingId, text, text}, out);
}

// A person who is not a participant of the meeting counts zero rows and so gives No, not Error.
SignedState ParticipantStore::isSigned(int meetingId, const QString &empNo)
{
    QString value;
    if (!dba_.ReadSimpleResult(
            QStringLiteral("SELECT count(*) FROM Participants WHERE MeetingId = ? AND EmpNo = ? AND IsSign = 1"),
            {meetingId, empNo}, value)) {
        fail();
        return SignedState::Error;
    }
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    if (!ok) {
        error_ = QStringLiteral("unexpected count");
        return SignedState::Error;
    }
    return n > 0 ? SignedState::Yes : SignedState::No;
}

// The IsSign = 0 condition makes check and write one statement. If two desks sign the same person,
// one gets Changed and the other Unchanged, and the first SignTime stays. Unchanged also comes
// back when the person is not in the meeting, so it does not prove an earlier sign-in.
WriteResult ParticipantStore::markSigned(int meetingId, const QString &empNo)
{
    int rows = 0;
    const QString sql = QStringLiteral("UPDATE Participants SET IsSign = 1, SignTime = %1 "
                                       "WHERE MeetingId = ? AND EmpNo = ? AND IsSign = 0")
                            .arg(dba_.dialect().nowExpr());
    if (!dba_.ExecuteCommand(sql, {meetingId, empNo}, &rows)) {
        fail();
        return WriteResult::Error;
    }
    return rows == 1 ? WriteResult::Changed : WriteResult::Unchanged;
}

// The mirror of markSigned(): it touches only a signed row and clears the time, so a later sign-in
// records a new one.
WriteResult ParticipantStore::undo(int meetingId, const QString &empNo)
{
    int rows = 0;
    if (!dba_.ExecuteCommand(QStringLiteral("UPDATE Participants SET IsSign = 0, SignTime = NULL "
                                            "WHERE MeetingId = ? AND EmpNo = ? AND IsSign = 1"),
                             {meetingId, empNo}, &rows)) {
        fail();
        return WriteResult::Error;
    }
    return rows == 1 ? WriteResult::Changed : WriteResult::Unchanged;
}

bool ParticipantStore::page(int meetingId, SignFilter filter, int pageNo, ParticipantPage &out)
{
    // Emptied first, so no rows of an earlier page survive a failure. If the count succeeds but
    // the list query fails, the counts are set and the rows stay empty.
    out = ParticipantPage{};
    if (pageNo < 1) pageNo = 1;
    const QString where = QStringLiteral(" WHERE p.MeetingId = ?") + filterFragment(filter);
    // The list shows every participant row (a person removed since shows with empty columns), so the
    // count needs no join and matches the totals.
    QString total;
    if (!dba_.ReadSimpleResult(QStringLiteral("SELECT count(*) FROM Participants p") + where, {meetingId}, total))
        return fail();
    out.allRecords = total.toInt();
    out.allPages = util::pageCount(out.allRecords, util::RowsPerPage);
    // A page past the end is no error: the caller gets the counts without rows and can choose a
    // valid page.
    if (out.allRecords == 0 || pageNo > out.allPages) return true;

    // EmpNo breaks ties between equal times and orders the unsigned rows, whose time is NULL;
    // without it a row could appear on two pages or on none.
    const QString sql =
        QStringLiteral("SELECT p.EmpNo AS EmpNo, d.DepName AS DepName, e.Name AS Name, e.Mobile AS Mobile, "
                       "e.IdNo AS IdNo, e.Job AS Job, e.Company AS Company, e.MailBox AS MailBox, "
                       "p.SignTime AS SignTime, e.Remark AS Remark, p.IsSign AS IsSign "
                       "FROM Participants p LEFT JOIN Employee e ON e.EmpNo = p.EmpNo "
                       "LEFT JOIN Department d ON d.DepId = e.DepId") +
        where + QStringLiteral(" ORDER BY p.SignTime DESC NULLS LAST, p.EmpNo") + dba_.dialect().limitOffset();
    Dataset ds;
    // The binds are meeting, page size, then rows to skip, in the order the limit clause expects.
    // Page 1 skips none, page 3 skips two pages' worth.
    if (!dba_.ReadDataset(sql, {meetingId, util::RowsPerPage, (pageNo - 1) * util::RowsPerPage}, ds)) return fail();
    for (ds.first(); !ds.eof(); ds.next()) {
        ParticipantRow r;
        r.empNo = ds.asString(QStringLiteral("EmpNo"));
        r.depName = ds.asString(QStringLiteral("DepName"));
        r.name = ds.asString(QStringLiteral("Name"));
        r.mobile = ds.asString(QStringLiteral("Mobile"));
        r.idNo = ds.asString(QStringLiteral("IdNo"));
        r.job = ds.asString(QStringLiteral("Job"));
        r.company = ds.asString(QStringLiteral("Company"));
        r.mailBox = ds.asString(QStringLiteral("MailBox"));
        r.isSigned = ds.asBoolean(QStringLiteral("IsSign"));
        r.signTime = r.isSigned ? signTimeText(ds, QStringLiteral("SignTime")) : QString();
        r.remark = ds.asString(QStringLiteral("Remark"));
        out.rows.append(r);
    }
    return true;
}

// Both counts come from one statement, so they describe the same moment. The CASE yields NULL for
// a row that is not signed, and count() passes over NULL: with 10 participants and 4 signed,
// notSigned is 6. An aggregate without GROUP BY returns one row even for an empty meeting, so
// first() needs no check.
bool ParticipantStore::totals(int meetingId, SignTotals &out)
{
    Dataset ds;
    if (!dba_.ReadDataset(QStringLiteral("SELECT count(*) AS Total, count(CASE WHEN IsSign = 1 THEN 1 END) AS Signed "
                                         "FROM Participants WHERE MeetingId = ?"),
                          {meetingId}, ds))
        return fail();
    ds.first();
    out.total = ds.asInteger(QStringLiteral("Total"));
    out.signedIn = ds.asInteger(QStringLiteral("Signed"));
    out.notSigned = out.total - out.signedIn;
    return true;
}

// Starts from Department, so one without participants still appears with zeros. Participants
// without a department or employee row are counted in no category, so the sums can be lower than
// those of totals(). The meeting is bound twice, once for each subquery.
bool ParticipantStore::categoryTotals(int meetingId, QList<CategoryTotal> &out)
{
    Dataset ds;
    const QString sql = QStringLiteral("SELECT d.DepId AS DepId, d.DepName AS DepName, "
                                       "(SELECT count(*) FROM Participants p JOIN Employee e ON e.EmpNo = p.EmpNo "
                                       " WHERE p.MeetingId = ? AND e.DepId = d.DepId) AS Total, "
                                       "(SELECT count(*) FROM Participants p JOIN Employee e ON e.EmpNo = p.EmpNo "
                                       " WHERE p.MeetingId = ? AND p.IsSign = 1 AND e.DepId = d.DepId) AS Signed "
                                       "FROM Department d ORDER BY d.DepId");
    if (!dba_.ReadDataset(sql, {meetingId, meetingId}, ds)) return fail();
    out.clear();
    for (ds.first(); !ds.eof(); ds.next())
        out.append(CategoryTotal{ds.asString(QStringLiteral("DepId")), ds.asString(QStringLiteral("DepName")),
                                 ds.asInteger(QStringLiteral("Total")), ds.asInteger(QStringLiteral("Signed"))});
    return true;
}
