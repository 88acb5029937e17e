/*
 * Lets the operator enter or load recipients, hands a run to the shared SmsMassRunner and shows
 * how it goes. The runner belongs to the AppContext and not to the form, so a form built during a
 * run joins it through running() and counts(). Its signals drive the screen: recorded marks rows,
 * progress updates the bar and status, finished unlocks the inputs, reloads the grid and tells the
 * ending. loaded_ and loadedMeeting_ record what the grid really shows, and a meeting send uses
 * them instead of the combo boxes.
 */
#include "sms/sms_mass_form.h"

#include "app/file_dialogs.h"
#include "app/form_widgets.h"
#include "app/app_context.h"
#include "app/messenger.h"
#include "sms/sms_mass_model.h"
#include "sms/sms_mass_runner.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

using formwidgets::button;

// "即刻发送" / "定时发送" and the picker, in one row.
QHBoxLayout *timeRow(QWidget *parent, QRadioButton *&now, QRadioButton *&later, QDateTimeEdit *&at)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(u8("发送时间："), parent));
    now = new QRadioButton(u8("即刻发送"), parent);
    later = new QRadioButton(u8("定时发送"), parent);
    auto *group = new QButtonGroup(parent);
    group->addButton(now);
    group->addButton(later);
    now->setChecked(true);
    at = new QDateTimeEdit(QDateTime::currentDateTime(), parent);
    at->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    row->addWidget(now);
    row->addWidget(later);
    row->addWidget(at);
    row->addStretch(1);
    return row;
}

// An invalid QDateTime stands for sending at once; the picker's value counts only when the later
// button is checked.
QDateTime chosenTime(const QRadioButton *later, const QDateTimeEdit *at)
{
    return later->isChecked() ? at->dateTime() : QDateTime();
}

// The caption is tested first, so an ending titled "错误" is an error whatever its kind. A run that
// ended as Done without success is a warning, and what is left is plain information.
void showSummary(Messenger &m, const SmsMassSummary &s)
{
    if (s.caption == u8("错误"))
        m.error(s.text, s.caption);
    else if (s.ending == SmsMassSummary::Ending::Done && !s.success)
        m.warning(s.text, s.caption);
    else
        m.info(s.text, s.caption);
}

}  // namespace

// Creates the runner on the first call and returns the same one afterwards. The static_cast is
// unchecked, so nothing but an SmsMassRunner may be stored in ctx.smsMass.
SmsMassRunner &smsMassRunner(AppContext &ctx)
{
    if (!ctx.smsMass) ctx.smsMass = std::make_unique<SmsMassRunner>(ctx);
    return *static_cast<SmsMassRunner *>(ctx.smsMass.get());
}

TfrmSmsMass::TfrmSmsMass(AppContext &ctx, QWidget *parent)
    : QWidget(parent), ctx_(ctx), runner_(smsMassRunner(ctx)), service_(ctx.dba), model_(new SmsParticipantModel(this))
{
    chooseNumberFile = [](QWidget *parent) {
        return filedialogs::openFileName(parent, QString(), QString(), QString::fromUtf8("txt文件 (*.txt)"));
    };
    setWindowTitle(u8("短信群发"));
    buildUi();

    connect(ui_.customSend, &QPushButton::clicked, this, &TfrmSmsMass::sendCustom);
    connect(ui_.meetingSend, &QPushButton::clicked, this, &TfrmSmsMass::sendMeeting);
    connect(ui_.stopButton, &QPushButton::clicked, &runner_, &SmsMassRunner::stop);
    connect(ui_.clearButton, &QPushButton::clicked, this, &TfrmSmsMass::clearSent);
    connect(ui_.importLabel, &QLabel::linkActivated, this, &TfrmSmsMass::importNumbers);
    // A run started by an earlier screen may belong to another meeting than the grid: with meeting
    // 7 running and meeting 5 loaded, person numbers from 7 must not mark rows of 5.
    connect(&runner_, &SmsMassRunner::recorded, this, [this](const QStringList &empNos) {
        if (runner_.meetingId() == loadedMeeting_) model_->markSent(empNos);
    });
    // A new meeting starts with all its people, whatever filterCombo shows. filling_ holds this
    // back while loadMeetings fills the box, as clear and addItem can change the current index
    // too.
    connect(ui_.meetingCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) loadWith(SmsMassFilter::All);
    });
    connect(ui_.filterCombo, &QComboBox::currentIndexChanged, this, &TfrmSmsMass::loadParticipants);
    connect(&runner_, &SmsMassRunner::progress, this, &TfrmSmsMass::showProgress);
    connect(&runner_, &SmsMassRunner::finished, this, &TfrmSmsMass::onFinished);

    // The participants need their own call because loadMeetings mutes the box's signal; the
    // meeting has to be selected first, as loadWith reads it from the box.
    loadMeetings();
    loadParticipants();
    showRunning(runner_.running());
    if (runner_.running()) showProgress(runner_.counts());
}

TfrmSmsMass::~TfrmSmsMass() = default;

void TfrmSmsMass::buildUi()
{
    auto *root = new QVBoxLayout(this);
    ui_.noticeLabel =
        new QLabel(u8("特别声明：严禁使用此群发功能发送涉及色情、暴力、低俗、反动等言论，一经发现封锁序列号，\n"
                      "没收余款。由此产生的相关经济纠纷以及法律责任，由发送者全负责！"),
                   this);
    root->addWidget(ui_.noticeLabel);

    ui_.pages = new QTabWidget(this);
    root->addWidget(ui_.pages, 1);

    // 自定义群发
    auto *custom = new QWidget(ui_.pages);
    auto *cl = new QVBoxLayout(custom);
    auto *numbersBox = new QGroupBox(u8("待发送号码"), custom);
    auto *nl = new QVBoxLayout(numbersBox);
    ui_.numbersEdit = new QPlainTextEdit(numbersBox);
    nl->addWidget(ui_.numbersEdit);
    // The href only makes the text a link: a click emits linkActivated, and importNumbers ignores
    // the target.
    ui_.importLabel = new QLabel(u8("<a href=\"import\">从txt文件导入手机号码</a>"), numbersBox);
    ui_.importLabel->setCursor(Qt::PointingHandCursor);
    ui_.importLabel->setToolTip(u8("TXT文件要求一行一个手机号码，自动过滤重复号码。"));
    nl->addWidget(ui_.importLabel);
    cl->addWidget(numbersBox, 1);
    auto *textBox = new QGroupBox(u8("待发送短信内容"), custom);
    auto *tl = new QVBoxLayout(textBox);
    tl->addWidget(new QLabel(u8("发送内容："), textBox));
    ui_.customTextEdit = new QPlainTextEdit(textBox);
    tl->addWidget(ui_.customTextEdit);
    tl->addLayout(timeRow(textBox, ui_.customNow, ui_.customLater, ui_.customAt));
    ui_.customSend = button(u8("马上发送"), textBox);
    tl->addWidget(ui_.customSend, 0, Qt::AlignRight);
    cl->addWidget(textBox);
    ui_.pages->addTab(custom, u8("自定义群发"));

    // 批量群发
    auto *meeting = new QWidget(ui_.pages);
    auto *ml = new QVBoxLayout(meeting);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(u8("活动列表："), meeting));
    ui_.meetingCombo = new QComboBox(meeting);
    ui_.meetingCombo->setMinimumContentsLength(20);
    top->addWidget(ui_.meetingCombo, 1);
    ui_.filterCombo = new QComboBox(meeting);
    // loadParticipants casts the index to SmsMassFilter, so the entries must stand in the order of
    // its values.
    ui_.filterCombo->addItems({u8("所有人员"), u8("已签到"), u8("未签到")});
    top->addWidget(ui_.filterCombo);
    ui_.countLabel = new QLabel(u8("0个"), meeting);
    top->addWidget(ui_.countLabel);
    ml->addLayout(top);

    ui_.grid = new QTableView(meeting);
    ui_.grid->setModel(model_);
    ui_.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_.grid->verticalHeader()->setVisible(false);
    ui_.grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < SmsParticipantModel::ColumnCount; ++c)
        if (SmsParticipantModel::columnWidth(c) > 0) ui_.grid->setColumnWidth(c, SmsParticipantModel::columnWidth(c));
    ml->addWidget(ui_.grid, 1);

    auto *tplBox = new QGroupBox(u8("待发短信内容"), meeting);
    auto *pl = new QVBoxLayout(tplBox);
    pl->addWidget(new QLabel(u8("发送内容："), tplBox));
    ui_.templateEdit = new QPlainTextEdit(tplBox);
    ui_.templateEdit->setPlainText(u8("尊敬的{Name}您好，本公司将于2016年6月30日上午8点召开"
                                      "新品发布会，凭二维码签到，到场后出示二维码即可签到入"
                                      "场。期待您的光临！点击链接显示您的签到二维码{url}"));
    // A few lines suffice for one text; the grid above takes the height.
    ui_.templateEdit->setMaximumHeight(ui_.templateEdit->fontMetrics().lineSpacing() * 6);
    pl->addWidget(ui_.templateEdit);
    pl->addWidget(new QLabel(u8("使用 {CardId} 代替学号， {Name}代替学员姓名，{SeatNo}代替座位号"), tplBox));
    pl->addLayout(timeRow(tplBox, ui_.meetingNow, ui_.meetingLater, ui_.meetingAt));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ui_.meetingSend = button(u8("马上发送"), tplBox);
    buttons->addWidget(ui_.meetingSend);
    ui_.clearButton = button(u8("清空发送记录"), tplBox);
    buttons->addWidget(ui_.clearButton);
    pl->addLayout(buttons);
    ml->addWidget(tplBox);
    ui_.pages->addTab(meeting, u8("批量群发"));

    // 短信资费
    auto *prices = new QTextBrowser(ui_.pages);
    prices->setHtml(u8("<p>短信按条计费，每条最多70个字，超过部分按下一条计。</p>"
                       "<p>资费与余额请向短信服务商查询。</p>"));
    ui_.pages->addTab(prices, u8("短信资费"));

    // The run
    auto *run = new QHBoxLayout;
    ui_.progress = new QProgressBar(this);
    ui_.progress->setRange(0, 100);
    ui_.progress->setValue(0);
    run->addWidget(ui_.progress, 1);
    ui_.statusLabel = new QLabel(this);
    run->addWidget(ui_.statusLabel);
    ui_.stopButton = button(u8("停止发送"), this);
    run->addWidget(ui_.stopButton);
    root->addLayout(run);
}

void TfrmSmsMass::loadMeetings()
{
    filling_ = true;
    ui_.meetingCombo->clear();
    QList<SmsMeeting> meetings;
    if (!service_.meetings(QDateTime::currentDateTime(), meetings)) {
        // Reset on this early return too; left set, it would silence later changes of the meeting.
        filling_ = false;
        ctx_.messenger().info(u8("读取会议资料失败，请稍候再试！"), u8("提示"));
        return;
    }
    for (const SmsMeeting &m : meetings) ui_.meetingCombo->addItem(m.title, m.id);
    if (ui_.meetingCombo->count() > 0) ui_.meetingCombo->setCurrentIndex(0);
    filling_ = false;
}

void TfrmSmsMass::loadParticipants()
{
    loadWith(static_cast<SmsMassFilter>(std::max(0, ui_.filterCombo->currentIndex())));
}

// Reads the participants of the selected meeting into the grid. When the read fails, the grid,
// loaded_ and loadedMeeting_ all stay as they were, so they still describe the same rows. Without
// a meeting nothing is read: the id is 0, the grid is emptied, and sendMeeting refuses to start.
void TfrmSmsMass::loadWith(SmsMassFilter filter)
{
    QList<SmsParticipantRow> rows;
    const int meetingId = ui_.meetingCombo->currentIndex() >= 0 ? ui_.meetingCombo->currentData().toInt() : 0;
    if (ui_.meetingCombo->currentIndex() >= 0 && !service_.participants(meetingId, filter, rows)) {
        ctx_.messenger().info(u8("对不起，读取参会人员资料失败，请稍后再试！"), u8("提示"));
        return;
    }
    loaded_ = filter;
    loadedMeeting_ = meetingId;
    // The size has to be taken here, before the next line moves the list away.
    ui_.countLabel->setText(QString::number(rows.size()) + u8("个"));
    model_->setRows(std::move(rows));
}

void TfrmSmsMass::importNumbers()
{
    const QString path = chooseNumberFile ? chooseNumberFile(this) : QString();
    if (path.isEmpty()) return;
    const std::optional<QStringList> lines = SmsRecipients::readNumberFile(path);
    if (!lines) {
        ctx_.messenger().info(u8("无法读取文件：") + path, u8("提示"));
        return;
    }
    ui_.numbersEdit->setPlainText(lines->join(QLatin1Char('\n')));
}

void TfrmSmsMass::clearSent()
{
    // Without a meeting there is nothing to clear: no statement goes out.
    if (runner_.running() || ui_.meetingCombo->currentIndex() < 0) return;
    const bool cleared = service_.clearSent(ui_.meetingCombo->currentData().toInt());
    // The grid shows the flags as they are now behind the message.
    loadWith(loaded_);
    if (cleared)
        ctx_.messenger().info(u8("本次会议的短信发送记录已清空，可以重新开始发送短信！"), QString());
    else
        ctx_.messenger().info(u8("对不起，清空发送记录失败，请重试！"), QString());
}

// Stops a run before the window goes. While a request is still in flight the close is refused,
// because its outcome is open, and the window has to be closed again later. closing_ is set before
// stop(), so a finished signal raised inside stop() would already find it set.
void TfrmSmsMass::closeEvent(QCloseEvent *e)
{
    if (runner_.running()) {
        // The desk is closing: the ending is not shown in a box the closing window would free.
        closing_ = true;
        runner_.stop();
    }
    if (runner_.requestInFlight()) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void TfrmSmsMass::sendCustom()
{
    if (ui_.numbersEdit->toPlainText().trimmed().isEmpty()) {
        ctx_.messenger().info(u8("群发手机号码不能为空，请先输入手机号码！"), u8("提示"));
        return;
    }
    const QString text = ui_.customTextEdit->toPlainText().trimmed();
    if (text.isEmpty()) {
        ctx_.messenger().info(u8("群发内容不能为空，请先输入发送内容！"), u8("提示"));
        return;
    }
    // The lines go over as typed, blank ones included. The runner is asked for its state instead
    // of assuming true: if a run ended inside startCustom, onFinished has already unlocked the
    // controls, and true would lock them again.
    if (runner_.startCustom(ui_.numbersEdit->toPlainText().split(QLatin1Char('\n')), text,
                            chosenTime(ui_.customLater, ui_.customAt)))
        showRunning(runner_.running());
}

void TfrmSmsMass::sendMeeting()
{
    if (loadedMeeting_ == 0 || model_->participantCount() == 0) {
        ctx_.messenger().info(u8("群发手机号码不能为空，请先输入手机号码！"), u8("提示"));
        return;
    }
    const QString tpl = ui_.templateEdit->toPlainText().trimmed();
    if (tpl.isEmpty()) {
        ctx_.messenger().info(u8("群发内容不能为空，请先输入发送短信内容！"), u8("提示"));
        return;
    }
    // Sends to the meeting and filter the grid was loaded with. After a failed reload the box may
    // already name meeting 8 while the grid still lists the people of 5; the run then goes to 5.
    if (runner_.startMeeting(loadedMeeting_, loaded_, tpl, chosenTime(ui_.meetingLater, ui_.meetingAt)))
        showRunning(runner_.running());
}

// The message boxes and time pickers stay enabled during a run: sendCustom and sendMeeting read
// them once, at the start.
void TfrmSmsMass::showRunning(bool running)
{
    ui_.customSend->setEnabled(!running);
    ui_.meetingSend->setEnabled(!running);
    ui_.meetingCombo->setEnabled(!running);
    ui_.filterCombo->setEnabled(!running);
    ui_.numbersEdit->setEnabled(!running);
    ui_.importLabel->setEnabled(!running);
    ui_.clearButton->setEnabled(!running);
    ui_.stopButton->setEnabled(running);
    if (running) {
        setCursor(Qt::BusyCursor);
        ui_.statusLabel->setText(u8("正在发送短信，请稍候......"));
    } else {
        unsetCursor();
    }
}

void TfrmSmsMass::showProgress(const SmsMassProgress &c)
{
    // While a timed run waits, the start time takes the place of the counts and the bar is left
    // alone.
    if (c.startsAt.isValid()) {
        ui_.statusLabel->setText(u8("定时发送：将于") + c.startsAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                                 u8("开始发送，请勿关闭本程序。"));
        return;
    }
    // Failed and unknown messages count as done. With a total of 200 and 50 pending, done is 150
    // and the bar shows 150 * 100 / 200 = 75; dividing first would give 0 in integers, and a total
    // of 0 is caught before the division.
    const int done = c.total - c.pending();
    ui_.progress->setValue(c.total > 0 ? done * 100 / c.total : 0);
    ui_.statusLabel->setText(u8("已提交%1条，失败%2条，结果未知%3条，待发送%4条")
                                 .arg(c.accepted)
                                 .arg(c.failed)
                                 .arg(c.unknown)
                                 .arg(c.pending()));
}

// Unlocks the screen first, also when closing; a closing form then stops, without a reload or a
// box. Otherwise the reload comes before the message, so the rows behind the box are current.
void TfrmSmsMass::onFinished(const SmsMassSummary &s)
{
    showRunning(false);
    if (closing_) return;
    if (s.ending != SmsMassSummary::Ending::NothingToSend && s.ending != SmsMassSummary::Ending::TextTooLong &&
        s.ending != SmsMassSummary::Ending::NoAddress)
        showProgress(s.counts);
    loadWith(loaded_);
    // The screen that is docked now tells the ending, also of a run an earlier screen started.
    showSummary(ctx_.messenger(), s);
}
