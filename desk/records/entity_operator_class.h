#pragma once
// An operator department; "00" is the organisation itself.

#include "records/record.h"

// Columns of table OperatorClass, in column order: X(type, name, field type, width).
#define TALLYO_OPERATORCLASS_COLUMNS(X) \
    X(QString, DepartId, WideText, 2)   \
    X(QString, DepartName, WideText, 32)

class TOperatorClass : public TRecordOf<TOperatorClass> {
    TALLYO_RECORD_BODY(TALLYO_OPERATORCLASS_COLUMNS)
};
