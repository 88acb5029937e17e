#pragma once
// An .xlsx of persons for the import, written with libxlsxwriter: the caption row, then `rows` persons
// numbered "S" + seven digits from `first` on. Used by `tallyo-seed --import-sample` and the import
// benchmark. Header-only; the user links libxlsxwriter.

#include <QString>

#include <xlsxwriter.h>

namespace testing_support {

inline QString importSampleNumber(int i)
{
    return QStringLiteral("S%1").arg(i, 7, 10, QLatin1Char('0'));
}

// False with `error` when the file cannot be written.
inline bool writeImportSample(const QString &path, int rows, int first = 1, QString *error = nullptr)
{
    const QByteArray p = path.toUtf8();
    lxw_workbook *wb = workbook_new(p.constData());
    if (!wb) {
        if (error) *error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    const char *captions[] = {"编号", "人员类别", "姓名",   "手机号码", "微信号", "单位",
                              "职务", "邮箱",     "座位号", "身份证",   "备注"};
    for (lxw_col_t c = 0; c < 11; ++c) worksheet_write_string(ws, 0, c, captions[c], nullptr);
    const auto put = [ws](lxw_row_t r, lxw_col_t c, const QString &s) {
        worksheet_write_string(ws, r, c, s.toUtf8().constData(), nullptr);
    };
    for (int i = 0; i < rows; ++i) {
        const int n = first + i;
        const lxw_row_t r = lxw_row_t(i + 1);
        put(r, 0, importSampleNumber(n));
        put(r, 2, QStringLiteral("样例人员%1").arg(n));
        put(r, 3, QStringLiteral("139%1").arg(n % 100000000, 8, 10, QLatin1Char('0')));
        put(r, 5, QStringLiteral("示例单位%1").arg(n % 97));
        put(r, 6, QStringLiteral("职员"));
        put(r, 7, QStringLiteral("s%1@example.com").arg(n));
        put(r, 8, QStringLiteral("A-%1").arg(n % 500));
    }
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        if (error) *error = QString::fromUtf8(lxw_strerror(rc));
        return false;
    }
    return true;
}

}  // namespace testing_support
