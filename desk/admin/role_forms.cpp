/*
 * Two dialogs over the role service: a list that adds, changes and deletes roles, and the editor
 * it opens for a single role. The list sets the editor's mode and public fields, runs it, and
 * reads the same fields back when Execute is set. By then onSave() has overwritten them with the
 * row as stored, so the list changes one line without reading the table again. The tests on names,
 * rights and built-in ids, and their messages, come from RoleService.
 */
#include "admin/role_forms.h"

#include "admin/admin_models.h"
#include "app/app_context.h"
#include "app/form_widgets.h"
#include "app/rights.h"
#include "util/text.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

// ---------------------------------------------------------------------------------------------------
// TEditRoleForm

TEditRoleForm::TEditRoleForm(AppContext &ctx, QWidget *parent)
    : EditorDialog(ctx, QStringLiteral("岗位角色定义"), parent), service_(ctx.dba)
{
    buildUi();
}

void TEditRoleForm::buildUi()
{
    ui_.idEdit = new QLineEdit(this);
    ui_.idEdit->setReadOnly(true);
    ui_.nameEdit = new QLineEdit(this);
    ui_.nameEdit->setMaxLength(RoleService::NameMaxLength);
    ui_.noteEdit = new QLineEdit(this);
    ui_.noteEdit->setMaxLength(RoleService::NoteMaxLength);
    auto *grid = new QGridLayout;
    int i = 0;
    // A box's index ties it to its entry in kRoleBoxes, which load() and onSave() rely on. Three
    // boxes go in a row: index 4 lands in row 1, column 1.
    for (const Rights::RoleBox &b : Rights::kRoleBoxes) {
        auto *box = new QCheckBox(QString::fromUtf8(b.caption), this);
        box->setObjectName(QLatin1String(b.objectName));
        ui_.boxes.append(box);
        grid->addWidget(box, i / 3, i % 3);
        ++i;
    }
    ui_.okButton = formwidgets::button(QStringLiteral("确定(&Y)"), this);
    ui_.cancelButton = formwidgets::button(QStringLiteral("取消(&X)"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("角色编号"), ui_.idEdit);
    form->addRow(QStringLiteral("角色名称"), ui_.nameEdit);
    form->addRow(QStringLiteral("角色说明"), ui_.noteEdit);
    form->addRow(QStringLiteral("权   限："), grid);
    finishUi(form, ui_.okButton, ui_.cancelButton, {420, 300});
}

void TEditRoleForm::load()
{
    if (mode == 2) {
        ui_.idEdit->setText(trimmed(RoleId));
        ui_.nameEdit->setText(trimmed(RoleName));
        ui_.noteEdit->setText(trimmed(RoleNote));
    } else {
        // Placeholder only: the id is chosen while saving, and onSave() passes RoleId, not this
        // text.
        ui_.idEdit->setText(QStringLiteral("<待定>"));
        ui_.nameEdit->clear();
        ui_.noteEdit->clear();
        // The left name is the member, the right one the namespace. This is the value save()
        // refuses as no rights, so a new role needs a ticked box.
        Rights = Rights::compose({});
    }
    for (int i = 0; i < ui_.boxes.size(); ++i)
        ui_.boxes.at(i)->setChecked(Rights::boxChecked(Rights, Rights::kRoleBoxes.at(i).pos));
}

void TEditRoleForm::onSave()
{
    QList<int> positions;
    for (int i = 0; i < ui_.boxes.size(); ++i)
        if (ui_.boxes.at(i)->isChecked()) positions << Rights::kRoleBoxes.at(i).pos;
    RoleRow saved;
    const AdminOutcome o = service_.save(mode, RoleId, ui_.nameEdit->text(), ui_.noteEdit->text(), positions, &saved);
    // A refusal returns before the fields are touched, so they keep their earlier values.
    if (refused(o)) return;
    RoleId = saved.id;
    RoleName = saved.name;
    RoleNote = saved.note;
    Rights = saved.rights;
    // Qualified because the local row named saved hides the base method.
    EditorDialog::saved();
}

// ---------------------------------------------------------------------------------------------------
// TRoleForm

TRoleForm::TRoleForm(AppContext &ctx, QWidget *parent)
    : ListDialog(ctx, QStringLiteral("角色管理"), parent),
      dba_(&ctx.conn, 10),
      service_(dba_),
      model_(new RoleTableModel(this))
{
    runEditor = [](TEditRoleForm &dlg) { dlg.exec(); };
    buildUi(model_, {100, 160, 240}, Buttons::Below, {560, 380});
}

void TRoleForm::showRoles()
{
    admin::bindToDesk(dba_, ctx_);
    const RoleListResult list = service_.list();
    // A failed read hands over no rows, so the list is emptied before the error is shown.
    model_->setRows(list.rows);
    list.outcome.show(ctx_.messenger());
}

void TRoleForm::onAdd()
{
    TEditRoleForm dlg(ctx_, this);
    dlg.mode = 1;
    runEditor(dlg);
    if (dlg.Execute) appendRow(*model_, RoleRow{dlg.RoleId, dlg.RoleName, dlg.RoleNote, dlg.Rights});
}

void TRoleForm::onEdit()
{
    // Ids compare as text: "01" sorts below "02" and is refused, "02" can be edited.
    const int row = changeableRow(
        *model_, QStringLiteral("对不起，请先选中需要修改的角色记录！"),
        [](const QString &id) { return !RoleService::canEdit(id); }, RoleService::builtInNotEdited());
    if (row < 0) return;
    const RoleRow r = model_->row(row);
    TEditRoleForm dlg(ctx_, this);
    dlg.mode = 2;
    dlg.RoleId = r.id;
    dlg.RoleName = r.name;
    dlg.RoleNote = r.note;
    dlg.Rights = r.rights;
    runEditor(dlg);
    if (!dlg.Execute) return;
    model_->replace(row, {dlg.RoleId, dlg.RoleName, dlg.RoleNote, dlg.Rights});
}

void TRoleForm::onDelete()
{
    // Here "04" is refused and "05" passes; service_.remove() tests the id again.
    deleteSelected(
        *model_, QStringLiteral("对不起，请先选中需要删除的角色记录！"),
        [](const QString &id) { return !RoleService::canDelete(id); }, RoleService::builtInNotDeleted(),
        QStringLiteral("是否确认删除当前选中的岗位角色记录？"),
        [this](const QString &id) {
            admin::bindToDesk(dba_, ctx_);
            return service_.remove(id);
        });
}
