#include "meetings/meeting_forms.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/waiting_window.h"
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
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

const QString kStateOpen = QStringLiteral("正常");
const QString kStateClosed = QStringLiteral("关闭");

// The one picture every meeting row shows: a small calendar leaf.
QIcon meetingIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0x30, 0x50, 0x90));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(2, 3, 12, 3, QColor(0x40, 0x70, 0xC0));
    p.setPen(QColor(0x60, 0x60, 0x60));
    for (int y = 8; y <= 12; y += 2) p.drawLine(4, y, 11, y);
    return QIcon(pm);
}

QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

QTableWidgetItem *checkCell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

void setupTable(QTableWidget *t, const QStringList &headers, bool multiSelect)
{
    t->setColumnCount(static_cast<int>(headers.size()));
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    t->setShowGrid(true);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
}

// Numbers of the checked rows (text of column 0).
QStringList checkedNumbers(const QTableWidget *t)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r) {
        const QTableWidgetItem *it = t->item(r, 0);
        if (it && it->checkState() == Qt::Checked) out << it->text();
    }
    return out;
}

void checkAll(QTableWidget *t)
{
    for (int r = 0; r < t->rowCount(); ++r)
        if (QTableWidgetItem *it = t->item(r, 0)) it->setCheckState(Qt::Checked);
}

// Inverts every check; returns the rows now checked.
int invertChecks(QTableWidget *t)
{
    int n = 0;
    for (int r = 0; r < t->rowCount(); ++r) {
        QTableWidgetItem *it = t->item(r, 0);
        if (!it) continue;
        const bool on = it->checkState() != Qt::Checked;
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        n += on ? 1 : 0;
    }
    return n;
}

QPushButton *button(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    return b;
}

// The meeting the editor's fields describe.
TMeeting meetingOf(const Tfrm_EdtMeeting &dlg)
{
    TMeeting m;
    m.f_Title(dlg.Title);
    m.f_BeginTime(dlg.BeginTime);
    m.f_EndTime(dlg.EndTime);
    m.f_Remark(dlg.Remark);
    return m;
}

}  // namespace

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
    title_ = new QLineEdit(this);
    title_->setMaxLength(TitleMaxLength);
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
    beginDate_ = dateEdit();
    beginTime_ = timeEdit();
    endDate_ = dateEdit();
    endTime_ = timeEdit();
    remark_ = new QLineEdit(this);
    remark_->setMaxLength(RemarkMaxLength);
    save_ = button(QStringLiteral("保 存"), this);
    cancel_ = button(QStringLiteral("取  消"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("会议主题："), title_);
    auto *begin = new QHBoxLayout;
    begin->addWidget(beginDate_);
    begin->addWidget(beginTime_);
    form->addRow(QStringLiteral("开始时间："), begin);
    auto *end = new QHBoxLayout;
    end->addWidget(endDate_);
    end->addWidget(endTime_);
    form->addRow(QStringLiteral("结束时间："), end);
    form->addRow(QStringLiteral("备注："), remark_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);
    resize(420, 220);

    connect(save_, &QPushButton::clicked, this, &Tfrm_EdtMeeting::onSave);
    connect(cancel_, &QPushButton::clicked, this, &Tfrm_EdtMeeting::onCancel);
}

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
        const QDateTime now = QDateTime::currentDateTime();
        for (QDateEdit *d : {beginDate_, endDate_}) d->setDate(now.date());
        for (QTimeEdit *t : {beginTime_, endTime_}) t->setTime(now.time());
        return;
    }
    title_->setText(Title);
    OldTitle = Title;
    beginDate_->setDate(BeginTime.date());
    beginTime_->setTime(BeginTime.time());
    endDate_->setDate(EndTime.date());
    endTime_->setTime(EndTime.time());
    remark_->setText(Remark);
}

void Tfrm_EdtMeeting::onSave()
{
    const QString title = trimmed(title_->text());
    if (title.isEmpty()) {
        msgs_.info(QStringLiteral("会议主题不能为空，请重新输入！"), QStringLiteral("操作提示"));
        return;
    }
    Title = title;
    Remark = remark_->text();
    const auto join = [](const QDateEdit *d, const QTimeEdit *t) {
        return DateFmt::parseDateTime(DateFmt::date(d->date()) + QLatin1Char(' ') + DateFmt::time(t->time()));
    };
    BeginTime = join(beginDate_, beginTime_);
    EndTime = join(endDate_, endTime_);

    QStringList titles;
    if (MeetingList)
        for (int i = 0; i < MeetingList->Count(); ++i) titles << MeetingList->Get(i)->f_Title();
    if (checkMeetingTitle(Mode, Title, OldTitle, titles) == MeetingTitleCheck::Duplicate) {
        msgs_.info(QStringLiteral("输入的会议主题已经存在，请重新输入！"), QStringLiteral("提示"));
        return;
    }
    Execute = true;
    accept();
}

void Tfrm_EdtMeeting::onCancel()
{
    Execute = false;
    reject();
}

// ---------------------------------------------------------------------------------------------------
// TfrmParticipants

TfrmParticipants::TfrmParticipants(AppContext &ctx, QWidget *parent)
    : QDialog(parent), ctx_(ctx), service_(ctx.dba)
{
    setWindowTitle(QStringLiteral("信息列表"));
    setModal(true);
    category_ = new QComboBox(this);
    category_->setMinimumWidth(200);
    count_ = new QLabel(QStringLiteral("0个"), this);
    confirm_ = button(QStringLiteral("确认添加参加活动人员"), this);
    checkAll_ = button(QStringLiteral("全选"), this);
    invert_ = button(QStringLiteral("反选"), this);
    persons_ = new QTableWidget(this);
    setupTable(persons_,
               {QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("所在类别"), QStringLiteral("手机号码"),
                QStringLiteral("所在单位")},
               true);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("选择类别"), this));
    top->addWidget(category_);
    top->addWidget(count_);
    top->addStretch();
    top->addWidget(checkAll_);
    top->addWidget(invert_);
    top->addWidget(confirm_);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(persons_);
    resize(760, 520);

    connect(checkAll_, &QPushButton::clicked, this, &TfrmParticipants::onCheckAll);
    connect(invert_, &QPushButton::clicked, this, &TfrmParticipants::onInvert);
    connect(confirm_, &QPushButton::clicked, this, &TfrmParticipants::onConfirm);
    connect(category_, &QComboBox::currentIndexChanged, this, [this] {
        if (loaded_) loadPersons();
    });
}

void TfrmParticipants::showEvent(QShowEvent *e)
{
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
    category_->clear();
    category_->addItem(QStringLiteral("所有人员"));
    QList<PersonCategory> cats;
    if (!service_.categories(cats)) {
        ctx_.messenger().info(QStringLiteral("读取人员分类失败，请稍候再试！"), QStringLiteral("提示"));
    }
    for (const PersonCategory &c : cats) category_->addItem(c.code + QLatin1Char('-') + c.name, c.code);
    category_->setCurrentIndex(0);
}

void TfrmParticipants::loadPersons()
{
    // The first item ("所有人员") carries no code: every person.
    const QVariant code = category_->currentIndex() > 0 ? category_->currentData() : QVariant();
    QList<ChooserPerson> people;
    if (!service_.persons(code.isValid() ? code.toString() : QString(), people)) {
        ctx_.messenger().info(QStringLiteral("从服务器读取参加活动人员列表失败，稍后再试！"), QStringLiteral("提示"));
        return;
    }
    persons_->setRowCount(0);
    persons_->setRowCount(static_cast<int>(people.size()));
    for (int r = 0; r < people.size(); ++r) {
        const ChooserPerson &p = people[r];
        persons_->setItem(r, 0, checkCell(p.empNo));
        persons_->setItem(r, 1, cell(p.name));
        persons_->setItem(r, 2, cell(p.category));
        persons_->setItem(r, 3, cell(p.mobile));
        persons_->setItem(r, 4, cell(p.company));
    }
    persons_->resizeColumnsToContents();
}

void TfrmParticipants::onCheckAll()
{
    checkAll(persons_);
    count_->setText(QStringLiteral("%1个").arg(persons_->rowCount()));
}

void TfrmParticipants::onInvert()
{
    count_->setText(QStringLiteral("%1个").arg(invertChecks(persons_)));
}

void TfrmParticipants::onConfirm()
{
    ParticipantService::AddOutcome outcome;
    {
        WaitingGuard waiting = CreateProcessForm(window(), QStringLiteral("正在添加参会人员，请稍候..."));
        QApplication::processEvents();
        outcome = service_.addParticipants(MeetingId, checkedNumbers(persons_));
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
    : QWidget(parent), ctx_(ctx), meetingsDb_(ctx.dba), participantsDb_(ctx.dba)
{
    setWindowTitle(QStringLiteral("会议管理"));
    runEditor = [](Tfrm_EdtMeeting &dlg) { dlg.exec(); };
    runChooser = [](TfrmParticipants &dlg) { dlg.exec(); };

    auto *left = new QGroupBox(QStringLiteral("活动信息"), this);
    add_ = button(QStringLiteral("新 增"), left);
    edit_ = button(QStringLiteral("修 改"), left);
    delete_ = button(QStringLiteral("删 除"), left);
    close_ = button(QStringLiteral("关 闭"), left);
    address_ = button(QStringLiteral("生成二维码网址"), left);
    undo_ = button(QStringLiteral("撤销签到记录"), left);
    meetingTable_ = new QTableWidget(left);
    setupTable(meetingTable_,
               {QStringLiteral("编号"), QStringLiteral("会议主题"), QStringLiteral("开始时间"), QStringLiteral("结束时间"),
                QStringLiteral("备注信息"), QStringLiteral("状态")},
               false);
    auto *leftButtons = new QHBoxLayout;
    for (QPushButton *b : {add_, edit_, delete_, close_, address_, undo_}) leftButtons->addWidget(b);
    leftButtons->addStretch();
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->addLayout(leftButtons);
    leftLayout->addWidget(meetingTable_);

    auto *right = new QGroupBox(QStringLiteral("参会人员列表"), this);
    addParticipants_ = button(QStringLiteral("添 加"), right);
    deleteParticipants_ = button(QStringLiteral("删 除"), right);
    export_ = button(QStringLiteral("导出二维码"), right);
    upload_ = button(QStringLiteral("上传二维码"), right);
    checkAll_ = button(QStringLiteral("全 选"), right);
    invert_ = button(QStringLiteral("反选"), right);
    participantTable_ = new QTableWidget(right);
    setupTable(participantTable_, {QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("所在单位")}, true);
    auto *rightButtons = new QGridLayout;
    const QList<QPushButton *> rb = {addParticipants_, deleteParticipants_, export_, upload_, checkAll_, invert_};
    for (int i = 0; i < rb.size(); ++i) rightButtons->addWidget(rb[i], i / 3, i % 3);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->addLayout(rightButtons);
    rightLayout->addWidget(participantTable_);

    auto *outer = new QHBoxLayout(this);
    outer->addWidget(left, 3);
    outer->addWidget(right, 2);

    connect(meetingTable_, &QTableWidget::cellClicked, this, [this](int row, int) { onRowClicked(row); });
    connect(add_, &QPushButton::clicked, this, &TfrmMeeting::onAdd);
    connect(edit_, &QPushButton::clicked, this, &TfrmMeeting::onEdit);
    connect(delete_, &QPushButton::clicked, this, &TfrmMeeting::onDelete);
    connect(close_, &QPushButton::clicked, this, &TfrmMeeting::onCloseOrOpen);
    connect(address_, &QPushButton::clicked, this, &TfrmMeeting::onAddress);
    connect(undo_, &QPushButton::clicked, this, &TfrmMeeting::onUndo);
    connect(addParticipants_, &QPushButton::clicked, this, &TfrmMeeting::onAddParticipants);
    connect(deleteParticipants_, &QPushButton::clicked, this, &TfrmMeeting::onDeleteParticipants);
    connect(export_, &QPushButton::clicked, this, &TfrmMeeting::onExport);
    connect(upload_, &QPushButton::clicked, this, &TfrmMeeting::onUpload);
    connect(checkAll_, &QPushButton::clicked, this, [this] { checkAll(participantTable_); });
    connect(invert_, &QPushButton::clicked, this, [this] { invertChecks(participantTable_); });

    showMeetings();
}

TfrmMeeting::~TfrmMeeting() = default;

void TfrmMeeting::showMeetings()
{
    auto fresh = meetingsDb_.list();
    if (!fresh) return;  // the list stays as it was
    list_ = std::move(fresh);
    const QIcon icon = meetingIcon();
    meetingTable_->clearSelection();
    meetingTable_->setRowCount(0);
    meetingTable_->setRowCount(list_->Count());
    for (int r = 0; r < list_->Count(); ++r) {
        const auto m = list_->Get(r);
        auto *id = cell(QString::number(m->f_ID()));
        id->setIcon(icon);
        meetingTable_->setItem(r, 0, id);
        meetingTable_->setItem(r, 1, cell(m->f_Title()));
        meetingTable_->setItem(r, 2, cell(DateFmt::dateTime(m->f_BeginTime())));
        meetingTable_->setItem(r, 3, cell(DateFmt::dateTime(m->f_EndTime())));
        meetingTable_->setItem(r, 4, cell(m->f_Remark()));
        meetingTable_->setItem(r, 5, cell(m->f_IsClose() ? kStateClosed : kStateOpen));
    }
    meetingTable_->resizeColumnsToContents();
    meetingTable_->setColumnWidth(1, qMax(meetingTable_->columnWidth(1), 180));
}

void TfrmMeeting::showParticipants()
{
    participantTable_->setRowCount(0);
    // No meeting clicked yet: nothing to show.
    if (trimmed(meetingId_).isEmpty()) return;
    QList<MeetingParticipant> rows;
    if (!participantsDb_.participants(meetingId_, rows)) {
        ctx_.messenger().error(QStringLiteral("对不起，从数据库读取参会人员信息失败，请稍后再试！"),
                               QStringLiteral("错误信息"));
        return;
    }
    participantTable_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        participantTable_->setItem(r, 0, checkCell(rows[r].empNo));
        participantTable_->setItem(r, 1, cell(rows[r].name));
        participantTable_->setItem(r, 2, cell(rows[r].company));
    }
}

int TfrmMeeting::selectedRow(const QString &missingText, const QString &caption)
{
    const auto rows = meetingTable_->selectionModel()->selectedRows();
    if (rows.isEmpty() || !list_ || rows.first().row() >= list_->Count()) {
        ctx_.messenger().error(missingText, caption);
        return -1;
    }
    return rows.first().row();
}

QString TfrmMeeting::rowId(int row) const
{
    const QTableWidgetItem *it = meetingTable_->item(row, 0);
    return it ? trimmed(it->text()) : QString();
}

void TfrmMeeting::onRowClicked(int row)
{
    if (row < 0 || row >= meetingTable_->rowCount()) return;
    const QTableWidgetItem *state = meetingTable_->item(row, 5);
    close_->setText(state && state->text() == kStateOpen ? QStringLiteral("关闭") : QStringLiteral("打开"));
    meetingId_ = rowId(row);
    showParticipants();
}

void TfrmMeeting::onAdd()
{
    Tfrm_EdtMeeting dlg(ctx_.messenger(), this);
    dlg.Mode = 1;
    dlg.MeetingList = list_.get();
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
    const auto entry = list_->Get(row);
    Tfrm_EdtMeeting dlg(ctx_.messenger(), this);
    dlg.Mode = 0;
    dlg.MeetingList = list_.get();
    dlg.Title = entry->f_Title();
    dlg.OldTitle = entry->f_Title();
    dlg.BeginTime = entry->f_BeginTime();
    dlg.EndTime = entry->f_EndTime();
    dlg.Remark = entry->f_Remark();
    runEditor(dlg);
    if (!dlg.Execute) return;
    const TMeeting m = meetingOf(dlg);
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
    if (!meetingsDb_.remove(rowId(row))) {
        ctx_.messenger().error(QStringLiteral("对不起，从数据库删除失败，本次操作无效！"), QStringLiteral("错误信息"));
        return;
    }
    const QString deletedId = rowId(row);
    list_->Delete(row);
    meetingTable_->removeRow(row);
    // No other row takes over the selection, and the participants of a meeting that is gone are not
    // left on screen for the next add or delete.
    meetingTable_->clearSelection();
    meetingTable_->setCurrentItem(nullptr);
    if (deletedId == meetingId_) {
        meetingId_.clear();
        participantTable_->setRowCount(0);
    }
}

void TfrmMeeting::onCloseOrOpen()
{
    const int row = selectedRow(QStringLiteral("对不起，请先选中需要操作的记录！"));
    if (row < 0) return;
    QTableWidgetItem *state = meetingTable_->item(row, 5);
    const bool closing = state && state->text() == kStateOpen;
    Messenger &m = ctx_.messenger();
    const QString caption = QStringLiteral("提示");
    if (!m.confirm(closing ? QStringLiteral("您确定关闭此会议吗？") : QStringLiteral("您确定打开此会议吗？"), caption))
        return;
    if (!meetingsDb_.setClosed(rowId(row), closing)) {
        m.info(closing ? QStringLiteral("对不起，关闭会议失败，请稍后再试！") : QStringLiteral("对不起，打开会议失败，请稍后再试！"),
               caption);
        return;
    }
    if (state) state->setText(closing ? kStateClosed : kStateOpen);
    if (const auto entry = list_->Get(row)) entry->f_IsClose(closing);
    m.info(closing ? QStringLiteral("关闭会议成功！") : QStringLiteral("打开会议成功！"), caption);
}

void TfrmMeeting::onAddress()
{
    const int row = selectedRow(QStringLiteral("对不起，请先选中生成二维码地址的会议记录！"));
    if (row < 0) return;
    QGuiApplication::clipboard()->setText(mobileSignInUrl(ctx_.s_NodeAddress, ctx_.s_DatabaseId, rowId(row)));
    ctx_.messenger().ask(QStringLiteral("自动生成和复制成功！"), QString(), MsgIcon::NoIcon, MsgButton::Ok);
}

void TfrmMeeting::onUndo()
{
    const int row = selectedRow(QStringLiteral("对不起，请先选中需要撤销的会议记录！"));
    if (row < 0) return;
    Messenger &m = ctx_.messenger();
    if (!m.confirm(QStringLiteral("确定撤销该会议所有的签到信息吗？"), QStringLiteral("提示"))) return;
    const bool ok = meetingsDb_.undoSignIns(rowId(row));
    m.ask(ok ? QStringLiteral("撤销成功！") : QStringLiteral("对不起，撤销失败，请稍后再试！"), QString(), MsgIcon::NoIcon,
          MsgButton::Ok);
}

void TfrmMeeting::onAddParticipants()
{
    if (selectedRow(QStringLiteral("对不起，请先选中需要参加的活动记录！"), QStringLiteral("错误信息")) < 0) return;
    TfrmParticipants dlg(ctx_, this);
    dlg.MeetingId = meetingId_;
    runChooser(dlg);
    if (dlg.execute) showParticipants();
}

void TfrmMeeting::onDeleteParticipants()
{
    const bool ok = participantsDb_.deleteParticipants(meetingId_, checkedNumbers(participantTable_));
    if (ok) ctx_.messenger().info(QStringLiteral("删除成功！"), QStringLiteral("提示"));
    else ctx_.messenger().error(QStringLiteral("删除失败，请稍后再试！"), QStringLiteral("提示"));
    showParticipants();
}

void TfrmMeeting::onExport()
{
    QrExporter exporter(ctx_.dba, QrExporter::folderFrom(ctx_.settings));
    QrExporter::Result r;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        WaitingGuard waiting = CreateProcessForm(window(), QStringLiteral("正在导出二维码...请稍候..."));
        QApplication::processEvents();
        r = exporter.exportMeeting(meetingId_);
        QApplication::restoreOverrideCursor();
    }
    if (r.ok()) ctx_.messenger().info(exporter.message(r), QStringLiteral("提示"));
    else ctx_.messenger().error(exporter.message(r), QStringLiteral("提示"));
}

void TfrmMeeting::onUpload()
{
    ctx_.messenger().info(QStringLiteral("上传二维码功能尚未安装！"), QStringLiteral("提示"));
}
