#pragma once
// Every statement of the sign-in desks, each with its values bound: the open meetings, starting and
// ending a meeting's sign-in, looking a code up, the already-signed check, the conditional mark, the
// undo, the participant list page and the totals.
//
// Times are the database server's local time; SignTime is handed out as "yyyy-MM-dd HH:mm:ss".
//
// Who writes Participants: this store changes one participant's sign-in (IsSign, SignTime) at the desks,
// each write conditional on the state it expects, so that two desks racing on one person get one Changed
// and one Unchanged. ParticipantService (meetings/meeting_service.h) adds and removes a meeting's
// participant rows for the meeting screen, where MeetingService::undoSignIns also clears all of a
// meeting's sign-ins at once; SmsClient sets IsSend after a confirmation. They share no statement and no
// read (the desk pages its list, the meeting screen shows every row), so each stays with its screen.

#include "signin/signin_ports.h"

#include <QList>
#include <QString>
#include <QVariantList>

class DBAccessor;

struct MeetingItem {
    int id = 0;
    QString title;
};

// The list's display filter, a fixed WHERE fragment each.
enum class SignFilter { All, SignedOnly, UnsignedOnly };

// A row of the participant list, in the grid's column order.
struct ParticipantRow {
    QString empNo;
    QString depName;
    QString name;
    QString mobile;
    QString idNo;
    QString job;
    QString company;
    QString mailBox;
    QString signTime;  // "yyyy-MM-dd HH:mm:ss" when signed, else empty
    QString remark;
    bool isSigned = false;
};

struct ParticipantPage {
    QList<ParticipantRow> rows;
    int allRecords = 0;  // rows of the whole list (with the filter)
    int allPages = 0;    // pages of util::RowsPerPage rows (0 when the list is empty)
};

struct SignTotals {
    int total = 0;
    int signedIn = 0;
    int notSigned = 0;
};

struct CategoryTotal {
    QString depId;
    QString depName;
    int participants = 0;
    int signedIn = 0;
};

// Answer of the already-signed check; a failed read is Error, never No.
enum class SignedState { No, Yes, Error };

// Outcome of a conditional write: Changed = exactly the row asked for changed; Unchanged = the row was
// not in the required state (or is gone); Error = the statement failed.
enum class WriteResult { Changed, Unchanged, Error };

class ParticipantStore {
public:
    explicit ParticipantStore(DBAccessor &dba);

    DBAccessor &accessor() const { return dba_; }

    // Meetings whose end time lies after the server's current time, newest id first.
    bool openMeetings(QList<MeetingItem> &out);
    // Flags meetingId as the one signing in: clears every meeting's flag and sets this one's, in one
    // transaction.
    bool startMeeting(int meetingId);
    // Clears the meeting's sign-in flag.
    bool endMeeting(int meetingId);

    // The participant of meetingId whose person number equals the trimmed code; failing that, the one
    // whose trimmed mobile number equals it (lowest EmpNo first). The category is joined when present.
    // A failed read is Error, never NotFound. A code holding a NUL is NotFound without a read.
    LookupStatus lookup(int meetingId, const QString &code, SignPerson &out);
    // The participant of meetingId whose ID-card number, both sides trimmed, equals the trimmed text (a
    // final "x" matches "X" and the reverse; nothing else is case-folded); failing that, the one whose
    // mobile number equals it as stored. Lowest EmpNo first; the category is joined when present. An
    // empty text finds no one. Error and NUL as in lookup.
    LookupStatus lookupIdCard(int meetingId, const QString &text, SignPerson &out);
    // The participant with this exact person number (for desks that found the number another way);
    // NUL as in lookup.
    LookupStatus lookupEmpNo(int meetingId, const QString &empNo, SignPerson &out);

    SignedState isSigned(int meetingId, const QString &empNo);
    // IsSign=1 and SignTime=server now, only while IsSign=0.
    WriteResult markSigned(int meetingId, const QString &empNo);
    // IsSign=0 and SignTime=NULL, only while IsSign=1.
    WriteResult undo(int meetingId, const QString &empNo);

    // Page pageNo (from 1) of util::RowsPerPage rows, newest sign-in first, then unsigned rows, each by EmpNo.
    // Every participant row is listed (a person missing from Employee with empty columns). A page past
    // the end gives no rows.
    bool page(int meetingId, SignFilter filter, int pageNo, ParticipantPage &out);
    bool totals(int meetingId, SignTotals &out);
    // Every category (by DepId) with its participants of the meeting and how many are signed in.
    bool categoryTotals(int meetingId, QList<CategoryTotal> &out);

    // Text of the last failure (for logs; the screens show their own fixed messages).
    QString lastError() const { return error_; }

private:
    bool fail();
    LookupStatus readPerson(const QString &where, const QVariantList &binds, SignPerson &out);

    DBAccessor &dba_;
    QString error_;
};
