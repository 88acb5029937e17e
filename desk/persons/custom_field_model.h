#pragma once
// The grid of the field dialog: one row per definition, with the columns "会员属性名称", "字段名称",
// "字段类型" ("文本", "选择项" or "日期"; empty for a type outside 0-2) and "字段内容". The dialog asks the
// model for a row's definition, never reads a cell's text back.

#include "persons/custom_field_def.h"

#include <QAbstractTableModel>
#include <QList>

class CustomFieldTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, FieldColumn, TypeColumn, InfoColumn, ColumnCount };

    explicit CustomFieldTableModel(QObject *parent = nullptr);

    void setFields(const QList<CustomFieldDef> &fields);
    const QList<CustomFieldDef> &fields() const { return fields_; }
    // The definition in that row; an empty one for a row outside the list.
    CustomFieldDef field(int row) const;
    // The row showing the column name field (exact), -1 when none does.
    int rowOf(const QString &field) const;

    void appendField(const CustomFieldDef &def);
    // Shows def in that row.
    void replaceField(int row, const CustomFieldDef &def);
    void removeField(int row);

    // The type's caption in the grid.
    static QString typeCaption(int fieldType);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<CustomFieldDef> fields_;
};
