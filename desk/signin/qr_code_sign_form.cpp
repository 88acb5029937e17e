#include "signin/qr_code_sign_form.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "app/rights.h"
#include "signin/feedback_qt.h"
#include "signin/paired_code_listener.h"
#include "signin/second_screen_window.h"
#include "signin/sms_notifier.h"
#include "util/text.h"

#include <QButtonGroup>
#include <QEvent>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Rights positions the desk looks at.
constexpr int RightEditPersons = 2;  // "录入人员", "撤销签到"
constexpr int RightFilter = 9;       // "显示内容"
constexpr int RightTotals = 11;      // the totals group

const QString kCaption = QStringLiteral("提示");

QString filterDeniedText() { return QStringLiteral("对不起，您的操作账号权限不足，请联系系统管理员！"); }

QLabel *valueLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    QFont f(QStringLiteral("微软雅黑"));
    f.setBold(true);
    f.setUnderline(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: red;"));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QLabel *countLabel(QWidget *parent)
{
    auto *l = new QLabel(QStringLiteral("0"), parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(35);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: red;"));
    l->setMinimumWidth(80);
    return l;
}

}  // namespace

TfrmQrCodeSign::TfrmQrCodeSign(AppContext &ctx, const SignDeskPorts &ports, QWidget *parent)
    : QWidget(parent), ctx_(ctx), ports_(ports), store_(ctx.dba)
{
    setWindowTitle(QStringLiteral("人员签到"));
    setWindowFlag(Qt::FramelessWindowHint);

    engine_ = std::make_unique<SignInEngine>(store_, ctx_.messenger(), SignInOptions::fromSettings(ctx_.settings));
    engine_->setView(this);

    Feedback *feedback = ports_.feedback;
    if (!feedback) {
        ownFeedback_ = std::make_unique<QtFeedback>(ctx_.s_DefaultDir);
        feedback = ownFeedback_.get();
    }
    engine_->setFeedback(feedback);

    SmsNotifier *sms = ports_.sms;
    if (!sms) {
        ownSms_ = std::make_unique<SmsClientNotifier>(ctx_);
        sms = ownSms_.get();
    }
    engine_->setSmsNotifier(sms);

    engine_->setBadgeGate(ports_.badgeGate);

    SecondScreen *screen = ports_.secondScreen;
    if (!screen) {
        ownScreen_ = std::make_unique<SecondScreenWindow>(ctx_, ports_.camera);
        screen = ownScreen_.get();
    }
    engine_->setSecondScreen(screen);

    buildUi();

    // Showing: the meeting list, the list state, the controls the operator's rights hide.
    currentPage_ = 1;
    allPages_ = 0;
    filter_ = SignFilter::All;
    if (!Rights::granted(rights(), RightTotals)) gbTotals_->hide();
    if (!Rights::granted(rights(), RightFilter)) rgShow_->hide();
    FillCbbMeeting();
}

TfrmQrCodeSign::~TfrmQrCodeSign()
{
    if (listener_) listener_->stop();
    // The engine must not call back into a half-destroyed view.
    engine_->setView(nullptr);
    ownScreen_.reset();
}

void TfrmQrCodeSign::buildUi()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);

    // Top bar.
    auto *top = new QHBoxLayout;
    auto *codeCol = new QGridLayout;
    codeCol->addWidget(new QLabel(QStringLiteral("选择会议："), this), 0, 0);
    cbbMeeting_ = new QComboBox(this);
    cbbMeeting_->setMinimumWidth(260);
    codeCol->addWidget(cbbMeeting_, 0, 1);
    codeCol->addWidget(new QLabel(QStringLiteral("编号："), this), 1, 0);
    edtCode_ = new QLineEdit(this);
    codeCol->addWidget(edtCode_, 1, 1);
    lblStatus_ = new QLabel(this);
    lblStatus_->setStyleSheet(QStringLiteral("color: red;"));
    codeCol->addWidget(lblStatus_, 2, 1);
    top->addLayout(codeCol);

    btnStart_ = new QPushButton(QStringLiteral("开始签到"), this);
    btnEnd_ = new QPushButton(QStringLiteral("结束签到"), this);
    btnEnd_->setEnabled(false);
    btnAddEmp_ = new QPushButton(QStringLiteral("录入人员"), this);
    btnUndo_ = new QPushButton(QStringLiteral("撤销签到"), this);
    for (QPushButton *b : {btnStart_, btnEnd_, btnAddEmp_, btnUndo_}) {
        b->setAutoDefault(false);
        top->addWidget(b);
    }

    rgShow_ = new QGroupBox(QStringLiteral("显示内容"), this);
    auto *rgLayout = new QHBoxLayout(rgShow_);
    showGroup_ = new QButtonGroup(this);
    const QStringList captions = SignPanel::filterCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        auto *rb = new QRadioButton(captions[i], rgShow_);
        showGroup_->addButton(rb, i);
        rgLayout->addWidget(rb);
    }
    showGroup_->button(0)->setChecked(true);
    top->addWidget(rgShow_);
    top->addStretch(1);
    root->addLayout(top);

    // Left panel and the list.
    auto *middle = new QHBoxLayout;
    auto *left = new QFrame(this);
    left->setFrameShape(QFrame::StyledPanel);
    left->setFixedWidth(420);
    auto *leftGrid = new QGridLayout(left);
    const char *captionsLeft[FieldCount] = {"编号：", "姓名：", "类别：", "手机号：", "单位：",
                                            "职务：", "邮箱：", "身份证号：", "座位号："};
    for (int i = 0; i < FieldCount; ++i) {
        leftGrid->addWidget(new QLabel(QString::fromUtf8(captionsLeft[i]), left), i, 0, Qt::AlignRight);
        personLabels_[i] = valueLabel(left);
        leftGrid->addWidget(personLabels_[i], i, 1);
    }
    leftGrid->addWidget(new QLabel(QStringLiteral("头像："), left), FieldCount, 0, Qt::AlignRight | Qt::AlignTop);
    auto *pictures = new QHBoxLayout;
    photo_ = new QLabel(QStringLiteral("(照片)"), left);
    photo_->setFixedSize(160, 200);
    photo_->setScaledContents(true);
    photo_->setAlignment(Qt::AlignCenter);
    photo_->setFrameShape(QFrame::Panel);
    qrImage_ = new QLabel(QStringLiteral("(二维码)"), left);
    qrImage_->setFixedSize(148, 148);
    qrImage_->setScaledContents(false);
    qrImage_->setAlignment(Qt::AlignCenter);
    qrImage_->setFrameShape(QFrame::Panel);
    pictures->addWidget(photo_, 0, Qt::AlignTop);
    pictures->addWidget(qrImage_, 0, Qt::AlignTop);
    leftGrid->addLayout(pictures, FieldCount, 1);
    leftGrid->setRowStretch(FieldCount + 1, 1);
    middle->addWidget(left);

    grid_ = new QTableWidget(0, 10, this);
    grid_->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("所属分类"), QStringLiteral("姓名"),
                                      QStringLiteral("手机号码"), QStringLiteral("身份证号"), QStringLiteral("职务"),
                                      QStringLiteral("单位"), QStringLiteral("邮箱"), QStringLiteral("签到时间"),
                                      QStringLiteral("备注")});
    // Column widths keep their proportions but grow with the font, so that a sign-in time fits its column.
    const int widths[10] = {64, 64, 64, 90, 120, 64, 200, 120, 120, 80};
    const double scale =
        std::max(1.0, (grid_->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31 23:59:59")) + 12) / 120.0);
    for (int c = 0; c < 10; ++c) grid_->setColumnWidth(c, static_cast<int>(widths[c] * scale));
    grid_->setWordWrap(false);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setVisible(false);
    middle->addWidget(grid_, 1);
    root->addLayout(middle, 1);

    // Per-category totals.
    pnlCategory_ = new QFrame(this);
    pnlCategory_->setFrameShape(QFrame::StyledPanel);
    auto *catLayout = new QVBoxLayout(pnlCategory_);
    catLayout->setContentsMargins(4, 0, 4, 0);
    lblCategory_ = new QLabel(QStringLiteral("人员分类签到人数统计"), pnlCategory_);
    lblCategory_->setStyleSheet(QStringLiteral("color: blue;"));
    catLayout->addWidget(lblCategory_);
    pnlCategory_->setFixedHeight(SignPanel::categoryPanelHeight(0));
    pnlCategory_->setVisible(ctx_.settings.deptotal);
    root->addWidget(pnlCategory_);

    // Bottom edge: pages, page buttons, totals.
    auto *bottom = new QHBoxLayout;
    auto pageBox = [this](QLineEdit *&edit) {
        edit = new QLineEdit(this);
        edit->setReadOnly(true);
        edit->setFixedWidth(50);
        return edit;
    };
    bottom->addWidget(new QLabel(QStringLiteral("总共："), this));
    bottom->addWidget(pageBox(edtAllPages_));
    bottom->addWidget(new QLabel(QStringLiteral("页"), this));
    bottom->addWidget(new QLabel(QStringLiteral("当前："), this));
    bottom->addWidget(pageBox(edtCurrentPage_));
    bottom->addWidget(new QLabel(QStringLiteral("页"), this));
    const char *pageCaptions[4] = {"首页", "上一页", "下一页", "末页"};
    for (int i = 0; i < 4; ++i) {
        pageButtons_[i] = new QPushButton(QString::fromUtf8(pageCaptions[i]), this);
        pageButtons_[i]->setAutoDefault(false);
        bottom->addWidget(pageButtons_[i]);
        const auto move = static_cast<SignPanel::PageMove>(i);
        connect(pageButtons_[i], &QPushButton::clicked, this, [this, move] { movePage(move); });
    }
    bottom->addStretch(1);
    gbTotals_ = new QGroupBox(this);
    auto *totals = new QHBoxLayout(gbTotals_);
    lblTotal_ = countLabel(gbTotals_);
    lblSigned_ = countLabel(gbTotals_);
    lblNotSigned_ = countLabel(gbTotals_);
    totals->addWidget(new QLabel(QStringLiteral("参会总人数："), gbTotals_));
    totals->addWidget(lblTotal_);
    totals->addWidget(new QLabel(QStringLiteral("已签到："), gbTotals_));
    totals->addWidget(lblSigned_);
    totals->addWidget(new QLabel(QStringLiteral("未签到："), gbTotals_));
    totals->addWidget(lblNotSigned_);
    bottom->addWidget(gbTotals_);
    root->addLayout(bottom);

    connect(btnStart_, &QPushButton::clicked, this, &TfrmQrCodeSign::startSignIn);
    connect(btnEnd_, &QPushButton::clicked, this, &TfrmQrCodeSign::endSignIn);
    connect(btnAddEmp_, &QPushButton::clicked, this, &TfrmQrCodeSign::addPerson);
    connect(btnUndo_, &QPushButton::clicked, this, &TfrmQrCodeSign::undoSignIn);
    connect(edtCode_, &QLineEdit::returnPressed, this, &TfrmQrCodeSign::submitCode);
    connect(showGroup_, &QButtonGroup::idClicked, this, &TfrmQrCodeSign::chooseFilter);
}

QRadioButton *TfrmQrCodeSign::showChoice(int index) const
{
    return qobject_cast<QRadioButton *>(showGroup_->button(index));
}

QPushButton *TfrmQrCodeSign::pageButton(SignPanel::PageMove m) const { return pageButtons_[static_cast<int>(m)]; }

QString TfrmQrCodeSign::rights() const { return ctx_.a_Operator ? ctx_.a_Operator->f_Rights() : QString(); }

void TfrmQrCodeSign::showDenied() { ctx_.messenger().ask(Rights::deniedText(), QString(), MsgIcon::NoIcon, MsgButton::Ok); }

void TfrmQrCodeSign::info(const QString &text) { ctx_.messenger().info(text, kCaption); }

void TfrmQrCodeSign::FillCbbMeeting()
{
    QList<MeetingItem> meetings;
    if (!store_.openMeetings(meetings)) {
        info(QStringLiteral("读取活动信息失败，请稍后再试！"));
        return;
    }
    cbbMeeting_->clear();
    for (const MeetingItem &m : meetings) cbbMeeting_->addItem(m.title, m.id);
    if (cbbMeeting_->count() > 0) cbbMeeting_->setCurrentIndex(0);
}

void TfrmQrCodeSign::startSignIn()
{
    if (cbbMeeting_->currentIndex() < 0) return;
    const int id = cbbMeeting_->currentData().toInt();
    takeSettings();
    if (!engine_->start(id)) return;
    ctx_.settings.CurrentMeetingId = id;

    const bool printCard = ctx_.settings.PrintCard;
    if (printCard && !ports_.badgeGate) {
        info(QStringLiteral("胸卡打印功能尚未安装，签到时不打印胸卡。"));
    }
    // Without a gateway the confirmations are skipped; said once here instead of after every person.
    const SmsNotifier *sms = ports_.sms ? ports_.sms : ownSms_.get();
    if (ctx_.settings.SmsNotice && sms && !sms->configured()) {
        info(QStringLiteral("未设置短信网关地址，签到时不发送短信。"));
    }

    btnStart_->setEnabled(false);
    btnEnd_->setEnabled(true);
    ShowIsSign();
    if (ctx_.settings.IsShowScreen && ownScreen_) ownScreen_->open();

    startPairedListener();
    edtCode_->setFocus();
}

void TfrmQrCodeSign::startPairedListener()
{
    // Listens from the first start while the pairing password is set; a changed password or port
    // takes effect at the next start, and an emptied password stops it.
    const PairedCodeListener::Config config = PairedCodeListener::configFrom(ctx_.settings);
    if (config.password.isEmpty()) {
        if (listener_) listener_->stop();
        return;
    }
    if (listener_ && listener_->isListening() && config.password == pairedPassword_ && config.port == pairedPort_) {
        return;
    }
    if (!listener_) {
        listener_ = std::make_unique<PairedCodeListener>();
        connect(listener_.get(), &PairedCodeListener::codeReceived, this, &TfrmQrCodeSign::submitPairedCode);
    }
    pairedPassword_ = config.password;
    pairedPort_ = config.port;
    if (!listener_->start(config)) info(QStringLiteral("手机签到服务无法启动：") + listener_->lastError());
}

void TfrmQrCodeSign::endSignIn()
{
    if (!engine_->end()) return;
    btnStart_->setEnabled(true);
    btnEnd_->setEnabled(false);
    if (ownScreen_) ownScreen_->close();
}

void TfrmQrCodeSign::takeSettings()
{
    // The settings dialog may have changed them since; a running sign-in keeps what it started with.
    if (!engine_->busy()) engine_->setOptions(SignInOptions::fromSettings(ctx_.settings));
}

void TfrmQrCodeSign::submitCode()
{
    takeSettings();
    // The code leaves the box at once: while its sign-in waits (a message box, the badge dialog, the
    // SMS wait) the scanner may type the next one, which must start in an empty box.
    const QString code = edtCode_->text();
    if (!trimmed(code).isEmpty()) edtCode_->clear();
    engine_->submit(code, CodeSource::Typed);
}

void TfrmQrCodeSign::submitPairedCode(const QString &code)
{
    takeSettings();
    engine_->submit(code, CodeSource::PairedApp);
}

void TfrmQrCodeSign::ShowIsSign()
{
    grid_->setRowCount(0);
    edtAllPages_->clear();
    edtCurrentPage_->clear();

    ParticipantPage page;
    if (!store_.page(engine_->meetingId(), filter_, currentPage_, page)) {
        info(QStringLiteral("从服务器读取人员列表失败，请稍后再试！"));
        return;
    }
    allPages_ = page.allPages;
    edtAllPages_->setText(QString::number(allPages_));
    edtCurrentPage_->setText(QString::number(currentPage_));

    grid_->setRowCount(static_cast<int>(page.rows.size()));
    int r = 0;
    for (const ParticipantRow &row : page.rows) {
        const QString cells[10] = {row.empNo, row.depName, row.name,    row.mobile,
                                   row.idNo,  row.job,     row.company, row.mailBox,
                                   SignPanel::signTimeCell(row.isSigned, row.signTime), row.remark};
        for (int c = 0; c < 10; ++c) grid_->setItem(r, c, new QTableWidgetItem(cells[c]));
        ++r;
    }
    CountSign();
}

void TfrmQrCodeSign::CountSign()
{
    SignTotals t;
    if (!store_.totals(engine_->meetingId(), t)) {
        info(QStringLiteral("读取参会人员数据失败，请稍后再试！"));
        return;
    }
    lblTotal_->setText(QString::number(t.total));
    lblSigned_->setText(QString::number(t.signedIn));
    lblNotSigned_->setText(QString::number(t.total - t.signedIn));
    if (ctx_.settings.deptotal) ShowDepTotal();
}

void TfrmQrCodeSign::ShowDepTotal()
{
    QList<CategoryTotal> totals;
    if (!store_.categoryTotals(engine_->meetingId(), totals)) {
        info(QStringLiteral("读取参会人员分类数据失败，请稍后再试！"));
        return;
    }
    QList<SignPanel::CategoryCount> counts;
    for (const CategoryTotal &c : totals) counts.append({c.depName, c.participants, c.signedIn});
    pnlCategory_->setFixedHeight(SignPanel::categoryPanelHeight(static_cast<int>(counts.size())));
    lblCategory_->setText(SignPanel::categoryPanelText(counts));
}

void TfrmQrCodeSign::addPerson()
{
    if (!Rights::granted(rights(), RightEditPersons)) {
        showDenied();
        return;
    }
    info(QStringLiteral("人员录入功能尚未安装！"));
}

void TfrmQrCodeSign::undoSignIn()
{
    if (!Rights::granted(rights(), RightEditPersons)) {
        showDenied();
        return;
    }
    const int row = grid_->currentRow();
    const QTableWidgetItem *item = row >= 0 ? grid_->item(row, 0) : nullptr;
    const QString empNo = item ? item->text() : QString();
    if (empNo.isEmpty()) {
        info(QStringLiteral("对不起，请先选择需要撤销签到的签到人员！"));
        return;
    }
    const int meeting = engine_->meetingId();
    // The undo changes the row only while it is signed, so it is its own check.
    switch (store_.undo(meeting, empNo)) {
    case WriteResult::Changed:
        info(QStringLiteral("撤销签到成功！"));
        ShowIsSign();
        break;
    case WriteResult::Unchanged:
        info(QStringLiteral("对不起，该参会人员还未签到不能撤销！"));
        break;
    case WriteResult::Error:
        info(QStringLiteral("对不起，撤销签到失败，请稍后再试！"));
        break;
    }
}

void TfrmQrCodeSign::chooseFilter(int index)
{
    if (!Rights::granted(rights(), RightFilter)) {
        ctx_.messenger().ask(filterDeniedText(), QString(), MsgIcon::NoIcon, MsgButton::Ok);
        if (QAbstractButton *previous = showGroup_->button(static_cast<int>(filter_))) previous->setChecked(true);
        return;
    }
    filter_ = SignPanel::filterAt(index);
    ShowIsSign();
}

void TfrmQrCodeSign::movePage(SignPanel::PageMove m)
{
    const int next = SignPanel::movePage(m, currentPage_, allPages_);
    if (next == currentPage_) return;
    currentPage_ = next;
    ShowIsSign();
}

void TfrmQrCodeSign::showPicture(QLabel *box, const QByteArray &blob)
{
    const SignPanel::Picture p = SignPanel::readPicture(blob);
    box->clear();
    if (p.image.isNull()) {
        box->setText(p.caption);
    } else {
        box->setPixmap(QPixmap::fromImage(p.image));
    }
}

void TfrmQrCodeSign::personFound(const SignPerson &p)
{
    const QString values[FieldCount] = {p.empNo,   p.name,    p.depName, p.mobile, p.company,
                                        p.job,     p.mailBox, p.idNo,    p.groupNo};
    for (int i = 0; i < FieldCount; ++i) personLabels_[i]->setText(values[i]);
    showPicture(photo_, p.photo);
    showPicture(qrImage_, p.qrCodeImg);
}

void TfrmQrCodeSign::refreshList() { ShowIsSign(); }

void TfrmQrCodeSign::statusText(const QString &text) { lblStatus_->setText(text); }

void TfrmQrCodeSign::codeDone()
{
    // The box was emptied when the code was taken; what it holds now was typed since (the next code).
    edtCode_->setFocus();
}

void TfrmQrCodeSign::signFinished(const SignOutcome &outcome)
{
    lastOutcome_ = outcome;
    emit codeFinished(outcome);
    if (deleteWhenIdle_) QTimer::singleShot(0, this, [this] { deleteLater(); });
}

void TfrmQrCodeSign::closeEvent(QCloseEvent *e)
{
    if (engine_->busy()) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

bool TfrmQrCodeSign::event(QEvent *e)
{
    if (e->type() == QEvent::DeferredDelete && engine_->busy()) {
        deleteWhenIdle_ = true;
        return true;
    }
    return QWidget::event(e);
}
