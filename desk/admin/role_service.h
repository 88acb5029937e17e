#pragma once
// The operator roles (table Role) without widgets: the list, saving one role with its rights, and deleting
// one. Saving a role's rights copies them to every operator of the role in the same transaction; the
// operators' copies of the role name stay. Rights reach a logged-in operator only at the next login.
//
// Built in: roles "00" and "01" are never edited, "00" to "04" never deleted (ids compare as text).

#include "admin/admin_outcome.h"

#include <QList>
#include <QString>

class DBAccessor;

struct RoleRow {
    QString id;
    QString name;
    QString note;
    QString rights;
};

struct RoleListResult {
    AdminOutcome outcome;
    QList<RoleRow> rows;  // trimmed, in id order; empty after a failed read
};

class RoleService {
public:
    static constexpr int NameMaxLength = 16;
    static constexpr int NoteMaxLength = 48;
    // Attempts of a new role whose id another desk took between choosing and storing it.
    static constexpr int IdAttempts = 3;

    explicit RoleService(DBAccessor &dba) : dba_(dba) {}

    RoleListResult list();
    // mode 1 adds a role under the smallest free id "00"-"99"; mode 2 changes role id. positions: the ticked
    // boxes (Rights::kRoleBoxes). On success saved holds the role as stored.
    AdminOutcome save(int mode, const QString &id, const QString &name, const QString &note,
                      const QList<int> &positions, RoleRow *saved = nullptr);
    AdminOutcome remove(const QString &id);

    static bool canEdit(const QString &id);
    static bool canDelete(const QString &id);
    static AdminOutcome builtInNotEdited();
    static AdminOutcome builtInNotDeleted();

private:
    DBAccessor &dba_;
};
