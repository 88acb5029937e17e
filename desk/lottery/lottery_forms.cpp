/*
 * Connects the prize list and its modal editor to the prize store. Adding and editing both create
 * an editor, set its mode, run it through runEditor and go on only when execute is set; the fields
 * then go to the store and, if that succeeds, the table is read again. Mode and fields must be set
 * before the editor is shown, since its boxes are filled once, on the first show. Failed writes
 * are reported and leave the table as it is.
 */
#include "lottery/lottery_forms.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "lottery/draw_text.h"
#include "lottery/prize_model.h"
#include "util/text.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTableView>
#include <QTextCursor>
#include <QVBoxLayout>

// --- the editor ---

Tfrm_EdtLottery::Tfrm_EdtLottery(AppContext &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx)
{
    buildUi();
}

void Tfrm_EdtLottery::buildUi()
{
    setWindowTitle(QStringLiteral("奖项设置"));
    auto *form = new QFormLayout;
    ui_.nameEdit = new QLineEdit(this);
    ui_.nameEdit->setMaxLength(MaxName);
    ui_.numEdit = new QLineEdit(this);
    ui_.numEdit->setMaxLength(MaxNumDigits);
    // The pattern accepts an empty box too, so the number can be cleared while typing; checkPrize
    // then counts it as 0 and refuses the save. Five digits allow at most 99999, which fits an
    // int.
    ui_.numEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(MaxNumDigits)), this));
    ui_.presetEdit = new QPlainTextEdit(this);
    ui_.presetEdit->setTabChangesFocus(true);
    form->addRow(QStringLiteral("奖项名称："), ui_.nameEdit);
    form->addRow(QStringLiteral("中奖人数："), ui_.numEdit);
    form->addRow(QStringLiteral("默认中奖："), ui_.presetEdit);

    ui_.saveButton = new QPushButton(QStringLiteral("保 存"), this);
    ui_.cancelButton = new QPushButton(QStringLiteral("取消"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ui_.saveButton);
    buttons->addWidget(ui_.cancelButton);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(buttons);

    // setText emits textChanged again, so this handler runs nested; it ends there once the text
    // has nothing left to strip.
    connect(ui_.nameEdit, &QLineEdit::textChanged, this, [this](const QString &t) {
        const QString clean = util::withoutControls(t);
        if (clean != t) ui_.nameEdit->setText(clean);
    });
    connect(ui_.presetEdit, &QPlainTextEdit::textChanged, this, [this] { cleanPresets(); });
    connect(ui_.saveButton, &QPushButton::clicked, this, &Tfrm_EdtLottery::onSave);
    connect(ui_.cancelButton, &QPushButton::clicked, this, &Tfrm_EdtLottery::onCancel);
    resize(420, 300);
}

// Does for the preset box what setMaxLength does for the line edits, as QPlainTextEdit has no
// length limit of its own. It runs after every change, typed, pasted or set by loadFields.
void Tfrm_EdtLottery::cleanPresets()
{
    const QString t = ui_.presetEdit->toPlainText();
    // Control characters go before the cut, so they use up none of the limit: 205 characters with
    // 10 controls among them become 195, and nothing else is lost.
    const QString clean = util::withoutControls(t).left(MaxPresets);
    if (clean == t) return;
    // Without the blocker setPlainText would call this method again from inside itself.
    const QSignalBlocker block(ui_.presetEdit);
    ui_.presetEdit->setPlainText(clean);
    // setPlainText puts the cursor at the start, where the next typed character would land in
    // front of the text.
    ui_.presetEdit->moveCursor(QTextCursor::End);
}

void Tfrm_EdtLottery::loadFields()
{
    ui_.nameEdit->setText(awardname);
    // A number of 0 or less shows as an empty box rather than as a digit the user must delete
    // first.
    ui_.numEdit->setText(num > 0 ? QString::number(num) : QString());
    ui_.presetEdit->setPlainText(defaultemp);
}

void Tfrm_EdtLottery::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A dialog can get more than one show event; loading again would overwrite what the user has
    // typed since. In add mode the boxes simply stay empty.
    if (loaded_) return;
    loaded_ = true;
    if (mode == 1) loadFields();
}

// The fields change only after the check has passed. A refused save shows the message and leaves
// the dialog open with the typed text, so the caller never sees half-checked values.
void Tfrm_EdtLottery::onSave()
{
    const PrizeCheck check = checkPrize(ui_.nameEdit->text(), ui_.numEdit->text());
    if (!check.ok) {
        ctx_.messenger().ask(check.text, check.caption, check.icon, MsgButton::Ok);
        return;
    }
    awardname = ui_.nameEdit->text();
    num = check.num;
    defaultemp = ui_.presetEdit->toPlainText();
    // Set before accept, which ends the modal loop: the list looks at execute, not at the dialog's
    // result, to decide whether to write.
    execute = true;
    accept();
}

// Escape and the window's close button reach reject without passing here; execute is then still
// false from its default.
void Tfrm_EdtLottery::onCancel()
{
    execute = false;
    reject();
}

// --- the list ---

TfrmSetLottery::TfrmSetLottery(AppContext &ctx, QWidget *parent)
    : QDialog(parent),
      ctx_(ctx),
      store_(ctx.dba, [&ctx] { return ctx.settings.CurrentMeetingId; }),
      model_(new PrizeTableModel(this))
{
    // Since the list reads only the editor's fields afterwards, a replacement may fill the boxes
    // and call onSave without opening a window.
    runEditor = [](Tfrm_EdtLottery &dlg) { dlg.exec(); };
    buildUi();
}

void TfrmSetLottery::buildUi()
{
    setWindowTitle(QStringLiteral("奖项设置"));
    ui_.table = new QTableView(this);
    ui_.table->setModel(model_);
    ui_.table->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_.table->setSelectionMode(QAbstractItemView::SingleSelection);
    ui_.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_.table->verticalHeader()->setVisible(false);
    ui_.table->horizontalHeader()->setStretchLastSection(true);
    // The widths follow setModel because the header has no sections to size before the model
    // supplies them. The winner column gets none: as the last section it stretches over the
    // remaining space.
    ui_.table->setColumnWidth(PrizeTableModel::IdColumn, 60);
    ui_.table->setColumnWidth(PrizeTableModel::NameColumn, 140);
    ui_.table->setColumnWidth(PrizeTableModel::NumColumn, 80);
    ui_.table->setColumnWidth(PrizeTableModel::PresetColumn, 260);

    ui_.addButton = new QPushButton(QStringLiteral("新 增"), this);
    ui_.editButton = new QPushButton(QStringLiteral("修 改"), this);
    ui_.deleteButton = new QPushButton(QStringLiteral("删 除"), this);
    ui_.resetButton = new QPushButton(QStringLiteral("重新抽奖"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {ui_.addButton, ui_.editButton, ui_.deleteButton, ui_.resetButton}) buttons->addWidget(b);
    auto *root = new QVBoxLayout(this);
    root->addWidget(ui_.table);
    root->addLayout(buttons);

    connect(ui_.addButton, &QPushButton::clicked, this, &TfrmSetLottery::onAdd);
    connect(ui_.editButton, &QPushButton::clicked, this, &TfrmSetLottery::onEdit);
    connect(ui_.deleteButton, &QPushButton::clicked, this, &TfrmSetLottery::onDelete);
    connect(ui_.resetButton, &QPushButton::clicked, this, &TfrmSetLottery::onReset);
    resize(720, 420);
}

void TfrmSetLottery::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The prizes are read on the first show only, so constructing the dialog runs no query; later
    // reads come from the add, edit and delete handlers.
    if (loaded_) return;
    loaded_ = true;
    showPrizes();
}

void TfrmSetLottery::showPrizes()
{
    // Read into a local list, because readPrizes empties its output before it queries; the model
    // is touched only after a successful read. Setting the rows resets the model and so drops the
    // selection.
    QList<Prize> rows;
    if (store_.readPrizes(rows)) model_->setPrizes(rows);
}

// Gives the selected row or -1. It shows missingText itself, so callers just return on a negative
// value.
int TfrmSetLottery::selectedRow(const QString &missingText)
{
    const QModelIndexList rows = ui_.table->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        ctx_.messenger().error(missingText, QStringLiteral("操作提示"));
        return -1;
    }
    return rows.first().row();
}

void TfrmSetLottery::onAdd()
{
    Tfrm_EdtLottery dlg(ctx_, this);
    dlg.mode = 0;
    runEditor(dlg);
    if (!dlg.execute) return;
    // The id 0 is a placeholder that insertPrize does not read.
    if (!store_.insertPrize({0, dlg.awardname, dlg.num, dlg.defaultemp, {}})) {
        ctx_.messenger().error(QStringLiteral("对不起，将记录写入数据库时发生异常，未能正确写入，请稍后重试！"),
                               QStringLiteral("错误"));
        return;
    }
    showPrizes();
}

void TfrmSetLottery::onEdit()
{
    const int row = selectedRow(QStringLiteral("对不起，请先选中需要修改的记录！"));
    if (row < 0) return;
    // A copy taken before the editor opens, so the update below goes to the id of the row chosen
    // here.
    const Prize p = model_->prize(row);
    Tfrm_EdtLottery dlg(ctx_, this);
    dlg.mode = 1;
    dlg.awardname = p.awardName;
    dlg.num = p.num;
    dlg.defaultemp = p.defaultEmp;
    runEditor(dlg);
    if (!dlg.execute) return;
    if (!store_.updatePrize({p.id, dlg.awardname, dlg.num, dlg.defaultemp, {}})) {
        ctx_.messenger().error(QStringLiteral("对不起，将记录更新到数据库时发生异常，未能正确写入，请稍后重试！"),
                               QStringLiteral("错误"));
        return;
    }
    showPrizes();
}

// The row is only a position in the table; the record is deleted by the id the model holds for it,
// after the user has confirmed.
void TfrmSetLottery::onDelete()
{
    const int row = selectedRow(QStringLiteral("对不起，请先选中需要删除的记录！"));
    if (row < 0) return;
    if (!ctx_.messenger().confirm(QStringLiteral("确定删除该信息吗？"), QStringLiteral("提示"))) return;
    if (!store_.deletePrize(model_->prize(row).id)) {
        ctx_.messenger().error(QStringLiteral("对不起，从数据库删除失败，本次操作无效！"), QStringLiteral("错误信息"));
        return;
    }
    showPrizes();
}

void TfrmSetLottery::onReset()
{
    Messenger &msgs = ctx_.messenger();
    // Read once, so the meeting checked here is also the one that is reset, even if the setting
    // changes while the question is open.
    const int meeting = store_.currentMeeting();
    if (meeting == 0) {
        msgs.info(QStringLiteral("没有正在签到的会议，请先开始会议签到！"), QStringLiteral("提示"));
        return;
    }
    if (!msgs.confirm(QStringLiteral("您确定要对本次签到重新抽奖吗？"), QStringLiteral("提示"),
                      MsgButton::Ok | MsgButton::Cancel, MsgIcon::Information))
        return;
    // Only marks of participants are cleared, not prizes, so the table needs no new read.
    if (store_.reset(meeting))
        msgs.info(QStringLiteral("本次签到可以重新再抽奖了！"), QStringLiteral("提示"));
    else
        msgs.info(QStringLiteral("对不起，重置失败，请稍后再试！"), QStringLiteral("提示"));
}
