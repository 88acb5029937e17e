/*
 * Manages the definitions in CustomField together with the Employee columns that hold their
 * values. add() and remove() change the row and the column in one transaction, while change()
 * touches the row alone. Names are checked before they go into the SQL that alters the table,
 * because a column name cannot be bound as a value. Column lists are read afresh before they are
 * compared and forgotten again after an alteration, since the accessor caches them.
 * editorDefinitions() sorts the stored definitions into valid and invalid ones.
 */
#include "persons/custom_field_service.h"

#include "data/dbaccessor.h"
#include "data/schema.h"
#include "util/text.h"

#include <algorithm>

namespace {

const QString kEmployee = QStringLiteral("Employee");

bool containsIgnoringCase(const QStringList &names, const QString &name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// True when the quoted name reaches a column of that list. PostgreSQL folds the quoted name to lower case
// (Dialect::quoteIdentifier), so there a column made under a mixed-case quoted name is out of reach; SQLite
// matches names ignoring case.
bool reaches(const Dialect &dialect, const QStringList &columns, const QString &name)
{
    return dialect.isPostgres() ? columns.contains(name.toLower(), Qt::CaseSensitive)
                                : containsIgnoringCase(columns, name);
}

// The definition as it is stored: name and content trimmed and without control characters, column name
// trimmed.
CustomFieldDef cleaned(const CustomFieldDef &def)
{
    CustomFieldDef c = def;
    c.fieldName = trimmed(util::withoutControls(def.fieldName));
    // Control characters inside the column name are kept: in add(), checkColumnName() then refuses
    // the name, so the operator is told instead of getting a different one.
    c.field = trimmed(def.field);
    c.info = trimmed(util::withoutControls(def.info));
    return c;
}

// The widths count GBK bytes, not characters: a hanzi takes two, so ten of them need 20.
bool tooLong(const CustomFieldDef &def)
{
    return Gbk::byteLength(def.fieldName) > CustomFieldService::FieldNameWidth ||
           Gbk::byteLength(def.info) > CustomFieldService::InfoWidth;
}

CustomFieldResult result(CustomFieldResult::Status s)
{
    return CustomFieldResult{s};
}

}  // namespace

QString CustomFieldResult::textOf(Status status)
{
    switch (status) {
    case Status::Saved:
        return QStringLiteral("自定义字段保存成功！");
    case Status::Deleted:
        return QStringLiteral("删除自定义字段成功！");
    case Status::Blank:
        return QStringLiteral("属性名称和字段名称不能为空，请重新输入！");
    case Status::Exists:
        return QStringLiteral("字段名称已经存在，不能重复，请重新输入！");
    case Status::BadName:
        return CustomFieldService::columnNameRuleText();
    case Status::TooLong:
        return QStringLiteral("属性名称或字段内容过长，请重新输入！");
    case Status::AddFailed:
        return QStringLiteral("对不起，写入数据库时发生异常，未能正确写入，请稍候再试！");
    case Status::ChangeFailed:
        return QStringLiteral("对不起，保存数据库时发生异常，未能正确写入，请稍候再试！");
    case Status::DeleteFailed:
        return QStringLiteral("删除自定义字段失败，请稍候再试！");
    }
    // Reached only for a value outside the enumeration; without a default, a compiler can warn
    // when a new status has no text.
    return {};
}

QString CustomFieldDefinitions::invalidText(const CustomFieldDef &def)
{
    return QStringLiteral("自定义字段“%1”无效，已忽略！").arg(def.fieldName);
}

bool CustomFieldService::checkColumnName(const QString &name)
{
    if (name.isEmpty() || name.size() > ColumnWidth) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        // Plain ranges instead of isLetter(), which would let hanzi through.
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        const bool digitOrUnderscore = (c >= u'0' && c <= u'9') || c == u'_';
        // The first character must be a letter: C_dizhi passes, while _dizhi and 2dizhi stop at i
        // = 0.
        if (!(letter || (i > 0 && digitOrUnderscore))) return false;
    }
    return true;
}

QString CustomFieldService::columnNameRuleText()
{
    return QStringLiteral("字段名称须以英文字母开头，只能由英文字母、数字和下划线组成，最长20个字符，请重新输入！");
}

bool CustomFieldService::list(QList<CustomFieldDef> &out)
{
    // Cleared first, so a failed read leaves no old entries behind.
    out.clear();
    Dataset ds;
    if (!dba_.ReadDataset(QStringLiteral("SELECT ID, FieldName, Field, FieldType, Info FROM CustomField ORDER BY ID"),
                          ds))
        return false;
    for (ds.first(); !ds.eof(); ds.next()) {
        CustomFieldDef d;
        d.id = ds.asInteger(QStringLiteral("ID"));
        d.fieldName = ds.asString(QStringLiteral("FieldName"));
        d.field = ds.asString(QStringLiteral("Field"));
        d.fieldType = ds.asInteger(QStringLiteral("FieldType"));
        d.info = ds.asString(QStringLiteral("Info"));
        out.append(d);
    }
    return true;
}

QStringList CustomFieldService::employeeColumns()
{
    // Drops the cache so that columns made by other desks are seen. Callers treat an empty result
    // as a failed read.
    dba_.forgetColumns();
    return dba_.tableColumns(kEmployee);
}

bool CustomFieldService::limitLockWait()
{
    // SET LOCAL lasts until the transaction ends, so this must run inside one and before the table
    // is altered. Altering needs an exclusive lock on Employee; without the limit it would wait as
    // long as another transaction uses the table, while with it the statement fails after five
    // seconds of waiting.
    if (!dba_.dialect().isPostgres()) return true;
    return dba_.ExecuteSql(QStringLiteral("SET LOCAL lock_timeout = '5s'"));
}

CustomFieldResult CustomFieldService::add(const CustomFieldDef &typed, const QList<CustomFieldDef> &known,
                                          CustomFieldDef *added)
{
    CustomFieldDef def = cleaned(typed);
    if (def.fieldName.isEmpty() || def.field.isEmpty()) return result(CustomFieldResult::Status::Blank);
    // Case is ignored, so C_Dizhi is refused when C_dizhi exists.
    const auto taken = [&](const QList<CustomFieldDef> &defs) {
        return std::any_of(defs.begin(), defs.end(), [&](const CustomFieldDef &k) {
            return k.field.compare(def.field, Qt::CaseInsensitive) == 0;
        });
    };
    // The dialog's list needs no database, so this test comes ahead of the reads below.
    if (taken(known)) return result(CustomFieldResult::Status::Exists);
    if (!checkColumnName(def.field)) return result(CustomFieldResult::Status::BadName);
    if (CustomFieldService::isBuiltInColumn(def.field)) return result(CustomFieldResult::Status::Exists);
    // Another desk may have added definitions since the dialog read its list.
    QList<CustomFieldDef> stored;
    const QStringList columns = employeeColumns();
    if (columns.isEmpty() || !list(stored)) return result(CustomFieldResult::Status::AddFailed);
    if (taken(stored)) return result(CustomFieldResult::Status::Exists);
    // Catches a column that stands in Employee without a definition row.
    if (containsIgnoringCase(columns, def.field)) return result(CustomFieldResult::Status::Exists);
    if (tooLong(def)) return result(CustomFieldResult::Status::TooLong);
    if (!insertField(def)) return result(CustomFieldResult::Status::AddFailed);
    if (added) *added = def;
    return result(CustomFieldResult::Status::Saved);
}

bool CustomFieldService::insertField(CustomFieldDef &def)
{
    const QString addColumn = dba_.dialect().addColumnSql(kEmployee, def.field);
    // An empty statement ends the add before anything is written.
    if (addColumn.isEmpty()) return false;
    QString id;
    // Both databases can undo an ALTER TABLE, so a failure at any step takes back the row and the
    // column together. The ID is read back by column name, which add() has just found unused; def
    // keeps its old id unless all steps work.
    const bool ok = dba_.RunInTransaction([&] {
        return limitLockWait() &&
               dba_.ExecuteSql(QStringLiteral("INSERT INTO CustomField (FieldName, Field, FieldType, Info, Length) "
                                              "VALUES (?, ?, ?, ?, ?)"),
                               {def.fieldName, def.field, def.fieldType, def.info, StoredLength}) &&
               dba_.ExecuteSql(addColumn) &&
               dba_.ReadSimpleResult(QStringLiteral("SELECT ID FROM CustomField WHERE Field = ?"), {def.field}, id);
    });
    // Whatever happened, the cached column lists may be wrong now.
    dba_.forgetColumns();
    if (ok) def.id = id.toInt();
    return ok;
}

CustomFieldResult CustomFieldService::change(const CustomFieldDef &typed, CustomFieldDef *stored)
{
    const CustomFieldDef def = cleaned(typed);
    if (def.fieldName.isEmpty() || def.field.isEmpty()) return result(CustomFieldResult::Status::Blank);
    if (tooLong(def)) return result(CustomFieldResult::Status::TooLong);
    int rows = 0;
    // Both databases count matched rows, so saving unchanged values still gives 1; 0 means the
    // definition is gone and is reported as a failure. The Employee column is not touched,
    // whatever the new type.
    if (!dba_.ExecuteCommand(QStringLiteral("UPDATE CustomField SET FieldName = ?, FieldType = ?, Info = ?, Length = ? "
                                            "WHERE Field = ?"),
                             {def.fieldName, def.fieldType, def.info, StoredLength, def.field}, &rows) ||
        rows == 0)
        return result(CustomFieldResult::Status::ChangeFailed);
    if (stored) *stored = def;
    return result(CustomFieldResult::Status::Saved);
}

CustomFieldResult CustomFieldService::remove(const QString &field)
{
    if (field.isEmpty()) return result(CustomFieldResult::Status::DeleteFailed);
    // Never Employee.Name for a row someone made by hand.
    if (CustomFieldService::isBuiltInColumn(field)) return result(CustomFieldResult::Status::BadName);
    const QStringList columns = employeeColumns();
    if (columns.isEmpty()) return result(CustomFieldResult::Status::DeleteFailed);
    // A definition whose column cannot be reached still loses its row; no column is dropped then.
    const bool present = reaches(dba_.dialect(), columns, field);
    // A column under a name outside the rule was not made here; it is left alone, with its row.
    if (present && !checkColumnName(field)) return result(CustomFieldResult::Status::BadName);
    const QString dropColumn = present ? dba_.dialect().dropColumnSql(kEmployee, field) : QString();
    if (present && dropColumn.isEmpty()) return result(CustomFieldResult::Status::BadName);
    const bool ok = dba_.RunInTransaction([&] {
        if (!limitLockWait()) return false;
        if (present && !dba_.ExecuteSql(dropColumn)) return false;
        int rows = 0;
        // No deleted row means the definition went meanwhile; returning false then also undoes the
        // drop.
        return dba_.ExecuteCommand(QStringLiteral("DELETE FROM CustomField WHERE Field = ?"), {field}, &rows) &&
               rows > 0;
    });
    dba_.forgetColumns();
    return result(ok ? CustomFieldResult::Status::Deleted : CustomFieldResult::Status::DeleteFailed);
}

bool CustomFieldService::isBuiltInColumn(const QString &name)
{
    return containsIgnoringCase(Schema::columns(kEmployee), name);
}

CustomFieldDefinitions CustomFieldService::editorDefinitions()
{
    CustomFieldDefinitions out;
    QList<CustomFieldDef> all;
    // Either failed read returns before ok is set, so the caller can tell it from having no
    // definitions.
    if (!list(all)) return out;
    const QStringList columns = employeeColumns();
    if (columns.isEmpty()) return out;
    QStringList taken;
    for (const CustomFieldDef &d : all) {
        // Of names that differ only in case, the first good one in ID order wins: with C_a as ID 1
        // and c_A as ID 2, the second is invalid. Rejected names do not enter taken, so they block
        // no later one.
        const bool good = checkColumnName(d.field) && !CustomFieldService::isBuiltInColumn(d.field) &&
                          reaches(dba_.dialect(), columns, d.field) && !containsIgnoringCase(taken, d.field);
        if (good) {
            taken << d.field;
            out.valid << d;
        } else {
            out.invalid << d;
        }
    }
    out.ok = true;
    return out;
}
