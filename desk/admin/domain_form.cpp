/*
 * Edits the organisation record held in the application context. The boxes are filled once from
 * the record when the dialog is built; saving gathers their text into a DomainInput, and
 * DomainService checks it, writes it and updates the record. A refused save shows its message and
 * leaves the dialog open with the typed text.
 */
#include "admin/domain_form.h"

#include "admin/admin_widgets.h"
#include "app/app_context.h"
#include "app/form_widgets.h"
#include "util/text.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

TDomainForm::TDomainForm(AppContext &ctx, QWidget *parent)
    : QDialog(parent, admin::kDialogFlags), ctx_(ctx), service_(ctx.dba)
{
    setWindowTitle(QStringLiteral("单位信息设置"));
    setModal(true);
    buildUi();
    // The widgets must exist before this call, since it writes straight into them.
    load();
    connect(ui_.saveButton, &QPushButton::clicked, this, &TDomainForm::onSave);
    connect(ui_.cancelButton, &QPushButton::clicked, this, &TDomainForm::onCancel);
}

void TDomainForm::buildUi()
{
    const auto edit = [this](int maxLength) {
        auto *e = new QLineEdit(this);
        e->setMaxLength(maxLength);
        return e;
    };
    ui_.Edit1 = edit(DomainService::CodeMaxLength);
    ui_.Edit2 = edit(DomainService::NameMaxLength);
    ui_.Edit4 = edit(DomainService::AddressMaxLength);
    ui_.Edit5 = edit(DomainService::TelephoneMaxLength);
    ui_.Edit6 = edit(DomainService::ContactMaxLength);
    ui_.ComboBox1 = new QComboBox(this);
    // The order of the entries is part of the stored data: onSave() turns the index into the mode
    // "0" or "1", and load() maps it back.
    ui_.ComboBox1->addItems({QStringLiteral("局域网/单机版"), QStringLiteral("互联网版")});
    ui_.saveButton = formwidgets::button(QStringLiteral("保 存"), this);
    ui_.cancelButton = formwidgets::button(QStringLiteral("取 消"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("机构代码"), ui_.Edit1);
    form->addRow(QStringLiteral("单位名称"), ui_.Edit2);
    form->addRow(QStringLiteral("详细地址"), ui_.Edit4);
    form->addRow(QStringLiteral("联系电话"), ui_.Edit5);
    form->addRow(QStringLiteral("联 系 人"), ui_.Edit6);
    form->addRow(QStringLiteral("运行模式"), ui_.ComboBox1);
    admin::layOutEditor(this, form, ui_.saveButton, ui_.cancelButton, {420, 260});
}

void TDomainForm::load()
{
    // Without a record the text boxes stay empty and the combo box stands on its first entry,
    // which Qt selects when items are added to an empty box.
    if (!ctx_.a_Domain) return;
    const TDomain &d = *ctx_.a_Domain;
    ui_.Edit1->setText(trimmed(d.f_DomainCode()));
    ui_.Edit2->setText(trimmed(d.f_DomainName()));
    ui_.Edit4->setText(trimmed(d.f_Address()));
    ui_.Edit5->setText(trimmed(d.f_Telephone()));
    ui_.Edit6->setText(trimmed(d.f_Contact()));
    // A stored mode other than "0" or "1" selects nothing; a save then keeps it.
    const QString mode = trimmed(d.f_ManageMode());
    ui_.ComboBox1->setCurrentIndex(mode == QLatin1String("0") ? 0 : mode == QLatin1String("1") ? 1 : -1);
}

void TDomainForm::onSave()
{
    // The values follow the field order of DomainInput. Index 1 gives "1"; index -1 gives an empty
    // mode, which the service takes as "leave the column alone".
    DomainInput in{ui_.Edit1->text(),
                   ui_.Edit2->text(),
                   ui_.Edit4->text(),
                   ui_.Edit5->text(),
                   ui_.Edit6->text(),
                   ui_.ComboBox1->currentIndex() < 0 ? QString() : QString::number(ui_.ComboBox1->currentIndex())};
    if (!ctx_.a_Domain) ctx_.a_Domain = std::make_unique<TDomain>();
    const AdminOutcome o = service_.save(in, *ctx_.a_Domain);
    if (!o.ok) {
        o.show(ctx_.messenger());
        return;
    }
    // Set before accept(), which closes the dialog and emits its signals, so a connected slot
    // already sees the result.
    execute = true;
    accept();
}

// Escape and the window's close button reach reject() without this slot; `execute` is then still
// false from its initialiser.
void TDomainForm::onCancel()
{
    execute = false;
    reject();
}
