/*
 * Serves one page of participants, held as its own copy, to a table view. setPage() swaps the page
 * inside a model reset, so views drop their old indexes, and data() then gives the cell texts plus
 * two roles for a row's number and signed state, whichever column is asked.
 */
#include "signin/sign_in_page_model.h"

#include "signin/sign_panel.h"

SignInPageModel::SignInPageModel(QObject *parent) : QAbstractTableModel(parent) {}

void SignInPageModel::setPage(const ParticipantPage &page)
{
    beginResetModel();
    page_ = page;
    endResetModel();
}

void SignInPageModel::clear()
{
    setPage(ParticipantPage());
}

int SignInPageModel::rowCount(const QModelIndex &parent) const
{
    // Table cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(page_.rows.size());
}

int SignInPageModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SignInPageModel::data(const QModelIndex &index, int role) const
{
    // Turns away invalid, parented and out-of-range indexes, which keeps at() below inside the
    // page.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return QVariant();
    const ParticipantRow &r = page_.rows.at(index.row());
    switch (role) {
    case EmpNoRole:
        return r.empNo;
    case SignedRole:
        return r.isSigned;
    case Qt::DisplayRole:
        break;
    default:
        return QVariant();
    }
    switch (static_cast<Column>(index.column())) {
    case EmpNo:
        return r.empNo;
    case DepName:
        return r.depName;
    case Name:
        return r.name;
    case Mobile:
        return r.mobile;
    case IdNo:
        return r.idNo;
    case Job:
        return r.job;
    case Company:
        return r.company;
    case MailBox:
        return r.mailBox;
    case SignTime:
        return SignPanel::signTimeCell(r.isSigned, r.signTime);
    case Remark:
        return r.remark;
    case ColumnCount:
        break;
    }
    return QVariant();
}

QVariant SignInPageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by column, so the order must follow the Column enum; the range check above protects
    // the lookup.
    static const char *const captions[ColumnCount] = {"编号", "所属分类", "姓名", "手机号码", "身份证号",
                                                      "职务", "单位",     "邮箱", "签到时间", "备注"};
    return QString::fromUtf8(captions[section]);
}
