#pragma once
// The three administration lists as read-only table models over the rows their services return. Each row
// keeps its values as read (the key of edit and delete comes from the row, never from a cell's text); the
// cells show them trimmed. The operator rows hold no password, so no cell or role can show one.

#include "admin/department_service.h"
#include "admin/operator_service.h"
#include "admin/role_service.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// Item data of the operator list: the department and role codes of a row.
enum AdminModelRole { DepartIdRole = Qt::UserRole + 1, RoleIdRole };

// A list of rows of type Row with fixed headers; Cells gives the shown texts of one row.
template<class Row>
class AdminRowsModel : public QAbstractTableModel {
public:
    explicit AdminRowsModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    void setRows(const QList<Row> &rows)
    {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }
    const QList<Row> &rows() const { return rows_; }
    // The row as read; an empty row for one outside the list.
    Row row(int r) const { return r >= 0 && r < rows_.size() ? rows_.at(r) : Row{}; }
    // Adds a row at the end (the list is not sorted again).
    void append(const Row &row)
    {
        const int r = rowCount();
        beginInsertRows(QModelIndex(), r, r);
        rows_.append(row);
        endInsertRows();
    }
    void replace(int r, const Row &row)
    {
        if (r < 0 || r >= rows_.size()) return;
        rows_[r] = row;
        emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    }
    void removeRowAt(int r)
    {
        if (r < 0 || r >= rows_.size()) return;
        beginRemoveRows(QModelIndex(), r, r);
        rows_.removeAt(r);
        endRemoveRows();
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(headers().size());
    }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || index.row() >= rows_.size()) return {};
        const Row &row = rows_.at(index.row());
        if (role == Qt::DisplayRole) return cells(row).value(index.column());
        return roleData(row, role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return headers().value(section);
    }

protected:
    virtual QStringList headers() const = 0;
    virtual QStringList cells(const Row &row) const = 0;
    virtual QVariant roleData(const Row &, int) const { return {}; }

private:
    QList<Row> rows_;
};

// "操作员帐号", "操作员姓名", "所属部门", "岗位角色"; DepartIdRole and RoleIdRole give the codes.
class OperatorTableModel : public AdminRowsModel<OperatorRow> {
public:
    using AdminRowsModel::AdminRowsModel;

protected:
    QStringList headers() const override;
    QStringList cells(const OperatorRow &row) const override;
    QVariant roleData(const OperatorRow &row, int role) const override;
};

// "角色编码", "角色名称", "角色说明".
class RoleTableModel : public AdminRowsModel<RoleRow> {
public:
    using AdminRowsModel::AdminRowsModel;

protected:
    QStringList headers() const override;
    QStringList cells(const RoleRow &row) const override;
};

// "部门代码", "部门名称".
class DepartmentTableModel : public AdminRowsModel<DepartmentRow> {
public:
    using AdminRowsModel::AdminRowsModel;

protected:
    QStringList headers() const override;
    QStringList cells(const DepartmentRow &row) const override;
};
