/*
 * Serves prize rows to a table view from the model's own list, which setPrizes replaces as a
 * whole. Database changes therefore show only after the owner reads the prizes again and sets
 * them.
 */
#include "lottery/prize_model.h"

PrizeTableModel::PrizeTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void PrizeTableModel::setPrizes(const QList<Prize> &rows)
{
    // The list must change between these two calls, so that attached views drop their old indexes
    // and selection.
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

Prize PrizeTableModel::prize(int row) const
{
    if (row < 0 || row >= rows_.size()) return {};
    return rows_[row];
}

int PrizeTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PrizeTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PrizeTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || role != Qt::DisplayRole) return {};
    const Prize &p = rows_[index.row()];
    switch (index.column()) {
    case IdColumn:
        return p.id;
    case NameColumn:
        return p.awardName;
    case NumColumn:
        return p.num;
    case PresetColumn:
        return p.defaultEmp;
    case WinnerColumn:
        return p.winEmp;
    default:
        return {};
    }
}

QVariant PrizeTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The order must follow the Column enum: a new column needs its heading here, or the lookup
    // below would read past the array.
    static const char *const names[] = {"序号", "奖项名称", "中奖个数", "默认中奖人", "中奖人"};
    if (section < 0 || section >= ColumnCount) return {};
    return QString::fromUtf8(names[section]);
}
