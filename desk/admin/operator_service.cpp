/*
 * Reads, saves and deletes operator accounts and supplies the department and role choices for the
 * editor. A save validates the input, hashes a typed password, then in one transaction reads the
 * role, tests whether the account exists and writes it. The role's name and rights are copied into
 * the account's row at that moment. Accounts are matched without regard to letter case throughout.
 * As the transaction body returns just true or false, a `Stage` carries out the reason for a
 * refusal.
 */
#include "admin/operator_service.h"

#include "data/dataset.h"
#include "data/dbaccessor.h"
#include "login/password_store.h"
#include "util/text.h"

namespace {

const QString kIncomplete = QStringLiteral("对不起，操作员信息输入不完整，请重新输入！");
const QString kNoRights = QStringLiteral("对不起，从数据库中获取权限控制串失败，请稍后再试！");
const QString kSubmitFailed = QStringLiteral("对不起，提交信息到服务器时出现异常，请稍后再试！");
const QString kExists = QStringLiteral("对不起，指定的人员编号已经存在，不能重复！");
const QString kGone = QStringLiteral("对不起，当前编辑的人员记录已经不存在，无法保存！");
const QString kWriteFailed = QStringLiteral("对不起，写入到服务器时出现异常，请稍后再试！");

// Where a save stopped, for the message it shows.
enum class Stage { Role, RoleMissing, Count, Exists, Gone, Write };

}  // namespace

// Letter case and surrounding spaces are ignored, so " admin " counts too. This fits the lower()
// comparisons in the SQL, by which such a spelling would reach the same row.
bool OperatorService::isBuiltInAdmin(const QString &id)
{
    return trimmed(id).compare(QLatin1String("ADMIN"), Qt::CaseInsensitive) == 0;
}

AdminOutcome OperatorService::adminNotEdited()
{
    return AdminOutcome::hint(QStringLiteral("对不起，选中的人员为内置的超级管理员记录，不用修改！"));
}

AdminOutcome OperatorService::adminNotDeleted()
{
    return AdminOutcome::hint(QStringLiteral("对不起，选中的人员为内置的超级管理员记录，不能删除！"));
}

OperatorListResult OperatorService::list()
{
    OperatorListResult out;
    Dataset ds;
    if (!dba_.ReadDataset(QStringLiteral("SELECT OperatorId, OperatorName, RoleId, RoleName, DepartId, DepartName, "
                                         "Rights FROM Operator ORDER BY OperatorId"),
                          ds)) {
        out.outcome = AdminOutcome::error(QStringLiteral("对不起，读取用户列表失败，请稍后再试！"));
        return out;
    }
    for (ds.first(); !ds.eof(); ds.next()) {
        // Columns are fetched by name, so the order in the SELECT is free. The order in the braces
        // below is not: it must follow the fields of OperatorRow, with the department before the
        // role.
        const auto col = [&ds](const char *name) { return ds.asString(QLatin1String(name)); };
        out.rows.append({col("OperatorId"), col("OperatorName"), col("DepartId"), col("DepartName"), col("RoleId"),
                         col("RoleName"), col("Rights")});
    }
    return out;
}

// Expects a query that names its columns Code and Name.
QList<AdminChoice> OperatorService::choices(const QString &sql, bool *ok)
{
    QList<AdminChoice> out;
    Dataset ds;
    const bool read = dba_.ReadDataset(sql, ds);
    // Lets a caller tell a failed read from an empty table, since both return an empty list.
    if (ok) *ok = read;
    if (!read) return out;
    for (ds.first(); !ds.eof(); ds.next()) {
        const QString code = trimmed(ds.asString(QStringLiteral("Code")));
        // Rows with a blank code are left out, because an empty code means "nothing chosen" in the
        // editor.
        if (!code.isEmpty()) out.append({code, trimmed(ds.asString(QStringLiteral("Name")))});
    }
    return out;
}

QList<AdminChoice> OperatorService::departments(bool *ok)
{
    return choices(QStringLiteral("SELECT DepartId AS Code, DepartName AS Name FROM OperatorClass ORDER BY DepartId"),
                   ok);
}

QList<AdminChoice> OperatorService::roles(bool *ok)
{
    return choices(QStringLiteral("SELECT RoleId AS Code, RoleName AS Name FROM Role ORDER BY RoleId"), ok);
}

AdminOutcome OperatorService::save(int mode, const OperatorInput &in, OperatorRow *saved)
{
    const QString id = admin::cleaned(in.id);
    const QString password = admin::cleaned(in.password);
    const QString name = admin::cleaned(in.name);
    // An edit keeps the stored password when none is typed; a new account needs one.
    if (id.isEmpty() || name.isEmpty() || (mode != 2 && password.isEmpty())) return AdminOutcome::hint(kIncomplete);
    if (admin::characterCount(id) > IdMaxLength) return admin::tooLong(QStringLiteral("登录账号"));
    if (admin::characterCount(name) > NameMaxLength) return admin::tooLong(QStringLiteral("人员姓名"));
    // An edit of the built-in administrator stops before the password is hashed and before the
    // database is touched.
    if (mode == 2 && isBuiltInAdmin(id)) return adminNotEdited();

    OperatorRow row;
    row.id = id;
    row.name = name;
    row.departId = admin::cleaned(in.departId);
    // Without a department code a passed name is dropped, so an account does not get a department
    // name that has no code.
    row.departName = row.departId.isEmpty() ? admin::cleaned(QString()) : admin::cleaned(in.departName);
    row.roleId = admin::cleaned(in.roleId);
    // No role chosen: the role read finds nothing, as it would for any missing role.
    if (row.roleId.isEmpty()) return AdminOutcome::refused(kNoRights, QStringLiteral("操作提示"), MsgIcon::Error);

    // Hashing is slow, so it is done before the transaction opens rather than inside it. From here
    // on an empty hash means that no password was typed.
    QString hash;
    if (!password.isEmpty()) {
        hash = store_.EncryptPassword(password);
        // A failed hash must end the save. In an edit the update below would otherwise leave the
        // password out and still report success.
        if (hash.isEmpty()) return AdminOutcome::error(kWriteFailed);
    }

    // The stage is moved forward before the step it describes, so a plain `return false` already
    // carries the right reason.
    Stage stage = Stage::Role;
    const bool written = dba_.RunInTransaction([&] {
        Dataset role;
        if (!dba_.ReadDataset(QStringLiteral("SELECT RoleName, Rights FROM Role WHERE RoleId = ?"), {row.roleId}, role))
            return false;
        role.first();
        // The role may have been deleted since the editor filled its list.
        if (role.eof()) {
            stage = Stage::RoleMissing;
            return false;
        }
        row.roleName = trimmed(role.asString(QStringLiteral("RoleName")));
        // The rights are copied exactly as stored, while the name is trimmed.
        row.rights = role.asString(QStringLiteral("Rights"));

        stage = Stage::Count;
        QString value;
        // With "Bob" stored, adding "BOB" counts 1 and is refused as a duplicate; editing "BOB"
        // finds that same row.
        if (!dba_.ReadSimpleResult(QStringLiteral("SELECT count(*) FROM Operator WHERE lower(OperatorId) = lower(?)"),
                                   {id}, value))
            return false;
        bool isNumber = false;
        const int count = value.toInt(&isNumber);
        if (!isNumber) return false;
        if (mode != 2 && count > 0) {
            stage = Stage::Exists;
            return false;
        }
        if (mode == 2 && count == 0) {
            stage = Stage::Gone;
            return false;
        }

        stage = Stage::Write;
        if (mode != 2)
            return dba_.ExecuteCommand(
                QStringLiteral(
                    "INSERT INTO Operator (OperatorId, OperatorPassword, OperatorName, DepartId, DepartName, "
                    "RoleId, RoleName, Rights) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, hash, name, row.departId, row.departName, row.roleId, row.roleName, row.rights});
        QString sql = QStringLiteral("UPDATE Operator SET OperatorName = ?, DepartId = ?, DepartName = ?, RoleId = ?, "
                                     "RoleName = ?, Rights = ?");
        QVariantList binds{name, row.departId, row.departName, row.roleId, row.roleName, row.rights};
        // The statement and its binds grow side by side, and the account must come last because
        // its question mark is in the WHERE clause. There are seven binds without a new password
        // and eight with one.
        if (!hash.isEmpty()) {
            sql += QStringLiteral(", OperatorPassword = ?");
            binds << hash;
        }
        sql += QStringLiteral(" WHERE lower(OperatorId) = lower(?)");
        binds << id;
        int rows = 0;
        if (!dba_.ExecuteCommand(sql, binds, &rows)) return false;
        // The count above found the account, yet it can be deleted before the update runs. Zero
        // changed rows then gives the conflict message instead of a write failure.
        if (rows == 0) stage = Stage::Gone;
        return rows > 0;
    });
    if (written) {
        // The account keeps the letter case it was stored with in an edit; the list shows what it had.
        if (saved) *saved = row;
        return AdminOutcome::done();
    }

    switch (stage) {
    // A failed role read and a missing role share one message, the same one as for no role chosen.
    case Stage::Role:
    case Stage::RoleMissing:
        return AdminOutcome::refused(kNoRights, QStringLiteral("操作提示"), MsgIcon::Error);
    case Stage::Count:
        return AdminOutcome::error(kSubmitFailed);
    case Stage::Exists:
        return AdminOutcome::error(kExists);
    case Stage::Gone:
        return AdminOutcome::conflict(kGone);
    case Stage::Write:
        break;
    }
    // Two desks adding the same account at once: the loser ends on the unique index. Say what happened.
    if (mode != 2) {
        QString value;
        // If this read fails too, or finds no such account, the general write message below is
        // used.
        if (dba_.ReadSimpleResult(QStringLiteral("SELECT count(*) FROM Operator WHERE lower(OperatorId) = lower(?)"),
                                  {id}, value) &&
            value.toInt() > 0)
            return AdminOutcome::error(kExists);
    }
    return AdminOutcome::error(kWriteFailed);
}

// The administrator test stands before the delete, so it holds for callers other than the list
// form. The account is trimmed and matched without letter case, as in save(), and the number of
// deleted rows is not asked for.
AdminOutcome OperatorService::remove(const QString &id)
{
    if (isBuiltInAdmin(id)) return adminNotDeleted();
    if (!dba_.RunInTransaction([&] {
            return dba_.ExecuteCommand(QStringLiteral("DELETE FROM Operator WHERE lower(OperatorId) = lower(?)"),
                                       {trimmed(id)});
        }))
        return AdminOutcome::error(QStringLiteral("对不起，从数据库删除人员记录时出现异常，请稍后再试！"));
    return AdminOutcome::done();
}
