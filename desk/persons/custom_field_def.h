#pragma once
// One of the persons' own fields, a row of CustomField: the attribute the operator sees and the
// Employee column that holds its values.

#include <QString>

struct CustomFieldDef {
    enum Type { Text = 0, Choice = 1, Date = 2 };

    int id = 0;            // ID: orders the fields
    QString fieldName;     // FieldName: the attribute's caption ("属性名称")
    QString field;         // Field: the Employee column ("字段名称")
    int fieldType = Text;  // FieldType as stored; a value outside 0-2 gets a label and no input
    QString info;          // Info: a choice field's entries, separated by "|"
};
