#pragma once
// One page of the SMS send log as a model: the rows SmsLogPager read, in the log's six columns. Read-only.
// Every cell of a row has the row's message as its tool tip, so hovering anywhere on a row shows the whole
// text, which the narrow message column cuts off. A new page replaces the rows shown as a whole.

#include "sms/sms_log_pager.h"

#include <QAbstractTableModel>
#include <QList>

class SmsLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CardId, Name, Mobile, Content, SendTime, Num, ColumnCount };

    explicit SmsLogModel(QObject *parent = nullptr);

    // Shows rows in place of the rows shown.
    void setRows(const QList<SmsLogRow> &rows);
    void clear() { setRows({}); }

    const QList<SmsLogRow> &rows() const { return rows_; }

    // The width a column starts with; 0 for the view's default width.
    static int columnWidth(int column);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Always ColumnCount, also without rows, so the view keeps its headers and widths.
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole: the cell's text (Num as a number); ToolTipRole: the row's message on every cell.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<SmsLogRow> rows_;
};
