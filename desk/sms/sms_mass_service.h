#pragma once
// What mass sending reads and writes, without widgets: the meetings and participants the 批量群发 page lists,
// the recipients of a run read at the press, clearing a meeting's send flags, and one request's bookkeeping
// (the claim on its participants, giving the claim back, the SmsLog rows of an accepted request). Every value
// is bound; meeting ids are integers.

#include "sms/sms_recipients.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class DBAccessor;

// Which participants of a meeting: the filter list of the 批量群发 page.
enum class SmsMassFilter { All, SignedIn, NotSignedIn };

// One meeting of the meeting list.
struct SmsMeeting {
    int id = 0;
    QString title;
};

// One row of the participant grid.
struct SmsParticipantRow {
    QString empNo;
    QString name;
    QString mobile;
    QString seatNo;
    bool sent = false;  // Participants.IsSend
};

class SmsMassService {
public:
    // The card id and name of the SmsLog rows a meeting run writes.
    static QString logName();

    explicit SmsMassService(DBAccessor &dba) : dba_(dba) {}

    // Meetings ending after now, newest first.
    bool meetings(const QDateTime &now, QList<SmsMeeting> &out);
    // The participants of the meeting with a mobile number (sent or not) under the filter, by EmpNo.
    bool participants(int meetingId, SmsMassFilter filter, QList<SmsParticipantRow> &out);
    // The participants a run sends to: not yet sent, under the filter, whose trimmed mobile the gateway
    // takes, by EmpNo; numbers trimmed, EmpNo as stored.
    bool recipients(int meetingId, SmsMassFilter filter, QList<SmsPerson> &out);
    // Sets every participant of the meeting back to not sent.
    bool clearSent(int meetingId);

    // In one transaction, marks those of people still unsent as sent for the meeting; claimed gets the
    // ones this call changed (another desk may have taken the rest). False when the write failed.
    bool claim(int meetingId, const QList<SmsPerson> &people, QList<SmsPerson> &claimed);
    // Gives a claim back: those participants of the meeting are unsent again, in one transaction.
    bool release(int meetingId, const QList<SmsPerson> &people);
    // The SmsLog rows of one accepted request, name as card id and name, Num the position in the request.
    bool writeLog(const QString &name, const QStringList &numbers, const QStringList &texts);

private:
    bool readPeople(int meetingId, SmsMassFilter filter, bool unsentOnly, QList<SmsParticipantRow> &out);

    DBAccessor &dba_;
};
