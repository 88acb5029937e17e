#pragma once
// The participant grid of the 批量群发 page as a model over the rows SmsMassService read: "编号", "姓名",
// "手机号码", "座位号" and "发送" ("已发送" when sent, else "0"). Without participants it shows one empty row,
// as the grid always did. Read-only; rows a run records turn "已发送" at once (markSent).

#include "sms/sms_mass_service.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>

class SmsParticipantModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { EmpNo, Name, Mobile, Seat, Sent, ColumnCount };

    explicit SmsParticipantModel(QObject *parent = nullptr);

    // Shows rows in place of the rows shown.
    void setRows(QList<SmsParticipantRow> rows);
    const QList<SmsParticipantRow> &rows() const { return rows_; }
    // The participants listed (the empty row is none).
    int participantCount() const { return int(rows_.size()); }
    // Those of the listed participants turn "已发送"; others are ignored.
    void markSent(const QStringList &empNos);

    // The width a column starts with; 0 for the view's default width.
    static int columnWidth(int column);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<SmsParticipantRow> rows_;
    QHash<QString, int> rowOf_;  // trimmed EmpNo -> row
};
