#pragma once
// The person list's one page as a model: the rows PersonQuery::page read, in the list's twelve columns.
// Read-only. A new page replaces the rows shown as a whole (a model reset), so the view drops its
// selection with the rows it pointed at. The screen takes a row's person number from the model
// (EmpNoRole or empNo()), never from a cell's text.

#include "persons/person_query.h"

#include <QAbstractTableModel>
#include <QList>

class PersonListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        EmpNo,
        Category,
        Name,
        Mobile,
        GroupNo,
        WeiXinId,
        IdNo,
        Job,
        Company,
        MailBox,
        Remark,
        CreateTime,
        ColumnCount
    };
    enum Role {
        EmpNoRole = Qt::UserRole + 1,  // the person number as stored (QString), on every cell of the row
    };

    explicit PersonListModel(QObject *parent = nullptr);

    // Shows rows in place of the rows shown.
    void setRows(const QList<PersonListRow> &rows);
    // Shows no rows.
    void clear() { setRows({}); }

    const QList<PersonListRow> &rows() const { return rows_; }
    // The person number of row; "" for a row outside the list.
    QString empNo(int row) const;

    // The width a column starts with; 0 for the view's default width.
    static int columnWidth(int column);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Always ColumnCount, also without rows, so the view keeps its headers and widths.
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<PersonListRow> rows_;
};
