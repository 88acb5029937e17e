#pragma once
// A meeting; IsSign marks the one meeting whose sign-in is running.

#include "records/record.h"
#include "records/recordlist.h"

// Columns of table Meeting, in column order: X(type, name, field type, width).
#define TALLYO_MEETING_COLUMNS(X)        \
    X(int, ID, Int32, 0)                 \
    X(QString, Title, AnsiText, 50)      \
    X(QDateTime, BeginTime, DateTime, 0) \
    X(QDateTime, EndTime, DateTime, 0)   \
    X(QString, Remark, AnsiText, 200)    \
    X(bool, IsClose, Bool, 0)            \
    X(bool, IsSign, Bool, 0)

class TMeeting : public TRecordOf<TMeeting> {
    TALLYO_RECORD_BODY(TALLYO_MEETING_COLUMNS)
};

using TMeetingList = TRecordList<TMeeting>;
