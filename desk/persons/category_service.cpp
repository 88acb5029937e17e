/*
 * Checks typed categories and carries them to the database, turning the results into messages
 * ready to show. add() and edit() both start with check(), whose outcome holds the cleaned values;
 * those are what they store and hand back on success. countCode() then tells a taken or missing
 * code from a failed read. Writes that touch persons as well run in one transaction, so a failure
 * partway leaves no table changed.
 */
#include "persons/category_service.h"

#include "data/dataset.h"
#include "data/dbaccessor.h"
#include "util/text.h"

namespace {

const QString kHint = QStringLiteral("操作提示");
const QString kError = QStringLiteral("错误信息");

CategoryOutcome outcome(CategoryOutcome::Status status, const QString &text, const QString &caption, MsgIcon icon)
{
    CategoryOutcome o;
    o.status = status;
    o.text = text;
    o.caption = caption;
    o.icon = icon;
    return o;
}

CategoryOutcome accessFailed()
{
    return outcome(CategoryOutcome::Status::Failed, QStringLiteral("对不起，访问数据库失败，请稍后再试！"), kError,
                   MsgIcon::Error);
}

CategoryOutcome conflict()
{
    return outcome(CategoryOutcome::Status::Conflict,
                   QStringLiteral("对不起，正在编辑的记录被其他操作员删除，无法保存！"), QStringLiteral("冲突提示"),
                   MsgIcon::Error);
}

QString cleaned(const QString &typed)
{
    // Control characters go first: a blank followed by a trailing one comes to the end of the text
    // and is then trimmed as well.
    return trimmed(util::withoutControls(typed));
}

// Characters as the databases count them: a character outside the BMP is one, not two UTF-16 units.
int characterCount(const QString &s)
{
    return static_cast<int>(s.toUcs4().size());
}

}  // namespace

CategoryOutcome CategoryService::check(const QString &code, const QString &name)
{
    const QString c = cleaned(code);
    const QString n = cleaned(name);
    CategoryOutcome o;
    if (c.isEmpty() || Gbk::byteLength(c) > CodeMaxBytes)
        o = outcome(CategoryOutcome::Status::InvalidCode,
                    QStringLiteral("必须输入合适的分类编号（两位字符），请重新输入！"), kHint, MsgIcon::Information);
    else if (characterCount(n) > NameMaxLength)
        o = outcome(CategoryOutcome::Status::NameTooLong, QStringLiteral("“分类名称”的内容过长，请重新输入！"), kHint,
                    MsgIcon::Information);
    // Set last because a refusal above replaces the whole outcome; a refused outcome therefore
    // carries the cleaned values too. A blank name passes, as only its length is tested.
    o.saved = {c, n};
    return o;
}

int CategoryService::countCode(const QString &code)
{
    QString value;
    if (!dba_.ReadSimpleResult(QStringLiteral("SELECT count(*) FROM Department WHERE DepId = ?"), {code}, value))
        return -1;
    bool ok = false;
    // Text that is not a number counts as a failed read, so callers must test for a negative
    // result before they compare with zero.
    const int n = value.toInt(&ok);
    return ok ? n : -1;
}

CategoryList CategoryService::list()
{
    CategoryList out;
    Dataset ds;
    if (!dba_.ReadDataset(QStringLiteral("SELECT DepId, DepName FROM Department ORDER BY DepId"), ds)) {
        out.outcome = outcome(CategoryOutcome::Status::Failed,
                              QStringLiteral("对不起，从服务器读分类列表失败，请稍后再试！"), kError, MsgIcon::Error);
        return out;
    }
    for (ds.first(); !ds.eof(); ds.next())
        out.rows.append({ds.asString(QStringLiteral("DepId")), ds.asString(QStringLiteral("DepName"))});
    return out;
}

CategoryOutcome CategoryService::add(const QString &code, const QString &name)
{
    CategoryOutcome o = check(code, name);
    if (!o.ok()) return o;
    const PersonCategory cat = o.saved;
    const auto exists = [] {
        return outcome(CategoryOutcome::Status::Exists, QStringLiteral("对不起，指定的分类编号已经存在，请重新输入！"),
                       kError, MsgIcon::Error);
    };
    const int n = countCode(cat.code);
    if (n < 0) return accessFailed();
    if (n > 0) return exists();
    // If this fails and the recount fails too, the access error is given: only a positive count
    // shows that the code is taken.
    if (!dba_.ExecuteSql(QStringLiteral("INSERT INTO Department (DepId, DepName) VALUES (?, ?)"),
                         {cat.code, cat.name})) {
        // Another desk may have taken the code since the count: say so rather than blame the database.
        return countCode(cat.code) > 0 ? exists() : accessFailed();
    }
    return o;
}

CategoryOutcome CategoryService::edit(const QString &oldCode, const QString &code, const QString &name)
{
    CategoryOutcome o = check(code, name);
    if (!o.ok()) return o;
    const PersonCategory cat = o.saved;

    // oldCode is used as stored, not cleaned, or a category whose code ends in a blank might not
    // be found.
    const int present = countCode(oldCode);
    if (present < 0) return accessFailed();
    if (present == 0) return conflict();
    // The comparison is exact: with "A1 " stored, the same text typed again is cleaned to "A1" and
    // counts as a move, so the persons follow.
    const bool moved = cat.code != oldCode;
    if (moved) {
        const int taken = countCode(cat.code);
        if (taken < 0) return accessFailed();
        if (taken > 0)
            return outcome(CategoryOutcome::Status::Exists,
                           QStringLiteral("对不起，重新指定的分类编号已经存在，请重新输入！"), kError, MsgIcon::Error);
    }

    // The category row and its persons' codes change together or not at all. The row may have gone since
    // the read above: an update that changes no row is that conflict, and the persons stay where they were.
    bool gone = false;
    const bool saved = dba_.RunInTransaction([&] {
        int rows = 0;
        if (!dba_.ExecuteCommand(QStringLiteral("UPDATE Department SET DepId = ?, DepName = ? WHERE DepId = ?"),
                                 {cat.code, cat.name, oldCode}, &rows))
            return false;
        // No row means the category went; several rows also undo the update, but gone stays false
        // and the general failure text is shown.
        if (rows != 1) {
            gone = rows == 0;
            return false;
        }
        // With the code unchanged the persons already match, so their table is not touched.
        return !moved || dba_.ExecuteCommand(QStringLiteral("UPDATE Employee SET DepId = ? WHERE DepId = ?"),
                                             {cat.code, oldCode});
    });
    if (saved) return o;
    if (gone) return conflict();
    return outcome(CategoryOutcome::Status::Failed, QStringLiteral("对不起，更新到数据库失败，请稍后再试！"), kError,
                   MsgIcon::Error);
}

CategoryOutcome CategoryService::remove(const QString &code)
{
    const QVariantList key{code};
    const bool removed = dba_.RunInTransaction([&] {
        // The order matters: the meeting rows are found through the persons' EmpNo, so they must
        // go while the Employee rows still exist. The chain stops at the first statement that
        // fails; row counts are not asked for, so deleting nothing passes.
        return dba_.ExecuteCommand(QStringLiteral("DELETE FROM Department WHERE DepId = ?"), key) &&
               dba_.ExecuteCommand(QStringLiteral("DELETE FROM Participants WHERE EmpNo IN "
                                                  "(SELECT EmpNo FROM Employee WHERE DepId = ?)"),
                                   key) &&
               dba_.ExecuteCommand(QStringLiteral("DELETE FROM Employee WHERE DepId = ?"), key);
    });
    const QString caption = QStringLiteral("提示");
    if (!removed)
        return outcome(CategoryOutcome::Status::Failed, QStringLiteral("删除该分类失败，请稍候再试！"), caption,
                       MsgIcon::Information);
    return outcome(CategoryOutcome::Status::Done, QStringLiteral("删除人员分类成功！"), caption, MsgIcon::Information);
}
