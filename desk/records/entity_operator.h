#pragma once
// One login account. OperatorPassword holds the salted password hash, hence its width of 128.

#include "records/record.h"
#include "records/recordlist.h"

// Columns of table Operator, in column order: X(type, name, field type, width).
#define TALLYO_OPERATOR_COLUMNS(X)              \
    X(QString, OperatorId, WideText, 16)        \
    X(QString, OperatorName, WideText, 16)      \
    X(QString, OperatorPassword, WideText, 128) \
    X(QString, RoleId, WideText, 2)             \
    X(QString, RoleName, WideText, 16)          \
    X(QString, DepartId, WideText, 2)           \
    X(QString, DepartName, WideText, 32)        \
    X(QString, Rights, WideText, 16)

class TOperator : public TRecordOf<TOperator> {
    TALLYO_RECORD_BODY(TALLYO_OPERATOR_COLUMNS)
};

using TOperatorList = TRecordList<TOperator>;
