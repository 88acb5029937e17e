/*
 * Runs the dialog that lists, adds, changes and deletes the definitions. The first show loads the
 * service's list into known_ and the grid model, two separate copies that the save handler keeps
 * in step. onNew() readies the inputs for a new definition and onChange() fills them from the
 * selected row; mode then decides which service call onSave() makes. After a successful save the
 * dialog goes back to onNew(), while a refusal leaves the inputs as typed.
 */
#include "persons/custom_field_form.h"

#include "app/form_widgets.h"
#include "app/app_context.h"
#include "app/messenger.h"
#include "app/waiting_window.h"
#include "persons/custom_field_model.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("提示");

using formwidgets::button;

QLabel *helpLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: gray"));
    return l;
}

}  // namespace

TfrmCustomField::TfrmCustomField(AppContext &ctx, QWidget *parent)
    : QDialog(parent), ctx_(ctx), service_(ctx.dba), model_(new CustomFieldTableModel(this))
{
    setWindowTitle(QStringLiteral("添加自定义字段"));
    setModal(true);
    buildUi();
    connect(ui_.newButton, &QPushButton::clicked, this, &TfrmCustomField::onNew);
    connect(ui_.changeButton, &QPushButton::clicked, this, &TfrmCustomField::onChange);
    connect(ui_.saveButton, &QPushButton::clicked, this, &TfrmCustomField::onSave);
    connect(ui_.deleteButton, &QPushButton::clicked, this, &TfrmCustomField::onDelete);
    // Must follow buildUi(): filling the empty box emits currentIndexChanged before contentEdit
    // exists, and onTypeChanged() would then use a null pointer.
    connect(ui_.typeBox, &QComboBox::currentIndexChanged, this, &TfrmCustomField::onTypeChanged);
}

void TfrmCustomField::buildUi()
{
    auto *t = new QTableView(this);
    // The model comes before the column widths, as the header has no sections to size until then.
    t->setModel(model_);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setColumnWidth(CustomFieldTableModel::NameColumn, 110);
    t->setColumnWidth(CustomFieldTableModel::FieldColumn, 110);
    t->setColumnWidth(CustomFieldTableModel::TypeColumn, 70);
    ui_.fieldTable = t;

    ui_.nameEdit = new QLineEdit(this);
    ui_.columnEdit = new QLineEdit(this);
    ui_.typeBox = new QComboBox(this);
    // The order is that of CustomFieldDef::Type, because the index is stored as the type: the
    // third entry, index 2, is Date.
    ui_.typeBox->addItems({QStringLiteral("文本"), QStringLiteral("选择"), QStringLiteral("日期")});
    ui_.contentEdit = new QLineEdit(this);
    ui_.newButton = button(QStringLiteral("新增自定义字段"), this);
    ui_.changeButton = button(QStringLiteral("修改自定义字段"), this);
    ui_.saveButton = button(QStringLiteral("保  存"), this);
    ui_.deleteButton = button(QStringLiteral("删除自定义字段"), this);

    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("属性名称："), this), 0, 0);
    form->addWidget(ui_.nameEdit, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("字段名称："), this), 1, 0);
    form->addWidget(ui_.columnEdit, 1, 1);
    form->addWidget(helpLabel(QStringLiteral("字段的英文名称，确定之后不可修改，如C_dizhi"), this), 1, 2);
    form->addWidget(new QLabel(QStringLiteral("字段类型："), this), 2, 0);
    form->addWidget(ui_.typeBox, 2, 1);
    form->addWidget(new QLabel(QStringLiteral("字段内容："), this), 3, 0);
    form->addWidget(ui_.contentEdit, 3, 1);
    form->addWidget(helpLabel(QStringLiteral("选择项之间用“|”分隔，如：2023|2024"), this), 3, 2);
    form->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ui_.newButton);
    buttons->addWidget(ui_.changeButton);
    buttons->addWidget(ui_.saveButton);
    buttons->addWidget(ui_.deleteButton);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(ui_.fieldTable, 1);
    outer->addLayout(form);
    outer->addLayout(buttons);
    resize(620, 420);
}

void TfrmCustomField::showEvent(QShowEvent *e)
{
    // A dialog can be shown more than once. The flag is set before the read, so a show event
    // during load() starts no second one, and a failed read is not tried again.
    if (!loaded_) {
        loaded_ = true;
        load();
    }
    QDialog::showEvent(e);
}

void TfrmCustomField::load()
{
    // A failed read leaves known_ empty, and the grid with it; add() still compares with the
    // stored definitions itself.
    if (!service_.list(known_))
        ctx_.messenger().info(QStringLiteral("对不起，读取自定义字段记录失败，请稍后再试！"), kCaption);
    model_->setFields(known_);
    onNew();
}

void TfrmCustomField::onNew()
{
    ui_.nameEdit->clear();
    ui_.columnEdit->setText(QStringLiteral("C_"));
    ui_.columnEdit->setEnabled(true);
    ui_.typeBox->setCurrentIndex(CustomFieldDef::Text);
    ui_.contentEdit->clear();
    // Called directly because setCurrentIndex() emits nothing when the index was already Text.
    onTypeChanged(ui_.typeBox->currentIndex());
    ui_.nameEdit->setFocus();
    editing_ = CustomFieldDef{};
    mode = 0;
}

void TfrmCustomField::onTypeChanged(int index)
{
    ui_.contentEdit->setEnabled(index == CustomFieldDef::Choice);
}

int TfrmCustomField::selectedRow() const
{
    const QModelIndexList rows = ui_.fieldTable->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TfrmCustomField::onChange()
{
    // With no selection the row is -1, for which field() returns an empty definition, so one test
    // covers it.
    const CustomFieldDef def = model_->field(selectedRow());
    if (def.field.isEmpty()) {
        ctx_.messenger().info(QStringLiteral("请先选择一个自定义字段，再点击修改！"), kCaption);
        return;
    }
    mode = 1;
    editing_ = def;
    ui_.nameEdit->setText(def.fieldName);
    ui_.columnEdit->setText(def.field);
    // The service finds the row to update by its column name, so that name stays fixed here.
    ui_.columnEdit->setEnabled(false);
    // A stored type outside the list selects nothing; saving without a choice keeps it.
    const bool known = def.fieldType >= 0 && def.fieldType < ui_.typeBox->count();
    ui_.typeBox->setCurrentIndex(known ? def.fieldType : -1);
    ui_.contentEdit->setText(def.info);
    onTypeChanged(ui_.typeBox->currentIndex());
}

void TfrmCustomField::onSave()
{
    CustomFieldDef typed;
    typed.fieldName = ui_.nameEdit->text();
    typed.field = ui_.columnEdit->text();
    typed.fieldType = ui_.typeBox->currentIndex();
    typed.info = ui_.contentEdit->text();

    CustomFieldResult r;
    CustomFieldDef stored;
    if (mode == 0) {
        r = service_.add(typed, known_, &stored);
        if (r.ok()) {
            // The stored form is kept, not the typed one: it is trimmed and carries the new ID.
            known_.append(stored);
            model_->appendField(stored);
        }
    } else {
        // Identity comes from the definition picked in onChange(), not from the widgets or the
        // present selection, which may have moved. A stored type of 7 shows no choice, arrives as
        // -1 and is saved as 7 again.
        typed.id = editing_.id;
        typed.field = editing_.field;
        if (typed.fieldType < 0) typed.fieldType = editing_.fieldType;
        r = service_.change(typed, &stored);
        if (r.ok()) {
            model_->replaceField(model_->rowOf(stored.field), stored);
            for (CustomFieldDef &k : known_)
                if (k.field == stored.field) k = stored;
            ui_.columnEdit->setEnabled(true);
        }
    }
    ctx_.messenger().info(r.text(), kCaption);
    if (r.ok()) onNew();
}

void TfrmCustomField::onDelete()
{
    const int row = selectedRow();
    const QString field = model_->field(row).field;
    if (field.isEmpty()) {
        ctx_.messenger().info(QStringLiteral("请先选择一个自定义字段，再点击删除！"), kCaption);
        return;
    }
    if (ctx_.messenger().ask(QStringLiteral("您确定删除该自定义字段吗？该字段保存的数据将一起删除！"),
                             QStringLiteral("是否删除？"), MsgIcon::Question,
                             MsgButton::Yes | MsgButton::No) != MsgButton::Yes)
        return;
    // Declared outside the block, which ends the waiting guard before the result message is shown.
    CustomFieldResult r;
    {
        // SQLite rewrites the whole table to drop a column.
        const WaitingGuard waiting = CreateProcessForm(this, QStringLiteral("正在删除自定义字段，请稍候……"));
        r = service_.remove(field);
    }
    ctx_.messenger().info(r.text(), kCaption);
    if (!r.ok()) return;
    // The row is looked up again by name, so the number read before the question is not relied on.
    model_->removeField(model_->rowOf(field));
    // The definition being changed is gone: back to entering a new one.
    if (mode == 1 && editing_.field == field) onNew();
}

void runCustomFieldDialog(AppContext &ctx, QWidget *parent)
{
    // A fresh dialog for each call: it starts in mode 0 and reads the definitions anew. exec()
    // returns once it is closed.
    TfrmCustomField dlg(ctx, parent);
    dlg.exec();
}
