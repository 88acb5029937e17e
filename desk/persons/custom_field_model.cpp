/*
 * Feeds the definitions to a grid from its own copy of the list. Callers find a row by column name
 * with rowOf() and pass it to the method that changes it; rows outside the list are ignored there,
 * so a -1 from rowOf() changes nothing. Changes are announced to the views as they happen.
 */
#include "persons/custom_field_model.h"

#include <QStringList>

CustomFieldTableModel::CustomFieldTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void CustomFieldTableModel::setFields(const QList<CustomFieldDef> &fields)
{
    beginResetModel();
    fields_ = fields;
    endResetModel();
}

CustomFieldDef CustomFieldTableModel::field(int row) const
{
    return row >= 0 && row < fields_.size() ? fields_.at(row) : CustomFieldDef{};
}

int CustomFieldTableModel::rowOf(const QString &field) const
{
    // Exact comparison, unlike the service's test for a taken name; the first match wins.
    for (int r = 0; r < fields_.size(); ++r)
        if (fields_.at(r).field == field) return r;
    return -1;
}

void CustomFieldTableModel::appendField(const CustomFieldDef &def)
{
    const int row = static_cast<int>(fields_.size());
    beginInsertRows({}, row, row);
    fields_.append(def);
    endInsertRows();
}

void CustomFieldTableModel::replaceField(int row, const CustomFieldDef &def)
{
    if (row < 0 || row >= fields_.size()) return;
    fields_[row] = def;
    // data() answers no other role, so naming the display role is enough.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::DisplayRole});
}

void CustomFieldTableModel::removeField(int row)
{
    if (row < 0 || row >= fields_.size()) return;
    beginRemoveRows({}, row, row);
    fields_.removeAt(row);
    endRemoveRows();
}

QString CustomFieldTableModel::typeCaption(int fieldType)
{
    switch (fieldType) {
    case CustomFieldDef::Text:
        return QStringLiteral("文本");
    case CustomFieldDef::Choice:
        return QStringLiteral("选择项");
    case CustomFieldDef::Date:
        return QStringLiteral("日期");
    default:
        return {};
    }
}

int CustomFieldTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and the cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

int CustomFieldTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CustomFieldTableModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= fields_.size()) return {};
    const CustomFieldDef &d = fields_.at(index.row());
    switch (index.column()) {
    case NameColumn:
        return d.fieldName;
    case FieldColumn:
        return d.field;
    case TypeColumn:
        return typeCaption(d.fieldType);
    case InfoColumn:
        return d.info;
    default:
        return {};
    }
}

QVariant CustomFieldTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Must follow the order of Column, as the section number is the index: section 2 is
    // TypeColumn. Built once and shared by later calls.
    static const QStringList headers = {QStringLiteral("会员属性名称"), QStringLiteral("字段名称"),
                                        QStringLiteral("字段类型"), QStringLiteral("字段内容")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers.size())
        return headers.at(section);
    // For the vertical header the base class gives row numbers from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}
