#pragma once
// The persons' own fields, without widgets: the definitions in CustomField and the Employee column each
// one names. The field dialog adds, changes and deletes them; the person editor asks editorDefinitions()
// which of them it may build inputs for.
//
// A column name enters SQL only after it passed checkColumnName() and, for a name read back from
// CustomField, after it was found among the columns Employee has now; it is then quoted by the dialect.
// Every other value is bound. The column lists are read fresh for every check (forgetColumns() first),
// because another desk may have added or dropped a column since.

#include "persons/custom_field_def.h"

#include <QList>
#include <QString>
#include <QStringList>

class DBAccessor;

// The outcome of a write of the field dialog. Every outcome has one text, shown with the caption "提示" and
// the information icon.
struct CustomFieldResult {
    enum class Status {
        Saved,         // added or changed
        Deleted,       // deleted (with its column, when Employee still had it)
        Blank,         // the name or the column name is empty after trimming
        Exists,        // the column name is taken (the dialog's list, a built-in or present Employee column)
        BadName,       // the column name breaks the rule, or a delete would drop a built-in column
        TooLong,       // FieldName over 20 or Info over 150 CP936 bytes
        AddFailed,     // the row and the column could not be written together; nothing was written
        ChangeFailed,  // the row could not be updated (also when it is gone)
        DeleteFailed,  // the column and the row could not be removed together; both stay
    };

    Status status = Status::Saved;

    bool ok() const { return status == Status::Saved || status == Status::Deleted; }
    QString text() const { return textOf(status); }
    static QString textOf(Status status);
};

// The definitions the person editor may use, in ID order.
struct CustomFieldDefinitions {
    bool ok = false;                // false: CustomField or the columns of Employee could not be read
    QList<CustomFieldDef> valid;    // each names a user column that Employee has, under a good name
    QList<CustomFieldDef> invalid;  // the others: no input, one message each (invalidText)
    // "自定义字段“<属性名称>”无效，已忽略！"
    static QString invalidText(const CustomFieldDef &def);
};

class CustomFieldService {
public:
    static constexpr int FieldNameWidth = 20;  // CP936 bytes of CustomField.FieldName
    static constexpr int ColumnWidth = 20;     // characters of CustomField.Field (ASCII only)
    static constexpr int InfoWidth = 150;      // CP936 bytes of CustomField.Info
    static constexpr int StoredLength = 150;   // CustomField.Length as written

    explicit CustomFieldService(DBAccessor &dba) : dba_(dba) {}

    // An ASCII letter, then ASCII letters, digits or "_", at most 20 in all.
    static bool checkColumnName(const QString &name);
    // True for a column the schema gives Employee (EmpNo, Name, Photo ...), ignoring case: never a user field.
    static bool isBuiltInColumn(const QString &name);
    // "字段名称须以英文字母开头，只能由英文字母、数字和下划线组成，最长20个字符，请重新输入！"
    static QString columnNameRuleText();

    // Every definition ordered by ID; false when the read fails.
    bool list(QList<CustomFieldDef> &out);

    // Adds def (name and content as typed, column name, type). known is the dialog's list: a column name
    // equal to one of it, to a definition stored now, to a built-in Employee column or to a column
    // Employee has now (letter case ignored) is refused before anything is written. Name and content are
    // stored trimmed and without control characters. On Saved, added (optional) gets the stored
    // definition with its ID.
    CustomFieldResult add(const CustomFieldDef &def, const QList<CustomFieldDef> &known,
                          CustomFieldDef *added = nullptr);
    // The write of add() alone: the CustomField row and the Employee column in one transaction (on
    // PostgreSQL behind a 5 s lock time-out), so a failure of either leaves neither. A name the dialect
    // will not take as a user column is refused without a statement. add() is the way in; this is apart so
    // the all-or-nothing write can be shown on its own. def's ID is set on success.
    bool insertField(CustomFieldDef &def);

    // Sets the name, type and content of the definition whose column is def.field; the column is not
    // touched. A definition that is gone is a failure. On Saved, stored (optional) gets def as stored.
    CustomFieldResult change(const CustomFieldDef &def, CustomFieldDef *stored = nullptr);

    // Deletes the definition whose column is field (as stored) with that Employee column, in one
    // transaction. A built-in column is never dropped (BadName, nothing changes); a definition whose
    // column Employee no longer has is deleted alone, as is one whose name no column could have.
    CustomFieldResult remove(const QString &field);

    // The definitions the person editor builds inputs for: a good name, naming a user column Employee has
    // now (reached by Dialect::quoteIdentifier of the name, which the editor uses to put it into SQL), and
    // not named by an earlier definition (letter case ignored).
    CustomFieldDefinitions editorDefinitions();

private:
    // The columns Employee has now, read fresh; empty when the read fails.
    QStringList employeeColumns();
    // SET LOCAL lock_timeout on PostgreSQL (inside a transaction): a desk whose list holds Employee
    // makes the ALTER fail after a while instead of hanging the dialog.
    bool limitLockWait();

    DBAccessor &dba_;
};
