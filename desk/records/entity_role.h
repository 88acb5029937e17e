#pragma once
// An operator role with its 16-character rights string.

#include "records/record.h"

// Columns of table Role, in column order: X(type, name, field type, width).
#define TALLYO_ROLE_COLUMNS(X)         \
    X(QString, RoleId, WideText, 2)    \
    X(QString, RoleName, WideText, 16) \
    X(QString, RoleNote, WideText, 48) \
    X(QString, Rights, WideText, 16)

class TRole : public TRecordOf<TRole> {
    TALLYO_RECORD_BODY(TALLYO_ROLE_COLUMNS)
};
