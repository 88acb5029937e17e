// TEMPORARY stand-in for person_import.cpp, so the settings dialog links before the real import lands.
// It reads nothing and writes nothing. Delete this file when person_import.cpp is merged.

#include "sysset/person_import.h"

bool PersonImport::read(const QString &path, QList<ImportRow> &rows, QString &reason)
{
    Q_UNUSED(path);
    rows.clear();
    reason = QStringLiteral("人员导入功能尚未安装");
    return false;
}

ImportPlan PersonImport::check(const QList<ImportRow> &rows) const
{
    Q_UNUSED(rows);
    return {};
}

ImportResult PersonImport::write(const ImportPlan &plan, DbConnection &session, JobProgress *progress)
{
    Q_UNUSED(plan);
    Q_UNUSED(session);
    Q_UNUSED(progress);
    ImportResult r;
    r.message = readFailureMessage(QStringLiteral("人员导入功能尚未安装"));
    return r;
}

QString PersonImport::errorMessage(const ImportPlan &plan)
{
    return QStringLiteral("Excel表格人员数据导入失败，请稍后再试！错误信息：\n共%1处错误，未导入任何人员。")
        .arg(plan.errors.size());
}

QString PersonImport::readFailureMessage(const QString &reason)
{
    return QStringLiteral("Excel表格人员数据导入失败，请稍后再试！错误信息：\n") + reason;
}
