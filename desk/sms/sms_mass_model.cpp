/*
 * Serves participant rows to a table view and flips their sent mark while a run goes on. setRows()
 * swaps the whole list and rebuilds the index from EmpNo to row; markSent() relies on that index
 * to change single cells without a model reset, so the two must be replaced together.
 */
#include "sms/sms_mass_model.h"

SmsParticipantModel::SmsParticipantModel(QObject *parent) : QAbstractTableModel(parent) {}

void SmsParticipantModel::setRows(QList<SmsParticipantRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    rowOf_.clear();
    rowOf_.reserve(rows_.size());
    // Of two rows with the same trimmed EmpNo, only the later one stays in the index, so
    // markSent() reaches that one alone.
    for (int i = 0; i < int(rows_.size()); ++i) rowOf_.insert(rows_.at(i).empNo.trimmed(), i);
    endResetModel();
}

void SmsParticipantModel::markSent(const QStringList &empNos)
{
    for (const QString &empNo : empNos) {
        const auto it = rowOf_.constFind(empNo.trimmed());
        // Numbers not listed and rows already marked emit nothing, so a repeated report causes no
        // repaint.
        if (it == rowOf_.constEnd() || rows_[*it].sent) continue;
        rows_[*it].sent = true;
        const QModelIndex cell = index(*it, Sent);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

int SmsParticipantModel::columnWidth(int column)
{
    return column == Mobile ? 100 : 0;
}

int SmsParticipantModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid()) return 0;
    return rows_.isEmpty() ? 1 : int(rows_.size());
}

int SmsParticipantModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SmsParticipantModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return QVariant();
    // Without participants rowCount() still says 1, so row 0 passes checkIndex(); the size test
    // keeps rows_.at(0) from reading an empty list.
    if (role != Qt::DisplayRole || index.row() >= rows_.size()) return QVariant();
    const SmsParticipantRow &r = rows_.at(index.row());
    switch (static_cast<Column>(index.column())) {
    case EmpNo:
        return r.empNo;
    case Name:
        return r.name;
    case Mobile:
        return r.mobile;
    case Seat:
        return r.seatNo;
    case Sent:
        return r.sent ? QStringLiteral("已发送") : QStringLiteral("0");
    case ColumnCount:
        break;
    }
    return QVariant();
}

QVariant SmsParticipantModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char *const captions[ColumnCount] = {"编号", "姓名", "手机号码", "座位号", "发送"};
    return QString::fromUtf8(captions[section]);
}
