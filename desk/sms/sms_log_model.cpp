/*
 * Keeps one page of log rows and answers the view from that list alone. setRows swaps the whole
 * list inside a model reset, and rowCount and data then read the new one. Column is the shared
 * key: widths, cells and captions go by its values, so a change to it must reach all three.
 */
#include "sms/sms_log_model.h"

SmsLogModel::SmsLogModel(QObject *parent) : QAbstractTableModel(parent) {}

void SmsLogModel::setRows(const QList<SmsLogRow> &rows)
{
    // The reset must enclose the assignment: views drop their old indexes and ask afresh for the
    // row count, which may be smaller than before.
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

int SmsLogModel::columnWidth(int column)
{
    switch (column) {
    case Mobile:
        return 100;
    case Content:
        return 700;
    case SendTime:
        return 140;
    case Num:
        return 60;
    default:
        return 0;
    }
}

int SmsLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SmsLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SmsLogModel::data(const QModelIndex &index, int role) const
{
    // checkIndex also compares row and column with the current counts, so rows_.at below gets a
    // row that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return QVariant();
    const SmsLogRow &r = rows_.at(index.row());
    if (role == Qt::ToolTipRole) return r.content;
    if (role != Qt::DisplayRole) return QVariant();
    switch (static_cast<Column>(index.column())) {
    case CardId:
        return r.cardId;
    case Name:
        return r.name;
    case Mobile:
        return r.mobile;
    case Content:
        return r.content;
    case SendTime:
        return r.sendTime;
    case Num:
        return r.num;
    case ColumnCount:
        break;
    }
    return QVariant();
}

QVariant SmsLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char *const captions[ColumnCount] = {"序号", "客户姓名", "手机号码", "短信内容", "发送时间", "数量"};
    return QString::fromUtf8(captions[section]);
}
