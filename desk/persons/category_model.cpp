/*
 * Holds a copy of the category rows and serves them to views as two columns of text.
 * setCategories() replaces the whole list, while the other writers change one row and announce
 * just that change, so views need no reset. Cells show trimmed text; CategoryCodeRole and
 * category() give the stored value.
 */
#include "persons/category_model.h"

#include "util/text.h"

CategoryTableModel::CategoryTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void CategoryTableModel::setCategories(const QList<PersonCategory> &rows)
{
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

QString CategoryTableModel::code(int row) const
{
    return category(row).code;
}

PersonCategory CategoryTableModel::category(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_.at(row) : PersonCategory{};
}

void CategoryTableModel::append(const PersonCategory &c)
{
    // The count before the append is the new row's index: with 3 rows, row 3 is announced.
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    rows_.append(c);
    endInsertRows();
}

void CategoryTableModel::replace(int row, const PersonCategory &c)
{
    if (row < 0 || row >= rows_.size()) return;
    rows_[row] = c;
    // No roles are named, so views refresh for CategoryCodeRole as well as for the text.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void CategoryTableModel::removeCategory(int row)
{
    if (row < 0 || row >= rows_.size()) return;
    beginRemoveRows(QModelIndex(), row, row);
    rows_.removeAt(row);
    endRemoveRows();
}

int CategoryTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CategoryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CategoryTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const PersonCategory &c = rows_.at(index.row());
    // Answered before the display test and for either column, so the key can be read from
    // whichever cell is at hand.
    if (role == CategoryCodeRole) return c.code;
    if (role != Qt::DisplayRole) return {};
    return trimmed(index.column() == CodeColumn ? c.code : c.name);
}

QVariant CategoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case CodeColumn:
        return QStringLiteral("分类编号");
    case NameColumn:
        return QStringLiteral("分类名称");
    default:
        return {};
    }
}
