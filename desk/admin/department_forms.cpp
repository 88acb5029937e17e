/*
 * Shows the department list and the small dialog that adds or changes one department, leaving
 * rules and SQL to DepartmentService. The list passes values to the editor through its public
 * fields and `mode` (1 adds, 2 changes), then calls runEditor. A successful save copies the
 * cleaned values back into those fields, and the list updates its model from them instead of
 * reading the table again.
 */
#include "admin/department_forms.h"

#include "admin/admin_models.h"
#include "app/app_context.h"
#include "app/form_widgets.h"
#include "util/text.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

// ---------------------------------------------------------------------------------------------------
// TEditDepartmentForm

TEditDepartmentForm::TEditDepartmentForm(AppContext &ctx, QWidget *parent)
    : EditorDialog(ctx, QStringLiteral("部门记录编辑"), parent), service_(ctx.dba)
{
    buildUi();
}

void TEditDepartmentForm::buildUi()
{
    ui_.codeEdit = new QLineEdit(this);
    ui_.codeEdit->setMaxLength(DepartmentService::CodeMaxLength);
    ui_.nameEdit = new QLineEdit(this);
    ui_.nameEdit->setMaxLength(DepartmentService::NameMaxLength);
    ui_.saveButton = formwidgets::button(QStringLiteral("保存"), this);
    ui_.cancelButton = formwidgets::button(QStringLiteral("取消"), this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("部门代码"), ui_.codeEdit);
    form->addRow(QStringLiteral("部门名称"), ui_.nameEdit);
    finishUi(form, ui_.saveButton, ui_.cancelButton, {320, 130});
}

void TEditDepartmentForm::load()
{
    if (mode == 2) {
        // Null means the caller set no old code. The stored spelling stays in OldDepartId while
        // the box shows trimmed text, because the update looks the row up by the stored code.
        if (OldDepartId.isNull()) OldDepartId = DepartId;
        ui_.codeEdit->setText(trimmed(DepartId));
        ui_.nameEdit->setText(trimmed(DepartName));
    } else {
        ui_.codeEdit->clear();
        ui_.nameEdit->clear();
    }
}

void TEditDepartmentForm::onSave()
{
    DepartmentRow saved;
    const AdminOutcome o = service_.save(mode, OldDepartId, ui_.codeEdit->text(), ui_.nameEdit->text(), &saved);
    // A refusal leaves before the public fields change, so they still hold what the caller put in.
    if (refused(o)) return;
    DepartId = saved.id;
    DepartName = saved.name;
    // The qualifier is needed: the local variable `saved` hides the inherited method of that name.
    EditorDialog::saved();
}

// ---------------------------------------------------------------------------------------------------
// TDepartmentListForm

TDepartmentListForm::TDepartmentListForm(AppContext &ctx, QWidget *parent)
    : ListDialog(ctx, QStringLiteral("部门编码管理"), parent),
      dba_(&ctx.conn, 10),
      service_(dba_),
      model_(new DepartmentTableModel(this))
{
    // exec() blocks until the editor closes, so onAdd() and onEdit() can read its fields right
    // after the call. A replacement must also finish before it returns.
    runEditor = [](TEditDepartmentForm &dlg) { dlg.exec(); };
    buildUi(model_, {120, 200}, Buttons::Right, {460, 360});
}

void TDepartmentListForm::showDepartments()
{
    admin::bindToDesk(dba_, ctx_);
    const DepartmentListResult list = service_.list();
    model_->setRows(list.rows);
    list.outcome.show(ctx_.messenger());
}

void TDepartmentListForm::onAdd()
{
    TEditDepartmentForm dlg(ctx_, this);
    dlg.mode = 1;
    runEditor(dlg);
    if (dlg.Execute) appendRow(*model_, DepartmentRow{dlg.DepartId, dlg.DepartName});
}

void TDepartmentListForm::onEdit()
{
    const int row = changeableRow(*model_, QStringLiteral("对不起，请先选中需要修改的部门记录！"),
                                  DepartmentService::isBuiltIn, DepartmentService::builtInNotEdited());
    if (row < 0) return;
    const DepartmentRow r = model_->row(row);
    TEditDepartmentForm dlg(ctx_, this);
    dlg.mode = 2;
    dlg.DepartId = r.id;
    dlg.DepartName = r.name;
    dlg.OldDepartId = r.id;
    runEditor(dlg);
    if (!dlg.Execute) return;
    // The row number found before the editor ran is used again, so the model must not be reloaded
    // in between.
    model_->replace(row, {dlg.DepartId, dlg.DepartName});
}

void TDepartmentListForm::onDelete()
{
    deleteSelected(*model_, QStringLiteral("对不起，请先选中需要删除的部门编码记录！"), DepartmentService::isBuiltIn,
                   DepartmentService::builtInNotDeleted(), QStringLiteral("是否确认删除当前选中的部门编码记录？"),
                   [this](const QString &id) {
                       // Binding takes place inside the callback, at the moment of the delete, not
                       // when the list was opened.
                       admin::bindToDesk(dba_, ctx_);
                       return service_.remove(id);
                   });
}
