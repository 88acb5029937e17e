/*
 * Shows the operator list and the dialog that adds or changes one account. The list fills the
 * editor's public fields, runs it and, after a successful save, puts the returned values into its
 * model without a new read. The editor offers departments and roles from the database and hands
 * the input to OperatorService. Both dialogs work with the same PasswordStore, which the list
 * either owns or borrows.
 */
#include "admin/operator_forms.h"

#include "admin/admin_models.h"
#include "app/app_context.h"
#include "app/form_widgets.h"
#include "util/text.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace {

const QString kUnset = QStringLiteral("*未确定*");
// Qt::UserRole itself holds the code, because addItem() stores its data argument there; the name
// therefore needs a role of its own.
constexpr int NameDataRole = Qt::UserRole + 1;

// "*未确定*" first, then "code-name" per entry; the code and the name travel as item data.
void fillChoice(QComboBox *combo, const QList<AdminChoice> &entries)
{
    combo->clear();
    combo->addItem(kUnset, QString());
    for (const AdminChoice &c : entries) {
        // Code "03" with name "Sales" shows as "03-Sales". Saving uses the item data, so a dash
        // inside a code or name does no harm.
        combo->addItem(c.code + QLatin1Char('-') + c.name, c.code);
        combo->setItemData(combo->count() - 1, c.name, NameDataRole);
    }
}

// The entry whose code is code, "*未确定*" when there is none.
void selectCode(QComboBox *combo, const QString &code)
{
    // An empty code skips the search, since findData() would match the unset entry's empty data. A
    // code that is no longer in the list gives -1 and also ends on entry 0.
    const int i = trimmed(code).isEmpty() ? -1 : combo->findData(trimmed(code));
    combo->setCurrentIndex(i > 0 ? i : 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TEditUserForm

TEditUserForm::TEditUserForm(AppContext &ctx, const PasswordStore &store, QWidget *parent)
    : EditorDialog(ctx, QStringLiteral("操作员记录编辑"), parent), service_(ctx.dba, store)
{
    buildUi();
}

void TEditUserForm::buildUi()
{
    ui_.idEdit = new QLineEdit(this);
    ui_.idEdit->setMaxLength(OperatorService::IdMaxLength);
    ui_.passwordEdit = new QLineEdit(this);
    ui_.passwordEdit->setEchoMode(QLineEdit::Password);
    ui_.nameEdit = new QLineEdit(this);
    ui_.nameEdit->setMaxLength(OperatorService::NameMaxLength);
    ui_.departCombo = new QComboBox(this);
    ui_.roleCombo = new QComboBox(this);
    ui_.okButton = formwidgets::button(QStringLiteral("确定(&Y)"), this);
    ui_.cancelButton = formwidgets::button(QStringLiteral("取消(&X)"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("登录账号"), ui_.idEdit);
    form->addRow(QStringLiteral("登录密码"), ui_.passwordEdit);
    form->addRow(QStringLiteral("人员姓名"), ui_.nameEdit);
    form->addRow(QStringLiteral("所属部门"), ui_.departCombo);
    form->addRow(QStringLiteral("岗位角色"), ui_.roleCombo);
    finishUi(form, ui_.okButton, ui_.cancelButton, {340, 230});
}

void TEditUserForm::load()
{
    // A failed read leaves only "*未确定*": the save then asks for a role.
    fillChoice(ui_.departCombo, service_.departments());
    // Both boxes must be filled before selectCode() runs below, because it can select just what is
    // already in them.
    fillChoice(ui_.roleCombo, service_.roles());
    ui_.passwordEdit->clear();
    if (mode == 2) {
        ui_.idEdit->setText(trimmed(OperatorId));
        // The account is the key the update searches by, so an edit may show it but not change it.
        // The colours below make the box look locked.
        ui_.idEdit->setReadOnly(true);
        QPalette p = ui_.idEdit->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        p.setColor(QPalette::Text, Qt::blue);
        ui_.idEdit->setPalette(p);
        ui_.passwordEdit->setPlaceholderText(QStringLiteral("不修改请留空"));
        ui_.nameEdit->setText(trimmed(OperatorName));
        selectCode(ui_.departCombo, DepartId);
        selectCode(ui_.roleCombo, RoleId);
    } else {
        ui_.idEdit->clear();
        ui_.idEdit->setReadOnly(false);
        ui_.nameEdit->clear();
        ui_.departCombo->setCurrentIndex(0);
        ui_.roleCombo->setCurrentIndex(0);
    }
}

void TEditUserForm::onSave()
{
    OperatorInput in;
    // An edit takes the account from the field the caller set, not from the box, which shows a
    // trimmed copy.
    in.id = mode == 2 ? OperatorId : ui_.idEdit->text();
    in.password = ui_.passwordEdit->text();
    in.name = ui_.nameEdit->text();
    // The unset entry yields an empty code. The service accepts that for the department but
    // refuses it for the role.
    in.departId = ui_.departCombo->currentData().toString();
    in.departName = ui_.departCombo->currentData(NameDataRole).toString();
    in.roleId = ui_.roleCombo->currentData().toString();

    OperatorRow saved;
    AdminOutcome o;
    {
        // Hashing a typed password takes a moment.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        o = service_.save(mode, in, &saved);
        // Override cursors form a stack in Qt, so the one set above needs exactly one restore. It
        // comes before refused(), so that the wait cursor is gone when the outcome is handled.
        QApplication::restoreOverrideCursor();
    }
    if (refused(o)) return;
    // The typed password is not kept in the widget once it has been saved.
    ui_.passwordEdit->clear();
    // The fields take the service's values, not the boxes' text: the role's name and rights were
    // read from the database during the save.
    OperatorId = saved.id;
    OperatorName = saved.name;
    DepartId = saved.departId;
    DepartName = saved.departName;
    RoleId = saved.roleId;
    roleName = saved.roleName;
    Rights = saved.rights;
    EditorDialog::saved();
}

// ---------------------------------------------------------------------------------------------------
// TUserForm

TUserForm::TUserForm(AppContext &ctx, QWidget *parent)
    : ListDialog(ctx, QStringLiteral("系统操作员管理"), parent),
      ownStore_(std::in_place, ctx.settings.PasswordScrambleKey),
      store_(*ownStore_),
      service_(ctx.dba, store_),
      model_(new OperatorTableModel(this))
{
    // Members are initialised in the order of their declaration: ownStore_ first, then store_
    // referring to it, then service_ using store_. Moving the declarations would leave a reference
    // to an object not yet built.
    buildUi();
}

TUserForm::TUserForm(AppContext &ctx, const PasswordStore &store, QWidget *parent)
    : ListDialog(ctx, QStringLiteral("系统操作员管理"), parent),
      store_(store),
      service_(ctx.dba, store_),
      model_(new OperatorTableModel(this))
{
    // ownStore_ stays empty here. Just a reference to the caller's store is kept, so that store
    // must outlive the dialog.
    buildUi();
}

void TUserForm::buildUi()
{
    runEditor = [](TEditUserForm &dlg) { dlg.exec(); };
    // The qualifier is needed because this class's own buildUi() hides the inherited one.
    ListDialog::buildUi(model_, {120, 140, 160, 140}, Buttons::Below, {620, 400});
}

void TUserForm::showOperators()
{
    const OperatorListResult list = service_.list();
    // The rows are set before the message is shown, so after a failed read the old operators are
    // already gone from the table.
    model_->setRows(list.rows);
    list.outcome.show(ctx_.messenger());
}

void TUserForm::onAdd()
{
    TEditUserForm dlg(ctx_, store_, this);
    dlg.mode = 1;
    runEditor(dlg);
    // Without a successful save the fields are not used, and the list stays as it was.
    if (!dlg.Execute) return;
    appendRow(*model_, OperatorRow{dlg.OperatorId, dlg.OperatorName, dlg.DepartId, dlg.DepartName, dlg.RoleId,
                                   dlg.roleName, dlg.Rights});
}

void TUserForm::onEdit()
{
    // The built-in administrator is turned away here, before an editor opens; the service tests
    // for it again on saving.
    const int row = changeableRow(*model_, QStringLiteral("对不起，请先选中需要修改的人员记录！"),
                                  OperatorService::isBuiltInAdmin, OperatorService::adminNotEdited());
    if (row < 0) return;
    // A copy of the row, so its account is still at hand for the replacement after the editor has
    // closed.
    const OperatorRow r = model_->row(row);
    TEditUserForm dlg(ctx_, store_, this);
    dlg.mode = 2;
    dlg.OperatorId = r.id;
    dlg.OperatorName = r.name;
    dlg.DepartId = r.departId;
    dlg.DepartName = r.departName;
    dlg.RoleId = r.roleId;
    dlg.roleName = r.roleName;
    runEditor(dlg);
    if (!dlg.Execute) return;
    // The account keeps its stored spelling.
    model_->replace(row, {r.id, dlg.OperatorName, dlg.DepartId, dlg.DepartName, dlg.RoleId, dlg.roleName, dlg.Rights});
}

void TUserForm::onDelete()
{
    deleteSelected(*model_, QStringLiteral("对不起，请先选中需要删除的人员记录！"), OperatorService::isBuiltInAdmin,
                   OperatorService::adminNotDeleted(), QStringLiteral("是否确认删除当前选中的人员记录？"),
                   [this](const QString &id) { return service_.remove(id); });
}
