#include "sysset/person_import.h"

#include "app/background_job.h"
#include "data/dbaccessor.h"
#include "data/dbconnection.h"
#include "data/dberror.h"
#include "persons/person_store.h"
#include "spreadsheet/sheet_reader.h"
#include "util/text.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace {

constexpr int kColumns = 11;

// The sheet's columns in their order, with the person editor's caption and the column's width.
struct Column {
    const char *caption;
    int width;
};
constexpr Column kSheetColumns[kColumns] = {
    {"编号", PersonWidth::EmpNo},      {"人员类别", PersonWidth::DepId},  {"姓名", PersonWidth::Name},
    {"手机号码", PersonWidth::Mobile}, {"微信号", PersonWidth::WeiXinId}, {"单位", PersonWidth::Company},
    {"职务", PersonWidth::Job},        {"邮箱", PersonWidth::MailBox},    {"座位号", PersonWidth::GroupNo},
    {"身份证", PersonWidth::IdNo},     {"备注", PersonWidth::Remark},
};

constexpr int kMessageLines = 20;

QString failureHeader()
{
    return QStringLiteral("Excel表格人员数据导入失败，请稍后再试！错误信息：");
}

// One cell as it is stored: CR removed, LF a blank, no control characters, trimmed.
QString cleanCell(QString s)
{
    s.remove(QLatin1Char('\r'));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return trimmed(util::withoutControls(s));
}

// Empty cells are stored as empty texts, not NULL.
QString stored(const QString &s)
{
    return s.isNull() ? QString(QLatin1String("")) : s;
}

PersonRow toPerson(const QStringList &c)
{
    PersonRow r;
    r.empNo = c[0];
    r.depId = c[1];
    r.name = c[2];
    r.mobile = c[3];
    r.weiXinId = c[4];
    r.company = c[5];
    r.job = c[6];
    r.mailBox = c[7];
    r.groupNo = c[8];
    r.idNo = c[9];
    r.remark = c[10];
    return r;
}

QStringList fromPerson(const PersonRow &r)
{
    return {r.empNo, r.depId, r.name, r.mobile, r.weiXinId, r.company, r.job, r.mailBox, r.groupNo, r.idNo, r.remark};
}

// A number cell that held more than 15 digits: a double keeps only 15 for sure, so an ID number typed
// as a number has already lost its last digits.
bool lostDigits(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return !ok || !std::isfinite(v) || std::fabs(v) >= 1e15;
}

}  // namespace

QString PersonImport::columnName(int column)
{
    if (column < 1 || column > kColumns) return QString();
    return QString::fromUtf8(kSheetColumns[column - 1].caption);
}

bool PersonImport::read(const QString &path, QList<ImportRow> &rows, QString &reason)
{
    rows.clear();
    const std::unique_ptr<SheetReader> sheet = SheetReader::open(path, kColumns, reason);
    if (!sheet) return false;
    // Row 1 holds the captions. Reading ends at the first row without a person number.
    for (int r = 2; r <= sheet->rowCount(); ++r) {
        const QList<SheetCell> cells = sheet->row(r);
        if (cleanCell(cells.value(0).text).isEmpty()) break;
        ImportRow row;
        row.sheetRow = r;
        for (const SheetCell &c : cells) {
            row.cells << c.text;
            row.kinds << c.kind;
        }
        rows.append(row);
    }
    return true;
}

ImportPlan PersonImport::check(const QList<ImportRow> &rows) const
{
    ImportPlan plan;
    QHash<QString, int> firstRow;  // person number → the sheet row it first came in
    for (const ImportRow &in : rows) {
        QStringList cells;
        for (int c = 0; c < kColumns; ++c) cells << cleanCell(in.cells.value(c));
        if (cells[0].isEmpty()) break;

        const qsizetype before = plan.errors.size();
        const auto refuse = [&](int column, const QString &reason) {
            plan.errors.append({in.sheetRow, column, columnName(column), reason});
        };
        for (int c = 0; c < kColumns; ++c) {
            const SheetCell::Kind kind = in.kinds.value(c, SheetCell::Kind::Text);
            if (kind == SheetCell::Kind::Error)
                refuse(c + 1, QStringLiteral("单元格的值是错误值“%1”").arg(cells[c]));
            else if (kind == SheetCell::Kind::Number && lostDigits(in.cells.value(c)))
                refuse(c + 1, QStringLiteral("数字超过15位，末尾的数字已丢失，请把该列设为文本后重新输入"));
        }
        const PersonRowCheck checked = checkPersonRow(toPerson(cells));
        const QStringList clean = fromPerson(checked.row);
        if (!checked.ok()) {
            for (int c = 0; c < kColumns; ++c) {
                if (clean[c].size() > kSheetColumns[c].width)
                    refuse(c + 1, QStringLiteral("内容过长（%1个字符，最多%2个）")
                                      .arg(clean[c].size())
                                      .arg(kSheetColumns[c].width));
            }
        }
        const auto seen = firstRow.constFind(clean[0]);
        if (seen != firstRow.constEnd())
            refuse(1, QStringLiteral("编号“%1”与第%2行重复").arg(clean[0].left(PersonWidth::EmpNo)).arg(*seen));
        else
            firstRow.insert(clean[0], in.sheetRow);

        if (plan.errors.size() == before) plan.rows.append({in.sheetRow, clean, {}});
    }
    return plan;
}

ImportResult PersonImport::write(const ImportPlan &plan, DbConnection &session, JobProgress *progress)
{
    ImportResult result;
    if (!plan.ok()) {
        result.message = errorMessage(plan);
        return result;
    }
    // An existing person number changes no row: that person is skipped, and a desk adding the same number
    // meanwhile cannot make the import fail.
    static const QString sql = QStringLiteral(
        "INSERT INTO Employee (EmpNo, DepId, Name, Mobile, WeiXinId, Company, Job, MailBox, GroupNo, IdNo, Remark) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (EmpNo) DO NOTHING");
    DBAccessor dba(&session);
    const qint64 last = plan.rows.isEmpty() ? 0 : plan.rows.last().sheetRow;
    int inserted = 0, skipped = 0;
    // One statement prepared once and run for every row inside the accessor's transaction, on the same
    // session: preparing 10,000 times would cost more than the inserts. It outlives the transaction, as
    // a failed statement must until the rollback.
    // Not forward-only: on PostgreSQL that mode leaves each result streaming, and the server's transaction
    // busy, until it is read to the end.
    QSqlQuery q(session.database());
    // The statement's own error: on PostgreSQL the accessor would otherwise report only that the
    // transaction went into the failed state.
    QString failCode, failText;
    const auto failed = [&] {
        const QSqlError e = q.lastError();
        failCode = e.nativeErrorCode().isEmpty() ? QString::fromLatin1(DbErrc::Sql) : e.nativeErrorCode();
        failText = e.text();
        return false;
    };
    const bool ok = dba.RunInTransaction([&] {
        if (!q.prepare(sql)) return failed();
        for (const ImportRow &row : plan.rows) {
            for (int c = 0; c < kColumns; ++c) q.bindValue(c, stored(row.cells.value(c)));
            if (!q.exec()) return failed();
            if (q.numRowsAffected() == 1)
                ++inserted;
            else
                ++skipped;
            if (progress) progress->report(row.sheetRow, last);
        }
        return true;
    });
    if (!ok) {
        QString code = failCode, text = failText;
        if (text.isEmpty()) dba.GetLastError(code, text);
        result.message = failureHeader() + QLatin1Char('\n') + code + QLatin1Char(' ') + text;
        return result;
    }
    result.ok = true;
    result.inserted = inserted;
    result.skipped = skipped;
    return result;
}

QString PersonImport::errorMessage(const ImportPlan &plan)
{
    QStringList lines{failureHeader()};
    for (qsizetype i = 0; i < plan.errors.size() && i < kMessageLines; ++i) {
        const ImportError &e = plan.errors.at(i);
        lines << QStringLiteral("第%1行第%2列（%3）：%4").arg(e.row).arg(e.column).arg(e.columnName, e.reason);
    }
    lines << QStringLiteral("共%1处错误，未导入任何人员。").arg(plan.errors.size());
    return lines.join(QLatin1Char('\n'));
}

QString PersonImport::readFailureMessage(const QString &reason)
{
    return failureHeader() + QLatin1Char('\n') + reason;
}
