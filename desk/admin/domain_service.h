#pragma once
// The organisation record (table Domain, held by the desk in AppContext::a_Domain) without widgets. A save
// writes the six edited columns of every Domain row in one statement; only when it worked are the values put
// into the record in memory, in place, so every holder of it sees them. A failed save changes neither.
// AreaCode, AreaName and CurrentYYYYMM are never written here.

#include "admin/admin_outcome.h"

#include <QString>

class DBAccessor;
class TDomain;

// The dialog's input. manageMode: the chosen entry's index, "0" or "1"; empty keeps the stored value.
struct DomainInput {
    QString code;
    QString name;
    QString address;
    QString telephone;
    QString contact;
    QString manageMode;
};

class DomainService {
public:
    // The boxes' limits: the narrower of the dialog's and the column's width.
    static constexpr int CodeMaxLength = 20;
    static constexpr int NameMaxLength = 48;
    static constexpr int AddressMaxLength = 48;
    static constexpr int TelephoneMaxLength = 24;
    static constexpr int ContactMaxLength = 16;

    explicit DomainService(DBAccessor &dba) : dba_(dba) {}

    AdminOutcome save(const DomainInput &in, TDomain &domain);

private:
    DBAccessor &dba_;
};
