#pragma once
// A person category.

#include "records/record.h"

// Columns of table Department, in column order: X(type, name, field type, width).
#define TALLYO_DEPARTMENT_COLUMNS(X) \
    X(QString, DepId, AnsiText, 6)   \
    X(QString, DepName, WideText, 32)

class TDepartment : public TRecordOf<TDepartment> {
    TALLYO_RECORD_BODY(TALLYO_DEPARTMENT_COLUMNS)
};
