#pragma once
// A user-defined person field: FieldType 0 text, 1 choice, 2 date; Info holds the choices, split by "|".

#include "records/record.h"
#include "records/recordlist.h"

// Columns of table CustomField, in column order: X(type, name, field type, width).
#define TALLYO_CUSTOMFIELD_COLUMNS(X)   \
    X(int, ID, Int32, 0)                \
    X(QString, FieldName, AnsiText, 20) \
    X(QString, Field, AnsiText, 20)     \
    X(int, FieldType, Int32, 0)         \
    X(QString, Info, AnsiText, 150)     \
    X(int, Length, Int32, 0)

class TCustomField : public TRecordOf<TCustomField> {
    TALLYO_RECORD_BODY(TALLYO_CUSTOMFIELD_COLUMNS)
};

using TCustomFieldList = TRecordList<TCustomField>;
