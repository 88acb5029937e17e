/*
 * Builds the shared behaviour of the administration lists and their editors. A derived dialog
 * creates its widgets and calls buildUi() or finishUi(), which wire the buttons to its slots; the
 * first show event then loads the data. An editor passes each outcome through refused() and ends
 * in saved() or onCancel(), leaving the result in Execute for its list.
 */
#include "admin/admin_widgets.h"

#include "app/app_context.h"
#include "app/form_widgets.h"
#include "app/messenger.h"
#include "data/dbaccessor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace admin {

QTableView *listView(QAbstractItemModel *model, std::initializer_list<int> widths, QWidget *parent)
{
    auto *t = new QTableView(parent);
    // The model is set before the widths, because the header ignores a width for a column it does
    // not have yet. The view does not take ownership of the model.
    t->setModel(model);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->setVisible(false);
    int column = 0;
    for (int w : widths) t->setColumnWidth(column++, w);
    return t;
}

int selectedRow(const QTableView *view, Messenger &msgs, const QString &missingText)
{
    const auto rows = view->selectionModel()->selectedRows();
    // The empty check comes first because first() needs an entry. A selected row beyond the
    // model's end is treated as no selection.
    if (rows.isEmpty() || rows.first().row() >= view->model()->rowCount()) {
        msgs.info(missingText, QStringLiteral("操作提示"));
        return -1;
    }
    return rows.first().row();
}

void layOutEditor(QDialog *dlg, QLayout *form, QPushButton *saveButton, QPushButton *cancelButton, QSize size)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);
    auto *outer = new QVBoxLayout(dlg);
    outer->addLayout(form);
    outer->addLayout(buttons);
    dlg->setFixedSize(size);
}

void bindToDesk(DBAccessor &dba, AppContext &ctx)
{
    // Hands over the desk's own connection by pointer, so no second session is opened for the
    // list.
    dba.setUserConnection(&ctx.conn);
    dba.setTargetNodeId(ctx.s_NodeId);
    dba.setTargetDatabaseId(ctx.s_DatabaseId);
}

// ---------------------------------------------------------------------------------------------------
// EditorDialog

EditorDialog::EditorDialog(AppContext &ctx, const QString &title, QWidget *parent)
    : QDialog(parent, kDialogFlags), ctx_(ctx)
{
    setWindowTitle(title);
    setModal(true);
}

void EditorDialog::finishUi(QLayout *form, QPushButton *saveButton, QPushButton *cancelButton, QSize size)
{
    layOutEditor(this, form, saveButton, cancelButton, size);
    // onSave is pure virtual, so the click reaches the derived editor's version.
    connect(saveButton, &QPushButton::clicked, this, &EditorDialog::onSave);
    connect(cancelButton, &QPushButton::clicked, this, &EditorDialog::onCancel);
}

void EditorDialog::showEvent(QShowEvent *e)
{
    // A dialog gets a show event each time it is shown, and loading again would overwrite what was
    // typed. The flag is set before load(), so a show event raised during loading cannot start a
    // second one.
    if (!loaded_) {
        loaded_ = true;
        Execute = false;
        load();
    }
    QDialog::showEvent(e);
}

bool EditorDialog::refused(const AdminOutcome &o) const
{
    // Returns the reverse of ok: true means the caller has to stop, with the message already
    // shown.
    if (!o.ok) o.show(ctx_.messenger());
    return !o.ok;
}

void EditorDialog::saved()
{
    // Set before accept(), which ends exec(): the list reads the flag as soon as that returns.
    Execute = true;
    accept();
}

void EditorDialog::onCancel()
{
    // The Esc key goes to QDialog's reject() without passing here; Execute then still holds the
    // false set at the first show.
    Execute = false;
    reject();
}

// ---------------------------------------------------------------------------------------------------
// ListDialog

ListDialog::ListDialog(AppContext &ctx, const QString &title, QWidget *parent)
    : QDialog(parent, kDialogFlags), ctx_(ctx)
{
    setWindowTitle(title);
    setModal(true);
}

void ListDialog::buildUi(QAbstractItemModel *model, std::initializer_list<int> widths, Buttons place, QSize size)
{
    ui_.table = listView(model, widths, this);
    ui_.addButton = formwidgets::button(QStringLiteral("新增"), this);
    ui_.editButton = formwidgets::button(QStringLiteral("修改"), this);
    ui_.deleteButton = formwidgets::button(QStringLiteral("删除"), this);
    ui_.closeButton = formwidgets::button(QStringLiteral("关闭"), this);
    if (place == Buttons::Right) {
        auto *buttons = new QVBoxLayout;
        for (QPushButton *b : {ui_.addButton, ui_.editButton, ui_.deleteButton}) buttons->addWidget(b);
        buttons->addStretch();
        buttons->addWidget(ui_.closeButton);
        auto *outer = new QHBoxLayout(this);
        // The stretch factor gives the table all the room the buttons leave.
        outer->addWidget(ui_.table, 1);
        outer->addLayout(buttons);
    } else {
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        for (QPushButton *b : {ui_.addButton, ui_.editButton, ui_.deleteButton, ui_.closeButton}) buttons->addWidget(b);
        auto *outer = new QVBoxLayout(this);
        outer->addWidget(ui_.table, 1);
        outer->addLayout(buttons);
    }
    setFixedSize(size);
    connect(ui_.addButton, &QPushButton::clicked, this, &ListDialog::onAdd);
    connect(ui_.editButton, &QPushButton::clicked, this, &ListDialog::onEdit);
    connect(ui_.deleteButton, &QPushButton::clicked, this, &ListDialog::onDelete);
    connect(ui_.closeButton, &QPushButton::clicked, this, &ListDialog::reject);
}

void ListDialog::showEvent(QShowEvent *e)
{
    // The rows are read once. Later additions and deletions change the model row by row through
    // appendRow() and deleteSelected().
    if (!loaded_) {
        loaded_ = true;
        refresh();
    }
    QDialog::showEvent(e);
}

int ListDialog::selectedRow(const QString &missingText) const
{
    // The qualifier is needed: inside the class the plain name finds this member, which hides the
    // free function.
    return admin::selectedRow(ui_.table, messenger(), missingText);
}

Messenger &ListDialog::messenger() const
{
    return ctx_.messenger();
}

void ListDialog::selectRow(int row)
{
    ui_.table->selectRow(row);
}

void ListDialog::clearSelection()
{
    // When the current row is removed, Qt's view moves on to a neighbouring row. Clearing the
    // selection after a delete keeps a second press of 删除 from taking a record the user did not
    // pick.
    ui_.table->clearSelection();
}

bool ListDialog::confirmDelete(const QString &text) const
{
    return messenger().confirm(text, QStringLiteral("删除确认"));
}

}  // namespace admin
