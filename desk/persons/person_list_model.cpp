/*
 * Holds one page of persons and answers a table view's requests for its size, cell texts, captions
 * and starting widths. The rows change only through setRows(), so a row number is a position in
 * the current page and holds until the next reset. data() and columnWidth() go by the names in
 * Column, headerData() by position.
 */
#include "persons/person_list_model.h"

PersonListModel::PersonListModel(QObject *parent) : QAbstractTableModel(parent) {}

void PersonListModel::setRows(const QList<PersonListRow> &rows)
{
    // The rows must change between begin and end, or attached views would keep indexes and counts
    // of the old page.
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

QString PersonListModel::empNo(int row) const
{
    // Callers may pass -1 for "no selection", and at() must not be reached with it.
    return row >= 0 && row < rows_.size() ? rows_.at(row).empNo : QString();
}

int PersonListModel::columnWidth(int column)
{
    switch (column) {
    case Mobile:
        return 90;
    case IdNo:
        return 120;
    case Company:
        return 200;
    case MailBox:
        return 120;
    case Remark:
        return 100;
    case CreateTime:
        return 115;
    default:
        return 0;
    }
}

int PersonListModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children; only the invalid root parent has rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PersonListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PersonListModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes of another model or outside the page before at() uses the row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return QVariant();
    const PersonListRow &r = rows_.at(index.row());
    if (role == EmpNoRole) return r.empNo;
    if (role != Qt::DisplayRole) return QVariant();
    switch (static_cast<Column>(index.column())) {
    case EmpNo:
        return r.empNo;
    case Category:
        return r.category;
    case Name:
        return r.name;
    case Mobile:
        return r.mobile;
    case GroupNo:
        return r.groupNo;
    case WeiXinId:
        return r.weiXinId;
    case IdNo:
        return r.idNo;
    case Job:
        return r.job;
    case Company:
        return r.company;
    case MailBox:
        return r.mailBox;
    case Remark:
        return r.remark;
    case CreateTime:
        return r.createTime;
    case ColumnCount:
        break;
    }
    return QVariant();
}

QVariant PersonListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Must follow the order of Column; a caption left out at the end would show as blank.
    static const char *const captions[ColumnCount] = {"编号",     "人员类别", "姓名", "手机号码", "座位号", "微信号",
                                                      "身份证号", "职务",     "单位", "邮箱",     "备注",   "加入时间"};
    return QString::fromUtf8(captions[section]);
}
