#include "sms/sms_mass_form.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "sms/sms_mass_runner.h"

#include <QButtonGroup>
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
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

QPushButton *button(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    return b;
}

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

QDateTime chosenTime(const QRadioButton *later, const QDateTimeEdit *at)
{
    return later->isChecked() ? at->dateTime() : QDateTime();
}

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

SmsMassRunner &smsMassRunner(AppContext &ctx)
{
    if (!ctx.smsMass) ctx.smsMass = std::make_unique<SmsMassRunner>(ctx);
    return *static_cast<SmsMassRunner *>(ctx.smsMass.get());
}

TfrmSmsMass::TfrmSmsMass(AppContext &ctx, QWidget *parent)
    : QWidget(parent), ctx_(ctx), runner_(smsMassRunner(ctx)), model_(new QStandardItemModel(this))
{
    setWindowTitle(u8("短信群发"));
    buildUi();

    connect(ui_.customSend, &QPushButton::clicked, this, &TfrmSmsMass::sendCustom);
    connect(ui_.meetingSend, &QPushButton::clicked, this, &TfrmSmsMass::sendMeeting);
    connect(ui_.stopButton, &QPushButton::clicked, &runner_, &SmsMassRunner::stop);
    connect(ui_.meetingCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) loadParticipants();
    });
    connect(ui_.filterCombo, &QComboBox::currentIndexChanged, this, &TfrmSmsMass::loadParticipants);
    connect(&runner_, &SmsMassRunner::progress, this, &TfrmSmsMass::showProgress);
    connect(&runner_, &SmsMassRunner::finished, this, &TfrmSmsMass::onFinished);

    loadMeetings();
    loadParticipants();
    showRunning(runner_.running());
    if (runner_.running()) showProgress(runner_.counts());
}

TfrmSmsMass::~TfrmSmsMass() = default;

void TfrmSmsMass::buildUi()
{
    auto *root = new QVBoxLayout(this);
    ui_.noticeLabel = new QLabel(u8("特别声明：严禁使用此群发功能发送涉及色情、暴力、低俗、反动等言论，一经发现封锁序列号，\n"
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
    ui_.filterCombo->addItems({u8("所有人员"), u8("已签到"), u8("未签到")});
    top->addWidget(ui_.filterCombo);
    ui_.countLabel = new QLabel(u8("0个"), meeting);
    top->addWidget(ui_.countLabel);
    ml->addLayout(top);

    model_->setColumnCount(ColumnCount);
    model_->setHorizontalHeaderLabels({u8("编号"), u8("姓名"), u8("手机号码"), u8("座位号"), u8("发送")});
    ui_.grid = new QTableView(meeting);
    ui_.grid->setModel(model_);
    ui_.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_.grid->verticalHeader()->setVisible(false);
    ui_.grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ui_.grid->setColumnWidth(ColMobile, 100);
    ml->addWidget(ui_.grid, 1);

    auto *tplBox = new QGroupBox(u8("待发短信内容"), meeting);
    auto *pl = new QVBoxLayout(tplBox);
    pl->addWidget(new QLabel(u8("发送内容："), tplBox));
    ui_.templateEdit = new QPlainTextEdit(tplBox);
    ui_.templateEdit->setPlainText(u8("尊敬的{Name}您好，本公司将于2016年6月30日上午8点召开"
                                      "新品发布会，凭二维码签到，到场后出示二维码即可签到入"
                                      "场。期待您的光临！点击链接显示您的签到二维码{url}"));
    pl->addWidget(ui_.templateEdit);
    pl->addWidget(new QLabel(u8("使用 {CardId} 代替学号， {Name}代替学员姓名，{SeatNo}代替座位号"), tplBox));
    pl->addLayout(timeRow(tplBox, ui_.meetingNow, ui_.meetingLater, ui_.meetingAt));
    ui_.meetingSend = button(u8("马上发送"), tplBox);
    pl->addWidget(ui_.meetingSend, 0, Qt::AlignRight);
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
    QSqlQuery q(ctx_.conn.database());
    q.prepare(QStringLiteral("SELECT ID, Title FROM Meeting WHERE EndTime > ? ORDER BY ID DESC"));
    q.addBindValue(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (!q.exec()) {
        filling_ = false;
        ctx_.messenger().info(u8("读取会议资料失败，请稍候再试！"), u8("提示"));
        return;
    }
    while (q.next()) ui_.meetingCombo->addItem(q.value(1).toString(), q.value(0).toInt());
    if (ui_.meetingCombo->count() > 0) ui_.meetingCombo->setCurrentIndex(0);
    filling_ = false;
}

void TfrmSmsMass::loadParticipants()
{
    static const char *const conditions[] = {"", " AND p.IsSign = 1", " AND p.IsSign = 0"};
    const int filter = std::max(0, ui_.filterCombo->currentIndex());
    QList<QList<QStandardItem *>> rows;
    if (ui_.meetingCombo->currentIndex() >= 0) {
        QSqlQuery q(ctx_.conn.database());
        q.prepare(QStringLiteral("SELECT p.EmpNo, e.Name, e.Mobile, p.IsSend, e.GroupNo FROM Participants p "
                                 "INNER JOIN Employee e ON e.EmpNo = p.EmpNo AND p.MeetingId = ? "
                                 "WHERE e.Mobile IS NOT NULL") +
                  QLatin1String(conditions[filter]) + QStringLiteral(" ORDER BY p.EmpNo"));
        q.addBindValue(ui_.meetingCombo->currentData().toInt());
        if (!q.exec()) {
            ctx_.messenger().info(u8("对不起，读取参会人员资料失败，请稍后再试！"), u8("提示"));
            return;
        }
        while (q.next())
            rows.append({new QStandardItem(q.value(0).toString()), new QStandardItem(q.value(1).toString()),
                         new QStandardItem(q.value(2).toString()), new QStandardItem(q.value(4).toString()),
                         new QStandardItem(q.value(3).toInt() != 0 ? u8("已发送") : QStringLiteral("0"))});
    }
    model_->removeRows(0, model_->rowCount());
    ui_.countLabel->setText(QString::number(rows.size()) + u8("个"));
    if (rows.isEmpty()) {
        // The grid keeps one empty row.
        QList<QStandardItem *> empty;
        for (int c = 0; c < ColumnCount; ++c) empty.append(new QStandardItem);
        rows.append(empty);
    }
    for (const auto &row : rows) model_->appendRow(row);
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
    if (runner_.startCustom(ui_.numbersEdit->toPlainText().split(QLatin1Char('\n')), text,
                            chosenTime(ui_.customLater, ui_.customAt)))
        showRunning(runner_.running());
}

void TfrmSmsMass::sendMeeting()
{
    if (ui_.meetingCombo->currentIndex() < 0) {
        ctx_.messenger().info(u8("没有可发送的手机号码，未发送短信！"), u8("提示"));
        return;
    }
    const QString tpl = ui_.templateEdit->toPlainText().trimmed();
    if (tpl.isEmpty()) {
        ctx_.messenger().info(u8("群发内容不能为空，请先输入发送内容！"), u8("提示"));
        return;
    }
    if (runner_.startMeeting(ui_.meetingCombo->currentData().toInt(),
                             static_cast<SmsMassFilter>(std::max(0, ui_.filterCombo->currentIndex())), tpl,
                             chosenTime(ui_.meetingLater, ui_.meetingAt)))
        showRunning(runner_.running());
}

void TfrmSmsMass::showRunning(bool running)
{
    ui_.customSend->setEnabled(!running);
    ui_.meetingSend->setEnabled(!running);
    ui_.meetingCombo->setEnabled(!running);
    ui_.filterCombo->setEnabled(!running);
    ui_.numbersEdit->setEnabled(!running);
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
    if (c.startsAt.isValid()) {
        ui_.statusLabel->setText(u8("定时发送：将于") + c.startsAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                                 u8("开始发送，请勿关闭本程序。"));
        return;
    }
    const int done = c.total - c.pending();
    ui_.progress->setValue(c.total > 0 ? done * 100 / c.total : 0);
    ui_.statusLabel->setText(u8("已提交%1条，失败%2条，结果未知%3条，待发送%4条")
                                 .arg(c.accepted)
                                 .arg(c.failed)
                                 .arg(c.unknown)
                                 .arg(c.pending()));
}

void TfrmSmsMass::onFinished(const SmsMassSummary &s)
{
    showRunning(false);
    if (s.ending != SmsMassSummary::Ending::NothingToSend && s.ending != SmsMassSummary::Ending::TextTooLong &&
        s.ending != SmsMassSummary::Ending::NoAddress)
        showProgress(s.counts);
    loadParticipants();
    // The screen that is docked now tells the ending, also of a run an earlier screen started.
    showSummary(ctx_.messenger(), s);
}
