#pragma once
// The category list of "分类管理" as a table model over the rows CategoryService::list() returns.

#include "records/person_category.h"

#include <QAbstractTableModel>
#include <QList>

// The data role that gives a row's category code as stored (the key of edit and delete).
enum CategoryModelRole { CategoryCodeRole = Qt::UserRole + 1 };

// The categories: "分类编号" and "分类名称", shown with blanks removed at both ends. Read-only; the rows
// keep the stored code, which the screen takes through code() or CategoryCodeRole.
class CategoryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CodeColumn, NameColumn, ColumnCount };

    explicit CategoryTableModel(QObject *parent = nullptr);

    void setCategories(const QList<PersonCategory> &rows);
    const QList<PersonCategory> &categories() const { return rows_; }
    // The stored code of that row; "" for a row outside the list.
    QString code(int row) const;
    // The row as stored; an empty category for a row outside the list.
    PersonCategory category(int row) const;
    // Adds a row at the end (the list is not sorted again).
    void append(const PersonCategory &c);
    // Shows c in that row; a row outside the list is ignored.
    void replace(int row, const PersonCategory &c);
    // Takes that row out; a row outside the list is ignored.
    void removeCategory(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<PersonCategory> rows_;
};
