/*
 * Holds the rows behind the meeting, participant and chooser tables and answers the views' queries
 * about them. The meeting model owns a list that is handed over whole, and changes or removes
 * single entries in it. The two person models share a base that keeps one tick per row in checked_
 * and asks them for a row's text and number. That base counts its rows by checked_, so rows_ and
 * checked_ must be replaced together inside one model reset, as both setters do.
 */
#include "meetings/meeting_models.h"

#include "util/text.h"

#include <QPainter>
#include <QPixmap>

namespace {

// The one picture every meeting row shows: a small calendar leaf.
QIcon meetingIcon()
{
    // A QPixmap needs a running QGuiApplication, so the meeting model cannot be constructed before
    // one exists.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0x30, 0x50, 0x90));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(2, 3, 12, 3, QColor(0x40, 0x70, 0xC0));
    p.setPen(QColor(0x60, 0x60, 0x60));
    // y takes the values 8, 10 and 12, giving three lines below the coloured band, which covers
    // rows 3 to 5.
    for (int y = 8; y <= 12; y += 2) p.drawLine(4, y, 11, y);
    return QIcon(pm);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// MeetingTableModel

MeetingTableModel::MeetingTableModel(QObject *parent) : QAbstractTableModel(parent), icon_(meetingIcon()) {}

MeetingTableModel::~MeetingTableModel() = default;

// Takes over the list and frees the previous one. Null is allowed and shows as an empty table. The
// reset tells views to drop their indexes, which refer to the old rows.
void MeetingTableModel::setMeetings(std::unique_ptr<TMeetingList> list)
{
    beginResetModel();
    list_ = std::move(list);
    endResetModel();
}

QString MeetingTableModel::meetingId(int row) const
{
    const auto m = list_ ? list_->Get(row) : nullptr;
    return m ? QString::number(m->f_ID()) : QString();
}

// A row without an entry counts as open.
bool MeetingTableModel::isClosed(int row) const
{
    const auto m = list_ ? list_->Get(row) : nullptr;
    return m && m->f_IsClose();
}

void MeetingTableModel::setClosed(int row, bool closed)
{
    const auto m = list_ ? list_->Get(row) : nullptr;
    if (!m) return;
    m->f_IsClose(closed);
    // Announces the whole row, because MeetingClosedRole is answered in every column, not just the
    // one with the state text.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void MeetingTableModel::removeMeeting(int row)
{
    // Also covers a missing list, for which rowCount() is 0, so list_ is not null below.
    if (row < 0 || row >= rowCount()) return;
    // Views must hear of the removal while the row still exists, hence the begin and end calls
    // around Delete().
    beginRemoveRows(QModelIndex(), row, row);
    list_->Delete(row);
    endRemoveRows();
}

int MeetingTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() || !list_ ? 0 : list_->Count();
}

int MeetingTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MeetingTableModel::data(const QModelIndex &index, int role) const
{
    const auto m = list_ && index.isValid() ? list_->Get(index.row()) : nullptr;
    if (!m) return {};
    // The two custom roles answer in every column, so a caller can ask any cell of a row; only the
    // display text goes on to the choice by column.
    switch (role) {
    case MeetingIdRole:
        return QString::number(m->f_ID());
    case MeetingClosedRole:
        return m->f_IsClose();
    case Qt::DecorationRole:
        return index.column() == IdColumn ? QVariant(icon_) : QVariant();
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    switch (index.column()) {
    case IdColumn:
        return QString::number(m->f_ID());
    case TitleColumn:
        return m->f_Title();
    case BeginColumn:
        return DateFmt::dateTime(m->f_BeginTime());
    case EndColumn:
        return DateFmt::dateTime(m->f_EndTime());
    case RemarkColumn:
        return m->f_Remark();
    case StateColumn:
        return m->f_IsClose() ? QStringLiteral("关闭") : QStringLiteral("正常");
    default:
        return {};
    }
}

QVariant MeetingTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The order must match the column constants that data() switches on.
    static const QStringList headers = {QStringLiteral("编号"),     QStringLiteral("会议主题"),
                                        QStringLiteral("开始时间"), QStringLiteral("结束时间"),
                                        QStringLiteral("备注信息"), QStringLiteral("状态")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers.size())
        return headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---------------------------------------------------------------------------------------------------
// CheckedPersonModel

CheckedPersonModel::CheckedPersonModel(QStringList headers, QObject *parent)
    : QAbstractTableModel(parent), headers_(std::move(headers))
{}

// Changes the row count, so it belongs between beginResetModel() and endResetModel().
void CheckedPersonModel::resetChecks(int count)
{
    checked_ = QList<bool>(count, false);
}

bool CheckedPersonModel::isChecked(int row) const
{
    return row >= 0 && row < checked_.size() && checked_.at(row);
}

// Lists the numbers in row order: ticks off, on, on over persons 7, 8, 9 give 8, 9. The list is
// empty when nothing is ticked.
QStringList CheckedPersonModel::checkedNumbers() const
{
    QStringList out;
    for (int r = 0; r < checked_.size(); ++r)
        if (checked_.at(r)) out << personNumber(r);
    return out;
}

void CheckedPersonModel::checkAll()
{
    checked_.fill(true);
    // With no rows the last index would be row -1, which is invalid, so nothing is announced.
    if (!checked_.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

// Flips each tick and counts those now set: on, off, off becomes off, on, on and returns 2.
int CheckedPersonModel::invertChecks()
{
    int n = 0;
    for (bool &on : checked_) {
        on = !on;
        n += on ? 1 : 0;
    }
    if (!checked_.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    return n;
}

int CheckedPersonModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(checked_.size());
}

int CheckedPersonModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant CheckedPersonModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case PersonNumberRole:
        return personNumber(index.row());
    case Qt::CheckStateRole:
        // Without a value here the view draws no check box, so the box appears in the first column
        // alone.
        if (index.column() != 0) return {};
        return isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool CheckedPersonModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0 || index.row() >= rowCount())
        return false;
    // Only Qt::Checked (2) sets the tick; a partial state (1) clears it like Unchecked.
    checked_[index.row()] = static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags CheckedPersonModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The view toggles a box on a click only if this flag is set, and setData() accepts the same
    // column.
    if (index.isValid() && index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant CheckedPersonModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
        return headers_.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---------------------------------------------------------------------------------------------------
// MeetingParticipantModel

MeetingParticipantModel::MeetingParticipantModel(QObject *parent)
    : CheckedPersonModel({QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("所在单位")}, parent)
{}

// Ticks belong to row positions, not persons, so each new list starts with none set.
void MeetingParticipantModel::setParticipants(const QList<MeetingParticipant> &rows)
{
    beginResetModel();
    rows_ = rows;
    resetChecks(static_cast<int>(rows_.size()));
    endResetModel();
}

// Does no range check of its own; the base class asks only for rows covered by checked_, which is
// as long as rows_.
QString MeetingParticipantModel::personNumber(int row) const
{
    return rows_.at(row).empNo;
}

QString MeetingParticipantModel::cellText(int row, int column) const
{
    const MeetingParticipant &p = rows_.at(row);
    // The case numbers must follow the header order given in the constructor.
    switch (column) {
    case 0:
        return p.empNo;
    case 1:
        return p.name;
    case 2:
        return p.company;
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------------
// ChooserPersonModel

ChooserPersonModel::ChooserPersonModel(QObject *parent)
    : CheckedPersonModel({QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("所在类别"),
                          QStringLiteral("手机号码"), QStringLiteral("所在单位")},
                         parent)
{}

// Replaces persons and ticks together, so after a change of category only people now listed can be
// ticked and confirmed.
void ChooserPersonModel::setPersons(const QList<ChooserPerson> &rows)
{
    beginResetModel();
    rows_ = rows;
    resetChecks(static_cast<int>(rows_.size()));
    endResetModel();
}

QString ChooserPersonModel::personNumber(int row) const
{
    return rows_.at(row).empNo;
}

QString ChooserPersonModel::cellText(int row, int column) const
{
    const ChooserPerson &p = rows_.at(row);
    // Five cases for the five headers; a new column needs an entry in both places.
    switch (column) {
    case 0:
        return p.empNo;
    case 1:
        return p.name;
    case 2:
        return p.category;
    case 3:
        return p.mobile;
    case 4:
        return p.company;
    default:
        return {};
    }
}
