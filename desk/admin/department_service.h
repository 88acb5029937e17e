#pragma once
// The operators' departments (table OperatorClass) without widgets: the list, saving one department and
// deleting one. Department "00" stands for the organisation itself: it is neither edited nor deleted, and a
// new "00" is a duplicate. Codes compare exactly after trimming ("0" and "00" differ). Operators keep their
// copies of a department's code and name whatever happens to the department.

#include "admin/admin_outcome.h"

#include <QList>
#include <QString>

class DBAccessor;

struct DepartmentRow {
    QString id;  // as stored: the key of edit and delete
    QString name;
};

struct DepartmentListResult {
    AdminOutcome outcome;
    QList<DepartmentRow> rows;  // in code order; empty after a failed read
};

class DepartmentService {
public:
    static constexpr int CodeMaxLength = 2;
    static constexpr int NameMaxLength = 32;

    explicit DepartmentService(DBAccessor &dba) : dba_(dba) {}

    DepartmentListResult list();
    // mode 1 adds a department; mode 2 changes the one stored as oldId. saved gets the cleaned code and name.
    AdminOutcome save(int mode, const QString &oldId, const QString &code, const QString &name,
                      DepartmentRow *saved = nullptr);
    AdminOutcome remove(const QString &id);

    static bool isBuiltIn(const QString &id);
    static AdminOutcome builtInNotEdited();
    static AdminOutcome builtInNotDeleted();

private:
    DBAccessor &dba_;
};
