#pragma once
// The operator accounts (table Operator) without widgets: the list, the department and role choices of the
// editor, saving one account and deleting one.
//
// No password leaves the database through this class: the list reads every column but OperatorPassword, and
// an edit that is given no password leaves the stored value as it is, byte for byte. A typed password is
// hashed (PasswordStore::EncryptPassword, a fresh salt each time) before the transaction opens, so no lock
// waits on the hashing.
//
// The built-in administrator, "ADMIN" in any letter case, is neither edited nor deleted here. Accounts
// compare ignoring letter case, so "Bob" beside "BOB" is a duplicate.

#include "admin/admin_outcome.h"

#include <QList>
#include <QString>

class DBAccessor;
class PasswordStore;

// One account as the list shows it; there is deliberately no password here.
struct OperatorRow {
    QString id;
    QString name;
    QString departId;
    QString departName;
    QString roleId;
    QString roleName;
    QString rights;
};

struct OperatorListResult {
    AdminOutcome outcome;
    QList<OperatorRow> rows;  // in account order; empty after a failed read
};

// One entry of the editor's department or role choice: the trimmed code and name.
struct AdminChoice {
    QString code;
    QString name;
};

// What the editor hands over. An empty department id stands for "*未确定*"; so does an empty role id, which
// is refused. password: as typed; in an edit, empty keeps the stored one.
struct OperatorInput {
    QString id;
    QString password;
    QString name;
    QString departId;
    QString departName;
    QString roleId;
};

class OperatorService {
public:
    static constexpr int IdMaxLength = 16;
    static constexpr int NameMaxLength = 16;

    OperatorService(DBAccessor &dba, const PasswordStore &store) : dba_(dba), store_(store) {}

    OperatorListResult list();
    // The departments and roles in code order; ok is false after a failed read (the list is then empty).
    QList<AdminChoice> departments(bool *ok = nullptr);
    QList<AdminChoice> roles(bool *ok = nullptr);

    // mode 1 adds the account, mode 2 changes the account stored as in.id. On success saved holds the row as
    // stored (the role's name and rights as read in the same transaction).
    AdminOutcome save(int mode, const OperatorInput &in, OperatorRow *saved = nullptr);
    // Deletes the account. An account already gone counts as deleted.
    AdminOutcome remove(const QString &id);

    static bool isBuiltInAdmin(const QString &id);
    static AdminOutcome adminNotEdited();
    static AdminOutcome adminNotDeleted();

private:
    QList<AdminChoice> choices(const QString &sql, bool *ok);

    DBAccessor &dba_;
    const PasswordStore &store_;
};
