/*
 * Lays one report page out as a grid whose first three rows are fixed and whose data follows.
 * setPage() swaps rows and totals inside one model reset, and the view then pulls each cell back
 * through data(). View row numbers are therefore three higher than indexes into the stored list.
 */
#include "report/sign_report_model.h"

#include <QBrush>
#include <QFont>

SignReportModel::SignReportModel(QObject *parent) : QAbstractTableModel(parent) {}

QString SignReportModel::title()
{
    return QStringLiteral("会议签到统计报表");
}

QString SignReportModel::totalsText(const SignReportTotals &t)
{
    return QStringLiteral("共 %1 人，已签到 %2 人，未签到 %3 人，已中奖 %4 人")
        .arg(t.all)
        .arg(t.signedIn)
        .arg(t.all - t.signedIn)
        .arg(t.winners);
}

void SignReportModel::setPage(const QList<signreport::Row> &rows, const SignReportTotals &totals)
{
    beginResetModel();
    rows_ = rows;
    totals_ = totals;
    endResetModel();
}

int SignReportModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and the cells of a flat table have no children. A page of 50 rows
    // gives 3 + 50 = 53.
    return parent.isValid() ? 0 : FirstDataRow + static_cast<int>(rows_.size());
}

int SignReportModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : signreport::ColumnCount;
}

QVariant SignReportModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const int row = index.row();
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (row == TitleRow) return col == 0 ? title() : QString();
        // Before the first setPage() there are no totals, and the line stays blank instead of
        // showing zeros.
        if (row == TotalsRow) return col == 0 && totals_ ? totalsText(*totals_) : QString();
        if (row == HeaderRow) return signreport::headers().at(col);
        // View row 3 reads list entry 0; value() gives an empty text where a row is shorter than
        // the headers.
        return rows_.at(row - FirstDataRow).value(col);
    case Qt::FontRole:
        if (row == TitleRow || row == HeaderRow) {
            QFont f;
            f.setBold(true);
            if (row == TitleRow) f.setPointSize(20);
            return f;
        }
        return {};
    case Qt::ForegroundRole:
        if (row == TitleRow) return QBrush(QColor(0xFF, 0, 0));
        if (row == HeaderRow) return QBrush(QColor(0, 0, 0xFF));
        return {};
    case Qt::TextAlignmentRole:
        if (row == TitleRow) return QVariant::fromValue(Qt::AlignCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}
