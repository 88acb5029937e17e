#include "admin/role_service.h"

#include "app/rights.h"
#include "data/cond.h"
#include "data/dataset.h"
#include "data/dbaccessor.h"
#include "util/text.h"

namespace {

const QString kWriteFailed = QStringLiteral("对不起，写入到服务器时出现异常，请稍后再试！");
const QString kNoId = QStringLiteral("对不起，确定角色编号时出现异常，请稍后再试！");

}  // namespace

bool RoleService::canEdit(const QString &id)
{
    return trimmed(id) >= QLatin1String("02");
}

bool RoleService::canDelete(const QString &id)
{
    return trimmed(id) >= QLatin1String("05");
}

AdminOutcome RoleService::builtInNotEdited()
{
    return AdminOutcome::hint(QStringLiteral("对不起，编号01为系统管理员角色，不能修改！"));
}

AdminOutcome RoleService::builtInNotDeleted()
{
    return AdminOutcome::hint(QStringLiteral("对不起，编号00-04为内置角色，不能删除！"));
}

RoleListResult RoleService::list()
{
    RoleListResult out;
    Dataset ds;
    if (!dba_.ReadDataset(QStringLiteral("SELECT RoleId, RoleName, RoleNote, Rights FROM Role ORDER BY RoleId"), ds)) {
        out.outcome = AdminOutcome::error(QStringLiteral("对不起，从服务器读角色信息列表失败，请稍后再试！"));
        return out;
    }
    for (ds.first(); !ds.eof(); ds.next()) {
        const auto col = [&ds](const char *name) { return trimmed(ds.asString(QLatin1String(name))); };
        out.rows.append({col("RoleId"), col("RoleName"), col("RoleNote"), col("Rights")});
    }
    return out;
}

AdminOutcome RoleService::save(int mode, const QString &id, const QString &name, const QString &note,
                               const QList<int> &positions, RoleRow *saved)
{
    RoleRow row{trimmed(id), admin::cleaned(name), admin::cleaned(note), Rights::compose(positions)};
    if (row.name.isEmpty() || row.note.isEmpty())
        return AdminOutcome::hint(QStringLiteral("对不起，角色信息输入不完整，请重新输入！"));
    if (admin::characterCount(row.name) > NameMaxLength) return admin::tooLong(QStringLiteral("角色名称"));
    if (admin::characterCount(row.note) > NoteMaxLength) return admin::tooLong(QStringLiteral("角色说明"));
    if (row.rights == Rights::compose({}))
        return AdminOutcome::hint(QStringLiteral("对不起，未指定角色权限，请至少设置一项权限！"));

    if (mode == 2) {
        if (!canEdit(row.id)) return builtInNotEdited();
        // The role and its operators' rights change together or not at all. A role deleted meanwhile changes
        // no row and saves nothing.
        const bool written = dba_.RunInTransaction([&] {
            int rows = 0;
            return dba_.ExecuteCommand(
                       QStringLiteral("UPDATE Role SET RoleName = ?, RoleNote = ?, Rights = ? WHERE RoleId = ?"),
                       {row.name, row.note, row.rights, row.id}, &rows) &&
                   rows > 0 &&
                   dba_.ExecuteCommand(QStringLiteral("UPDATE Operator SET Rights = ? WHERE RoleId = ?"),
                                       {row.rights, row.id});
        });
        if (!written) return AdminOutcome::error(kWriteFailed);
        if (saved) *saved = row;
        return AdminOutcome::done();
    }

    // A new role: the smallest free id, stored in the same transaction. When another desk stored a role under
    // that id first, try again with a fresh one.
    for (int attempt = 0; attempt < IdAttempts; ++attempt) {
        bool noId = false;
        const bool written = dba_.RunInTransaction([&] {
            QString newId;
            if (!dba_.GenerateId(QStringLiteral("Role"), QStringLiteral("RoleId"), Cond::all(), QStringLiteral("XX"),
                                 QString(), newId)) {
                noId = true;
                return false;
            }
            row.id = newId;
            return dba_.ExecuteCommand(
                QStringLiteral("INSERT INTO Role (RoleId, RoleName, RoleNote, Rights) VALUES (?, ?, ?, ?)"),
                {row.id, row.name, row.note, row.rights});
        });
        if (written) {
            if (saved) *saved = row;
            return AdminOutcome::done();
        }
        if (noId) return AdminOutcome::error(kNoId);
        // No other desk holds the id: the write itself failed.
        QString taken;
        if (!dba_.ReadSimpleResult(QStringLiteral("SELECT count(*) FROM Role WHERE RoleId = ?"), {row.id}, taken) ||
            taken.toInt() == 0)
            return AdminOutcome::error(kWriteFailed);
    }
    return AdminOutcome::error(kNoId);
}

AdminOutcome RoleService::remove(const QString &id)
{
    if (!canDelete(id)) return builtInNotDeleted();
    if (!dba_.ExecuteCommand(QStringLiteral("DELETE FROM Role WHERE RoleId = ?"), {trimmed(id)}))
        return AdminOutcome::error(QStringLiteral("对不起，删除选中的角色记录失败！"));
    // Ids are chosen afresh from the table each time, so handing one back has nothing to do; kept for servers
    // that keep an id pool.
    dba_.FreeUnusedId(QStringLiteral("Role"), QStringLiteral("RoleId"), Cond::all(), trimmed(id));
    return AdminOutcome::done();
}
