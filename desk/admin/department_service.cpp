/*
 * Reads, saves and deletes departments in OperatorClass and turns each failure into an
 * AdminOutcome that a form can show. A save cleans and checks the input first, then does its
 * existence tests and its write inside one transaction. The transaction body can return just true
 * or false, so it notes in a `Stage` how far it came, and the message is chosen from that
 * afterwards.
 */
#include "admin/department_service.h"

#include "data/dataset.h"
#include "data/dbaccessor.h"
#include "util/text.h"

namespace {

const QString kAccess = QStringLiteral("对不起，访问数据库失败，请稍后再试！");

enum class Stage { Count, Exists, Gone, Write };

}  // namespace

// Spaces around the code do not matter: " 00 " is built in, while "0" is an ordinary code.
bool DepartmentService::isBuiltIn(const QString &id)
{
    return trimmed(id) == QLatin1String("00");
}

AdminOutcome DepartmentService::builtInNotEdited()
{
    return AdminOutcome::hint(QStringLiteral("对不起，单位本级为系统内置的部门代码，不用进行编辑！"));
}

AdminOutcome DepartmentService::builtInNotDeleted()
{
    return AdminOutcome::hint(QStringLiteral("对不起，单位本级为系统内置的部门代码，不能删除！"));
}

DepartmentListResult DepartmentService::list()
{
    DepartmentListResult out;
    Dataset ds;
    if (!dba_.ReadDataset(QStringLiteral("SELECT DepartId, DepartName FROM OperatorClass ORDER BY DepartId"), ds)) {
        out.outcome = AdminOutcome::error(QStringLiteral("对不起，从服务器读部门代码列表失败，请稍后再试！"));
        return out;
    }
    for (ds.first(); !ds.eof(); ds.next())
        out.rows.append({ds.asString(QStringLiteral("DepartId")), ds.asString(QStringLiteral("DepartName"))});
    return out;
}

AdminOutcome DepartmentService::save(int mode, const QString &oldId, const QString &code, const QString &name,
                                     DepartmentRow *saved)
{
    // The cleaned values are the ones tested, written and handed back, so the list shows what was
    // stored.
    const DepartmentRow row{admin::cleaned(code), admin::cleaned(name)};
    if (row.id.isEmpty()) return AdminOutcome::hint(QStringLiteral("必须输入合适的部门代码（两位字符），请重新输入！"));
    if (admin::characterCount(row.id) > CodeMaxLength) return admin::tooLong(QStringLiteral("部门代码"));
    if (admin::characterCount(row.name) > NameMaxLength) return admin::tooLong(QStringLiteral("部门名称"));
    // The old code decides here. Typing "00" as the new code of another department is left to the
    // duplicate test below.
    if (mode == 2 && isBuiltIn(oldId)) return builtInNotEdited();

    // Returns false both when the read fails and when the result is not a number, so a caller must
    // not use n after false.
    const auto count = [this](const QString &id, int &n) {
        QString value;
        bool isNumber = false;
        if (!dba_.ReadSimpleResult(QStringLiteral("SELECT count(*) FROM OperatorClass WHERE DepartId = ?"), {id},
                                   value))
            return false;
        n = value.toInt(&isNumber);
        return isNumber;
    };
    // The starting value covers failures before another stage is set, such as a failed count;
    // these end in the general access message.
    Stage stage = Stage::Count;
    const bool written = dba_.RunInTransaction([&] {
        int n = 0;
        if (mode != 2) {
            if (!count(row.id, n)) return false;
            if (n > 0) {
                stage = Stage::Exists;
                return false;
            }
            stage = Stage::Write;
            return dba_.ExecuteCommand(QStringLiteral("INSERT INTO OperatorClass (DepartId, DepartName) VALUES (?, ?)"),
                                       {row.id, row.name});
        }
        if (!count(oldId, n)) return false;
        if (n == 0) {
            stage = Stage::Gone;
            return false;
        }
        // Only the name changed: the code is the row's own and needs no test.
        if (row.id != trimmed(oldId)) {
            // Changing "01" to "02" must find no "02". With "01" left as it is, this count would
            // find the row itself and refuse the save, hence the condition around it.
            if (!count(row.id, n)) return false;
            if (n > 0) {
                stage = Stage::Exists;
                return false;
            }
        }
        stage = Stage::Write;
        int rows = 0;
        if (!dba_.ExecuteCommand(
                QStringLiteral("UPDATE OperatorClass SET DepartId = ?, DepartName = ? WHERE DepartId = ?"),
                {row.id, row.name, oldId}, &rows))
            return false;
        // The row can disappear between the count and the update. Zero changed rows is then
        // reported as a conflict, not as a database failure.
        if (rows == 0) stage = Stage::Gone;
        return rows > 0;
    });
    if (written) {
        if (saved) *saved = row;
        return AdminOutcome::done();
    }
    switch (stage) {
    case Stage::Count:
        return AdminOutcome::error(kAccess);
    case Stage::Exists:
        return AdminOutcome::error(mode == 2 ? QStringLiteral("对不起，重新指定的部门代码已经存在，请重新输入！")
                                             : QStringLiteral("对不起，指定的部门代码已经存在，请重新输入！"));
    case Stage::Gone:
        return AdminOutcome::conflict(QStringLiteral("对不起，正在编辑的记录被其他操作员删除，无法保存！"));
    case Stage::Write:
        break;
    }
    // Reached when the insert or update failed, or when the transaction failed after it.
    return AdminOutcome::error(mode == 2 ? QStringLiteral("对不起，更新到数据库失败，请稍后再试！") : kAccess);
}

// The built-in code is tested here as well as in the list form, so other callers cannot delete it.
// The number of deleted rows is not asked for.
AdminOutcome DepartmentService::remove(const QString &id)
{
    if (isBuiltIn(id)) return builtInNotDeleted();
    if (!dba_.ExecuteCommand(QStringLiteral("DELETE FROM OperatorClass WHERE DepartId = ?"), {id}))
        return AdminOutcome::error(QStringLiteral("对不起，删除选中的部门记录失败！"));
    return AdminOutcome::done();
}
