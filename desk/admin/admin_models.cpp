/*
 * Supplies the headers and shown texts of the three administration lists, which the base model
 * asks for in data() and headerData(). The length of headers() is also the column count, so the
 * texts in cells() must follow the same order; a missing one shows as an empty cell.
 */
#include "admin/admin_models.h"

#include "util/text.h"

QStringList OperatorTableModel::headers() const
{
    return {QStringLiteral("操作员帐号"), QStringLiteral("操作员姓名"), QStringLiteral("所属部门"),
            QStringLiteral("岗位角色")};
}

QStringList OperatorTableModel::cells(const OperatorRow &row) const
{
    return {trimmed(row.id), trimmed(row.name), trimmed(row.departName), trimmed(row.roleName)};
}

// Reached for each role except DisplayRole. The invalid value for all others leaves fonts, colours
// and alignment to the view's defaults.
QVariant OperatorTableModel::roleData(const OperatorRow &row, int role) const
{
    if (role == DepartIdRole) return trimmed(row.departId);
    if (role == RoleIdRole) return trimmed(row.roleId);
    return {};
}

QStringList RoleTableModel::headers() const
{
    return {QStringLiteral("角色编码"), QStringLiteral("角色名称"), QStringLiteral("角色说明")};
}

QStringList RoleTableModel::cells(const RoleRow &row) const
{
    return {trimmed(row.id), trimmed(row.name), trimmed(row.note)};
}

QStringList DepartmentTableModel::headers() const
{
    return {QStringLiteral("部门代码"), QStringLiteral("部门名称")};
}

QStringList DepartmentTableModel::cells(const DepartmentRow &row) const
{
    return {trimmed(row.id), trimmed(row.name)};
}
