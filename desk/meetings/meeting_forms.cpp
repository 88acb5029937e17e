/*
 * Shows the meeting screen and its two dialogs and turns their button clicks into service calls. A
 * click on a meeting row stores its id in meetingId_; the participant list, the chooser,
 * participant deletion and the export work from that id, while edit, delete, close, address and
 * undo work from the row selected in the table. The editor and chooser get their input through
 * public fields before they run, load their widgets on first show and report back through a flag
 * (Execute or execute). A change to a meeting goes to the database first, and the table is reread
 * or patched only once that has succeeded.
 */
#include "meetings/meeting_forms.h"

#include "app/form_widgets.h"
#include "app/app_context.h"
#include "app/messenger.h"
#include "app/waiting_window.h"
#include "meetings/meeting_models.h"
#include "qr/trans_qr_code_img_form.h"
#include "util/text.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// A list view as the meeting screens show their lists: whole rows selected, no editing in place (the
// check boxes toggle without it), no row numbers, the last column filling the width.
QTableView *listView(QAbstractItemModel *model, bool multiSelect, QWidget *parent)
{
    auto *t = new QTableView(parent);
    // The view does not take ownership: each model is a child of its form, so it must be created
    // before buildUi() passes it here.
    t->setModel(model);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // selectedRow() depends on whole-row selection, because selectedRows() reports a row only when
    // all its columns are selected.
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    t->setShowGrid(true);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

using formwidgets::button;

// The meeting the editor's fields describe.
TMeeting meetingOf(const Tfrm_EdtMeeting &dlg)
{
    // Neither the id nor the closed state is set here, as the editor has no field for them;
    // onEdit() hands the id to update() separately.
    TMeeting m;
    m.f_Title(dlg.Title);
    m.f_BeginTime(dlg.BeginTime);
    m.f_EndTime(dlg.EndTime);
    m.f_Remark(dlg.Remark);
    return m;
}

}  // namespace

// The blank test comes first, then the exemption for an unchanged title, then the search. With
// titles {"A", "B"} and oldTitle "A" in mode 0, "A" is Ok although the list holds it, "B" is
// Duplicate, and "a" is Ok because case counts. In mode 1 oldTitle is ignored, so "A" is
// Duplicate.
MeetingTitleCheck checkMeetingTitle(int mode, const QString &title, const QString &oldTitle, const QStringList &titles)
{
    if (title.isEmpty()) return MeetingTitleCheck::Blank;
    if (mode == 0 && title == oldTitle) return MeetingTitleCheck::Ok;
    return titles.contains(title, Qt::CaseSensitive) ? MeetingTitleCheck::Duplicate : MeetingTitleCheck::Ok;
}

// ---------------------------------------------------------------------------------------------------
// Tfrm_EdtMeeting

Tfrm_EdtMeeting::Tfrm_EdtMeeting(Messenger &msgs, QWidget *parent) : QDialog(parent), msgs_(msgs)
{
    setWindowTitle(QStringLiteral("编辑会议信息"));
    setModal(true);
    buildUi();
    connect(ui_.saveButton, &QPushButton::clicked, this, &Tfrm_EdtMeeting::onSave);
    connect(ui_.cancelButton, &QPushButton::clicked, this, &Tfrm_EdtMeeting::onCancel);
}

void Tfrm_EdtMeeting::buildUi()
{
    ui_.titleEdit = new QLineEdit(this);
    // The limit also cuts text set by code: a title of 60 characters put in by loadFields() would
    // appear as its first 50.
    ui_.titleEdit->setMaxLength(TitleMaxLength);
    const auto dateEdit = [this] {
        auto *d = new QDateEdit(this);
        d->setDisplayFormat(QString::fromLatin1(DateFmt::Date));
        d->setCalendarPopup(true);
        return d;
    };
    const auto timeEdit = [this] {
        auto *t = new QTimeEdit(this);
        t->setDisplayFormat(QString::fromLatin1(DateFmt::Time));
        return t;
    };
    ui_.beginDateEdit = dateEdit();
    ui_.beginTimeEdit = timeEdit();
    ui_.endDateEdit = dateEdit();
    ui_.endTimeEdit = timeEdit();
    ui_.remarkEdit = new QLineEdit(this);
    ui_.remarkEdit->setMaxLength(RemarkMaxLength);
    ui_.saveButton = button(QStringLiteral("保 存"), this);
    ui_.cancelButton = button(QStringLiteral("取  消"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("会议主题："), ui_.titleEdit);
    auto *begin = new QHBoxLayout;
    begin->addWidget(ui_.beginDateEdit);
    begin->addWidget(ui_.beginTimeEdit);
    form->addRow(QStringLiteral("开始时间："), begin);
    auto *end = new QHBoxLayout;
    end->addWidget(ui_.endDateEdit);
    end->addWidget(ui_.endTimeEdit);
    form->addRow(QStringLiteral("结束时间："), end);
    form->addRow(QStringLiteral("备注："), ui_.remarkEdit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ui_.saveButton);
    buttons->addWidget(ui_.cancelButton);
    // Constructed with the dialog as parent, this layout becomes the dialog's own; the nested
    // layouts start without a parent and are taken over by addRow() and addLayout().
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);
    resize(420, 220);
}

// Loading waits for the first show because the caller sets Mode, Title and the times after
// construction. A dialog can get further show events, and without loaded_ each of them would
// overwrite what the user has typed.
void Tfrm_EdtMeeting::showEvent(QShowEvent *e)
{
    if (!loaded_) {
        loaded_ = true;
        loadFields();
    }
    QDialog::showEvent(e);
}

void Tfrm_EdtMeeting::loadFields()
{
    if (Mode == 1) {
        // The clock is read once for all four widgets, so date and time cannot come from different
        // sides of midnight, and a new meeting starts with equal begin and end.
        const QDateTime now = QDateTime::currentDateTime();
        for (QDateEdit *d : {ui_.beginDateEdit, ui_.endDateEdit}) d->setDate(now.date());
        for (QTimeEdit *t : {ui_.beginTimeEdit, ui_.endTimeEdit}) t->setTime(now.time());
        return;
    }
    ui_.titleEdit->setText(Title);
    // Keeps the title as it was on opening, since onSave() overwrites Title even when it then
    // refuses the entry. After opening "A" and being refused "B", going back to "A" still counts
    // as unchanged.
    OldTitle = Title;
    ui_.beginDateEdit->setDate(BeginTime.date());
    ui_.beginTimeEdit->setTime(BeginTime.time());
    ui_.endDateEdit->setDate(EndTime.date());
    ui_.endTimeEdit->setTime(EndTime.time());
    ui_.remarkEdit->setText(Remark);
}

// Copies the widgets into the public fields, then tests the title against the list. The fields are
// filled before the duplicate test, so they hold the new values even after a refusal; a caller
// must look at Execute before using them. Both refusals leave the dialog open for another try.
void Tfrm_EdtMeeting::onSave()
{
    const QString title = trimmed(ui_.titleEdit->text());
    if (title.isEmpty()) {
        msgs_.info(QStringLiteral("会议主题不能为空，请重新输入！"), QStringLiteral("操作提示"));
        return;
    }
    Title = title;
    Remark = ui_.remarkEdit->text();
    // Date and time are joined as text, date first with one blank between, and parsed back, so the
    // result carries just what the DateFmt formats carry.
    const auto join = [](const QDateEdit *d, const QTimeEdit *t) {
        return DateFmt::parseDateTime(DateFmt::date(d->date()) + QLatin1Char(' ') + DateFmt::time(t->time()));
    };
    BeginTime = join(ui_.beginDateEdit, ui_.beginTimeEdit);
    EndTime = join(ui_.endDateEdit, ui_.endTimeEdit);

    QStringList titles;
    // Without a list there is nothing to collide with, and any title that is not blank passes.
    if (MeetingList)
        for (int i = 0; i < MeetingList->Count(); ++i) titles << MeetingList->Get(i)->f_Title();
    // Only Duplicate needs handling here, because a blank title has already returned above.
    if (checkMeetingTitle(Mode, Title, OldTitle, titles) == MeetingTitleCheck::Duplicate) {
        msgs_.info(QStringLiteral("输入的会议主题已经存在，请重新输入！"), QStringLiteral("提示"));
        return;
    }
    // The screen decides by this flag and not by the dialog's result code, since runEditor returns
    // nothing.
    Execute = true;
    accept();
}

// Escape or the window's close button ends in reject() without passing through here; Execute is
// then still false from its initialiser, so the caller sees a cancel either way.
void Tfrm_EdtMeeting::onCancel()
{
    Execute = false;
    reject();
}

// ---------------------------------------------------------------------------------------------------
// TfrmParticipants

TfrmParticipants::TfrmParticipants(AppContext &ctx, QWidget *parent)
    : QDialog(parent), ctx_(ctx), service_(ctx.dba), persons_(new ChooserPersonModel(this))
{
    setWindowTitle(QStringLiteral("信息列表"));
    setModal(true);
    buildUi();
    connect(ui_.checkAllButton, &QPushButton::clicked, this, &TfrmParticipants::onCheckAll);
    connect(ui_.invertButton, &QPushButton::clicked, this, &TfrmParticipants::onInvert);
    connect(ui_.confirmButton, &QPushButton::clicked, this, &TfrmParticipants::onConfirm);
    // Filling the box changes its current index and fires this signal too. The loaded_ test holds
    // back a second read of the persons until the first show has finished loading.
    connect(ui_.categoryBox, &QComboBox::currentIndexChanged, this, [this] {
        if (loaded_) loadPersons();
    });
}

void TfrmParticipants::buildUi()
{
    ui_.categoryBox = new QComboBox(this);
    ui_.categoryBox->setMinimumWidth(200);
    ui_.countLabel = new QLabel(QStringLiteral("0个"), this);
    ui_.confirmButton = button(QStringLiteral("确认添加参加活动人员"), this);
    ui_.checkAllButton = button(QStringLiteral("全选"), this);
    ui_.invertButton = button(QStringLiteral("反选"), this);
    ui_.personTable = listView(persons_, true, this);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("选择类别"), this));
    top->addWidget(ui_.categoryBox);
    top->addWidget(ui_.countLabel);
    top->addStretch();
    top->addWidget(ui_.checkAllButton);
    top->addWidget(ui_.invertButton);
    top->addWidget(ui_.confirmButton);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(ui_.personTable);
    resize(760, 520);
}

void TfrmParticipants::showEvent(QShowEvent *e)
{
    // The order matters: loadPersons() runs while the box is still empty, index -1, and so reads
    // every person; loadCategories() then fills the box with its signal ignored, and only after
    // that does loaded_ let a change of category trigger a read.
    if (!loaded_) {
        execute = false;
        loadPersons();
        loadCategories();
        loaded_ = true;
    }
    QDialog::showEvent(e);
}

void TfrmParticipants::loadCategories()
{
    QComboBox *box = ui_.categoryBox;
    box->clear();
    // Added before the result of the read is known, so the entry for all persons is there even
    // when the categories cannot be read.
    box->addItem(QStringLiteral("所有人员"));
    QList<PersonCategory> cats;
    if (!service_.categories(cats)) {
        ctx_.messenger().info(QStringLiteral("读取人员分类失败，请稍候再试！"), QStringLiteral("提示"));
    }
    // The code is stored as item data beside the visible text: code "03" with name "X" shows as
    // "03-X", and loadPersons() gets "03" back without taking the text apart.
    for (const PersonCategory &c : cats) box->addItem(c.code + QLatin1Char('-') + c.name, c.code);
    box->setCurrentIndex(0);
}

void TfrmParticipants::loadPersons()
{
    // The first item ("所有人员") carries no code: every person.
    const QComboBox *box = ui_.categoryBox;
    // Index -1 (empty box) and index 0 (all persons) both give an invalid variant, which becomes a
    // null QString for the service; from index 1 on, the category's code is passed.
    const QVariant code = box->currentIndex() > 0 ? box->currentData() : QVariant();
    QList<ChooserPerson> people;
    // A failed read returns before the model is touched, so the previous persons and their ticks
    // stay.
    if (!service_.persons(code.isValid() ? code.toString() : QString(), people)) {
        ctx_.messenger().info(QStringLiteral("从服务器读取参加活动人员列表失败，稍后再试！"), QStringLiteral("提示"));
        return;
    }
    persons_->setPersons(people);
    ui_.personTable->resizeColumnsToContents();
}

void TfrmParticipants::onCheckAll()
{
    persons_->checkAll();
    // After checkAll() every row is ticked, so the row count is also the number of ticks.
    ui_.countLabel->setText(QStringLiteral("%1个").arg(persons_->rowCount()));
}

void TfrmParticipants::onInvert()
{
    // invertChecks() flips the ticks and returns how many are now set: with 3 of 10 rows ticked
    // the label goes to 7.
    ui_.countLabel->setText(QStringLiteral("%1个").arg(persons_->invertChecks()));
}

// Adds the ticked persons to the meeting in MeetingId. The dialog closes after each of the three
// outcomes, but only Added sets execute, so the screen rereads its participants only when some
// were written.
void TfrmParticipants::onConfirm()
{
    ParticipantService::AddOutcome outcome;
    {
        // The inner block ends the waiting window's life before a message box opens.
        // processEvents() gives that window a chance to paint, because addParticipants() then
        // holds this thread until it returns.
        WaitingGuard waiting = CreateProcessForm(window(), QStringLiteral("正在添加参会人员，请稍候..."));
        QApplication::processEvents();
        outcome = service_.addParticipants(MeetingId, persons_->checkedNumbers());
    }
    Messenger &m = ctx_.messenger();
    switch (outcome) {
    case ParticipantService::AddOutcome::Added:
        execute = true;
        m.info(QStringLiteral("添加完成！"), QStringLiteral("提示"));
        break;
    case ParticipantService::AddOutcome::AllPresent:
        m.info(QStringLiteral("勾选的所有人员已添加！"), QStringLiteral("提示"));
        break;
    case ParticipantService::AddOutcome::Failed:
        m.error(QStringLiteral("添加失败，请稍后再试！"), QStringLiteral("提示"));
        break;
    }
    accept();
}

// ---------------------------------------------------------------------------------------------------
// TfrmMeeting

TfrmMeeting::TfrmMeeting(AppContext &ctx, QWidget *parent)
    : QWidget(parent),
      ctx_(ctx),
      meetingsDb_(ctx.dba),
      participantsDb_(ctx.dba),
      meetingModel_(new MeetingTableModel(this)),
      participantModel_(new MeetingParticipantModel(this))
{
    setWindowTitle(QStringLiteral("会议管理"));
    // The defaults block in exec() until the dialog closes. A replacement must likewise return
    // only when the dialog's fields are final, as the handlers read them straight afterwards.
    runEditor = [](Tfrm_EdtMeeting &dlg) { dlg.exec(); };
    runChooser = [](TfrmParticipants &dlg) { dlg.exec(); };
    runUpload = [](TfrmTransQrCodeImg &dlg) { dlg.exec(); };
    buildUi();

    connect(ui_.meetingTable, &QTableView::clicked, this, &TfrmMeeting::onRowClicked);
    connect(ui_.addButton, &QPushButton::clicked, this, &TfrmMeeting::onAdd);
    connect(ui_.editButton, &QPushButton::clicked, this, &TfrmMeeting::onEdit);
    connect(ui_.deleteButton, &QPushButton::clicked, this, &TfrmMeeting::onDelete);
    connect(ui_.closeButton, &QPushButton::clicked, this, &TfrmMeeting::onCloseOrOpen);
    connect(ui_.addressButton, &QPushButton::clicked, this, &TfrmMeeting::onAddress);
    connect(ui_.undoButton, &QPushButton::clicked, this, &TfrmMeeting::onUndo);
    connect(ui_.addParticipantsButton, &QPushButton::clicked, this, &TfrmMeeting::onAddParticipants);
    connect(ui_.deleteParticipantsButton, &QPushButton::clicked, this, &TfrmMeeting::onDeleteParticipants);
    connect(ui_.exportButton, &QPushButton::clicked, this, &TfrmMeeting::onExport);
    connect(ui_.uploadButton, &QPushButton::clicked, this, &TfrmMeeting::onUpload);
    connect(ui_.checkAllButton, &QPushButton::clicked, participantModel_, &MeetingParticipantModel::checkAll);
    connect(ui_.invertButton, &QPushButton::clicked, participantModel_, &MeetingParticipantModel::invertChecks);

    // Has to come after buildUi(), since it sizes columns of the meeting table.
    showMeetings();
}

TfrmMeeting::~TfrmMeeting() = default;

void TfrmMeeting::buildUi()
{
    auto *left = new QGroupBox(QStringLiteral("活动信息"), this);
    ui_.addButton = button(QStringLiteral("新 增"), left);
    ui_.editButton = button(QStringLiteral("修 改"), left);
    ui_.deleteButton = button(QStringLiteral("删 除"), left);
    ui_.closeButton = button(QStringLiteral("关 闭"), left);
    ui_.addressButton = button(QStringLiteral("生成二维码网址"), left);
    ui_.undoButton = button(QStringLiteral("撤销签到记录"), left);
    // Single selection here, because selectedRow() works on one meeting; the participant table
    // allows several highlighted rows, though its actions go by the ticks.
    ui_.meetingTable = listView(meetingModel_, false, left);
    auto *leftButtons = new QHBoxLayout;
    for (QPushButton *b :
         {ui_.addButton, ui_.editButton, ui_.deleteButton, ui_.closeButton, ui_.addressButton, ui_.undoButton})
        leftButtons->addWidget(b);
    leftButtons->addStretch();
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->addLayout(leftButtons);
    leftLayout->addWidget(ui_.meetingTable);

    auto *right = new QGroupBox(QStringLiteral("参会人员列表"), this);
    ui_.addParticipantsButton = button(QStringLiteral("添 加"), right);
    ui_.deleteParticipantsButton = button(QStringLiteral("删 除"), right);
    ui_.exportButton = button(QStringLiteral("导出二维码"), right);
    ui_.uploadButton = button(QStringLiteral("上传二维码"), right);
    ui_.checkAllButton = button(QStringLiteral("全 选"), right);
    ui_.invertButton = button(QStringLiteral("反选"), right);
    ui_.participantTable = listView(participantModel_, true, right);
    auto *rightButtons = new QGridLayout;
    const QList<QPushButton *> rb = {ui_.addParticipantsButton, ui_.deleteParticipantsButton, ui_.exportButton,
                                     ui_.uploadButton,          ui_.checkAllButton,           ui_.invertButton};
    // Places the six buttons in two rows of three: i = 4 gives row 1, column 1.
    for (int i = 0; i < rb.size(); ++i) rightButtons->addWidget(rb[i], i / 3, i % 3);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->addLayout(rightButtons);
    rightLayout->addWidget(ui_.participantTable);

    auto *outer = new QHBoxLayout(this);
    // Stretch factors 3 and 2 share the width, so of 1000 pixels the meetings get about 600 and
    // the participants 400, as far as minimum sizes allow.
    outer->addWidget(left, 3);
    outer->addWidget(right, 2);
}

// The model owns the list. The pointer is null until a read has succeeded and goes stale once
// showMeetings() puts in a new list, so it must not be kept beyond that.
const TMeetingList *TfrmMeeting::meetings() const
{
    return meetingModel_->meetings();
}

void TfrmMeeting::showMeetings()
{
    auto fresh = meetingsDb_.list();
    if (!fresh) return;  // the list stays as it was
    // The model reset drops the table's selection, so the next row action needs a row selected
    // again; meetingId_ and the participant list are not touched.
    meetingModel_->setMeetings(std::move(fresh));
    QTableView *t = ui_.meetingTable;
    t->resizeColumnsToContents();
    // Keeps the title column at 180 pixels or more: a fitted width of 120 becomes 180, one of 260
    // stays.
    t->setColumnWidth(MeetingTableModel::TitleColumn, qMax(t->columnWidth(MeetingTableModel::TitleColumn), 180));
}

void TfrmMeeting::showParticipants()
{
    // Cleared before the read, so that a failure or an empty id leaves an empty table and not the
    // people of another meeting.
    participantModel_->setParticipants({});
    // No meeting clicked yet: nothing to show.
    if (trimmed(meetingId_).isEmpty()) return;
    QList<MeetingParticipant> rows;
    if (!participantsDb_.participants(meetingId_, rows)) {
        ctx_.messenger().error(QStringLiteral("对不起，从数据库读取参会人员信息失败，请稍后再试！"),
                               QStringLiteral("错误信息"));
        return;
    }
    participantModel_->setParticipants(rows);
}

// Shared guard of the row actions: it shows the message itself, so a caller simply returns on a
// negative result.
int TfrmMeeting::selectedRow(const QString &missingText, const QString &caption)
{
    const auto rows = ui_.meetingTable->selectionModel()->selectedRows();
    if (rows.isEmpty() || rows.first().row() >= meetingModel_->rowCount()) {
        ctx_.messenger().error(missingText, caption);
        return -1;
    }
    return rows.first().row();
}

// Makes the clicked meeting the current one. The close button gets the name of the action it would
// perform, so a closed meeting shows "打开". meetingId_ must be set before showParticipants(), which
// reads it.
void TfrmMeeting::onRowClicked(const QModelIndex &index)
{
    const int row = index.row();
    if (!index.isValid() || row >= meetingModel_->rowCount()) return;
    ui_.closeButton->setText(meetingModel_->isClosed(row) ? QStringLiteral("打开") : QStringLiteral("关闭"));
    meetingId_ = meetingModel_->meetingId(row);
    showParticipants();
}

void TfrmMeeting::onAdd()
{
    Tfrm_EdtMeeting dlg(ctx_.messenger(), this);
    dlg.Mode = 1;
    // Lends the editor the model's list for its duplicate test; showMeetings(), which replaces
    // that list, is called here only after the editor has returned.
    dlg.MeetingList = meetings();
    runEditor(dlg);
    if (!dlg.Execute) return;
    const TMeeting m = meetingOf(dlg);
    if (!meetingsDb_.insert(m)) {
        ctx_.messenger().error(QStringLiteral("对不起，将会议记录写入数据库时发生异常，未能正确写入，请稍后重试！"),
                               QStringLiteral("错误"));
        return;
    }
    showMeetings();
}

void TfrmMeeting::onEdit()
{
    const int row = selectedRow(QStringLiteral("对不起，请先选中需要修改的记录！"));
    if (row < 0) return;
    // meetings() cannot be null here: a row from selectedRow() lies below rowCount(), which is 0
    // without a list.
    const auto entry = meetings()->Get(row);
    Tfrm_EdtMeeting dlg(ctx_.messenger(), this);
    dlg.Mode = 0;
    dlg.MeetingList = meetings();
    dlg.Title = entry->f_Title();
    dlg.OldTitle = entry->f_Title();
    dlg.BeginTime = entry->f_BeginTime();
    dlg.EndTime = entry->f_EndTime();
    dlg.Remark = entry->f_Remark();
    runEditor(dlg);
    if (!dlg.Execute) return;
    const TMeeting m = meetingOf(dlg);
    // The id comes from the list entry, as the meeting built from the dialog has none.
    if (!meetingsDb_.update(QString::number(entry->f_ID()), m)) {
        ctx_.messenger().error(QStringLiteral("对不起，将会议记录更新到数据库时发生异常，未能正确写入，请稍后重试！"),
                               QStringLiteral("错误"));
        return;
    }
    showMeetings();
}

void TfrmMeeting::onDelete()
{
    const int row = selectedRow(QStringLiteral("对不起，请先选中需要删除的记录！"));
    if (row < 0) return;
    if (!ctx_.messenger().confirm(QStringLiteral("确定删除该会议信息吗？"), QStringLiteral("提示"))) return;
    // Read before removeMeeting(), after which the same row number means another meeting: with row
    // 2 of 5 removed, the old row 3 becomes row 2.
    const QString deletedId = meetingModel_->meetingId(row);
    if (!meetingsDb_.remove(deletedId)) {
        ctx_.messenger().error(QStringLiteral("对不起，从数据库删除失败，本次操作无效！"), QStringLiteral("错误信息"));
        return;
    }
    meetingModel_->removeMeeting(row);
    // No other row takes over the selection, and the participants of a meeting that is gone are not
    // left on screen for the next add or delete.
    ui_.meetingTable->clearSelection();
    ui_.meetingTable->setCurrentIndex(QModelIndex());
    // The deleted row need not be the one last clicked, since arrow keys move the selection
    // without a click. Only when the ids match do the participants on screen belong to the deleted
    // meeting.
    if (deletedId == meetingId_) {
        meetingId_.clear();
        participantModel_->setParticipants({});
    }
}

void TfrmMeeting::onCloseOrOpen()
{
    const int row = selectedRow(QStringLiteral("对不起，请先选中需要操作的记录！"));
    if (row < 0) return;
    // The direction comes from the model's state and not from the button's text: an open meeting
    // gets closed, a closed one opened.
    const bool closing = !meetingModel_->isClosed(row);
    Messenger &m = ctx_.messenger();
    const QString caption = QStringLiteral("提示");
    if (!m.confirm(closing ? QStringLiteral("您确定关闭此会议吗？") : QStringLiteral("您确定打开此会议吗？"), caption))
        return;
    if (!meetingsDb_.setClosed(meetingModel_->meetingId(row), closing)) {
        m.info(closing ? QStringLiteral("对不起，关闭会议失败，请稍后再试！")
                       : QStringLiteral("对不起，打开会议失败，请稍后再试！"),
               caption);
        return;
    }
    // Patches the one row in place instead of rereading the list, which keeps the selection.
    meetingModel_->setClosed(row, closing);
    m.info(closing ? QStringLiteral("关闭会议成功！") : QStringLiteral("打开会议成功！"), caption);
}

void TfrmMeeting::onAddress()
{
    const int row = selectedRow(QStringLiteral("对不起，请先选中生成二维码地址的会议记录！"));
    if (row < 0) return;
    // Replaces whatever the clipboard held with the sign-in address, built from the node address,
    // the database id and the meeting's id.
    QGuiApplication::clipboard()->setText(
        mobileSignInUrl(ctx_.s_NodeAddress, ctx_.s_DatabaseId, meetingModel_->meetingId(row)));
    ctx_.messenger().ask(QStringLiteral("自动生成和复制成功！"), QString(), MsgIcon::NoIcon, MsgButton::Ok);
}

// Withdraws the sign-ins of the whole meeting after a confirmation. Neither table has a column for
// sign-ins, so nothing is reread afterwards.
void TfrmMeeting::onUndo()
{
    const int row = selectedRow(QStringLiteral("对不起，请先选中需要撤销的会议记录！"));
    if (row < 0) return;
    Messenger &m = ctx_.messenger();
    if (!m.confirm(QStringLiteral("确定撤销该会议所有的签到信息吗？"), QStringLiteral("提示"))) return;
    const bool ok = meetingsDb_.undoSignIns(meetingModel_->meetingId(row));
    m.ask(ok ? QStringLiteral("撤销成功！") : QStringLiteral("对不起，撤销失败，请稍后再试！"), QString(),
          MsgIcon::NoIcon, MsgButton::Ok);
}

void TfrmMeeting::onAddParticipants()
{
    if (selectedRow(QStringLiteral("对不起，请先选中需要参加的活动记录！"), QStringLiteral("错误信息")) < 0) return;
    TfrmParticipants dlg(ctx_, this);
    dlg.MeetingId = meetingId_;
    runChooser(dlg);
    // Skipped when the chooser was cancelled, failed or found everyone already present; the ticks
    // in the participant table then survive.
    if (dlg.execute) showParticipants();
}

// Acts on the ticked rows, not the highlighted ones. The list is reread after success and failure
// alike, and that clears all ticks.
void TfrmMeeting::onDeleteParticipants()
{
    const bool ok = participantsDb_.deleteParticipants(meetingId_, participantModel_->checkedNumbers());
    if (ok)
        ctx_.messenger().info(QStringLiteral("删除成功！"), QStringLiteral("提示"));
    else
        ctx_.messenger().error(QStringLiteral("删除失败，请稍后再试！"), QStringLiteral("提示"));
    showParticipants();
}

void TfrmMeeting::onExport()
{
    QrExporter exporter(ctx_.dba, QrExporter::folderFrom(ctx_.settings));
    // Declared outside the block so that the result outlives the waiting window, which is gone
    // before the message appears.
    QrExporter::Result r;
    {
        // Override cursors form a stack, so this call needs exactly one restoreOverrideCursor(); a
        // return added in between would leave the wait cursor on.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        WaitingGuard waiting = CreateProcessForm(window(), QStringLiteral("正在导出二维码...请稍候..."));
        QApplication::processEvents();
        r = exporter.exportMeeting(meetingId_);
        QApplication::restoreOverrideCursor();
    }
    if (r.ok())
        ctx_.messenger().info(exporter.message(r), QStringLiteral("提示"));
    else
        ctx_.messenger().error(exporter.message(r), QStringLiteral("提示"));
}

void TfrmMeeting::onUpload()
{
    // The dialog receives the context but no meeting id, so no row has to be selected first.
    TfrmTransQrCodeImg dlg(ctx_, this);
    runUpload(dlg);
}
