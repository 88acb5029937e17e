#pragma once
// The prizes of "奖项设置" as a table model over the rows PrizeStore::readPrizes returns.

#include "lottery/prize_store.h"

#include <QAbstractTableModel>
#include <QList>

// "序号", "奖项名称", "中奖个数", "默认中奖人", "中奖人". Read-only; the screen takes a row's prize (and its
// id) through prize(), never from a cell.
class PrizeTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { IdColumn, NameColumn, NumColumn, PresetColumn, WinnerColumn, ColumnCount };

    explicit PrizeTableModel(QObject *parent = nullptr);

    void setPrizes(const QList<Prize> &rows);
    const QList<Prize> &prizes() const { return rows_; }
    // The prize of that row; a prize with id 0 for a row outside the list.
    Prize prize(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<Prize> rows_;
};
