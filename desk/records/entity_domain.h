#pragma once
// The single organisation record. ManageMode "0": local network or single machine; "1": internet edition.

#include "records/record.h"

// Columns of table Domain, in column order: X(type, name, field type, width).
#define TALLYO_DOMAIN_COLUMNS(X)           \
    X(QString, DomainCode, WideText, 20)   \
    X(QString, DomainName, WideText, 48)   \
    X(QString, AreaCode, WideText, 8)      \
    X(QString, AreaName, WideText, 48)     \
    X(QString, Address, WideText, 48)      \
    X(QString, Telephone, WideText, 32)    \
    X(QString, Contact, WideText, 16)      \
    X(QString, CurrentYYYYMM, WideText, 6) \
    X(QString, ManageMode, WideText, 4)

class TDomain : public TRecordOf<TDomain> {
    TALLYO_RECORD_BODY(TALLYO_DOMAIN_COLUMNS)
};
