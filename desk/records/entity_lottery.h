#pragma once
// A prize of a meeting: Num winners, DefaultEmp the preset winners.

#include "records/record.h"
#include "records/recordlist.h"

// Columns of table Lottery, in column order: X(type, name, field type, width).
#define TALLYO_LOTTERY_COLUMNS(X)         \
    X(int, Id, Int32, 0)                  \
    X(int, MeetingId, Int32, 0)           \
    X(QString, AwardName, WideText, 20)   \
    X(int, Num, Int32, 0)                 \
    X(QString, DefaultEmp, WideText, 200) \
    X(QString, WinEmp, AnsiText, 500)

class TLottery : public TRecordOf<TLottery> {
    TALLYO_RECORD_BODY(TALLYO_LOTTERY_COLUMNS)
};

using TLotteryList = TRecordList<TLottery>;
