/*
 * Builds the sign-in form and ties its controls to the sign-in engine and the participant store. A
 * code goes through takeSettings(), which refreshes the engine's options, and submit(); the engine
 * answers through the SignInView methods near the end, which fill the person panel, reload the
 * list and publish the outcome. List changes meet in ShowIsSign(), which reads one page by
 * meeting, filter and page number and then goes on to the totals and categories. A sign-in can
 * still be running when other events arrive, so closing, freeing and option changes look at busy()
 * first.
 */
#include "signin/sign_desk_base.h"

#include "app/app_context.h"
#include "app/form_widgets.h"
#include "app/messenger.h"
#include "app/rights.h"
#include "persons/person_editor.h"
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
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

// Rights positions the desk looks at.
constexpr int RightEditPersons = 2;  // "录入人员", "撤销签到"
constexpr int RightFilter = 9;       // "显示内容"
constexpr int RightTotals = 11;      // the totals group

const QString kCaption = QStringLiteral("提示");

}  // namespace

SignDeskTexts SignDeskTexts::codeDesk()
{
    SignDeskTexts t;
    t.codeCaption = QStringLiteral("编号：");
    t.meetingsFailed = QStringLiteral("读取活动信息失败，请稍后再试！");
    t.listFailed = QStringLiteral("从服务器读取人员列表失败，请稍后再试！");
    t.totalsFailed = QStringLiteral("读取参会人员数据失败，请稍后再试！");
    // Only makes buildUi() create the panel; the `deptotal` setting decides whether it is shown
    // and filled.
    t.categoryPanel = true;
    return t;
}

namespace {

QString filterDeniedText()
{
    return QStringLiteral("对不起，您的操作账号权限不足，请联系系统管理员！");
}

// A value of the person panel; the text can be selected with the mouse so that the operator can
// copy a number from it.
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
    // The 0 stands until the first successful CountSign().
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

SignDeskBase::SignDeskBase(AppContext &ctx, const SignDeskPorts &ports, const SignDeskTexts &texts, QWidget *parent)
    : QWidget(parent), ctx_(ctx), ports_(ports), texts_(texts), store_(ctx.dba)
{
    setWindowTitle(QStringLiteral("人员签到"));
    setWindowFlag(Qt::FramelessWindowHint);

    // adjustOptions() cannot take part here, because a virtual call from a constructor reaches
    // only the base version. takeSettings() applies it later, before the engine is started.
    engine_ = std::make_unique<SignInEngine>(store_, ctx_.messenger(), SignInOptions::fromSettings(ctx_.settings));
    engine_->setView(this);
    engine_->setLookup(ports_.lookup);

    // A port given by the caller wins; otherwise the desk makes its own and keeps it in a
    // unique_ptr. The engine gets a plain pointer either way, so the object must stay alive for as
    // long as the engine may use it. The SMS notifier, badge gate and participants' window below
    // follow the same pattern.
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

    BadgeGate *gate = ports_.badgeGate;
    if (!gate) {
        ownGate_ = std::make_unique<printing::DialogBadgeGate>(ctx_, this, ports_.badgeDialog);
        gate = ownGate_.get();
    }
    engine_->setBadgeGate(gate);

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
    // The groups are hidden, not left out, so CountSign() and chooseFilter() can use their widgets
    // without a null check.
    if (!Rights::granted(rights(), RightTotals)) ui_.gbTotals->hide();
    if (!Rights::granted(rights(), RightFilter)) ui_.rgShow->hide();
    // Needs the combo box, so it must follow buildUi(). A failed read shows its message while the
    // desk is still being constructed.
    FillCbbMeeting();
}

SignDeskBase::~SignDeskBase()
{
    // Stopped before anything else is taken apart, so that paired codes do not keep coming in
    // during the teardown.
    if (listener_) listener_->stop();
    // The engine must not call back into a half-destroyed view.
    engine_->setView(nullptr);
    // Closes and frees the desk's own participants' window here, ahead of the remaining members.
    // With a port in its place the pointer is null and this does nothing.
    ownScreen_.reset();
}

// Creates the widgets from top to bottom and connects them last, when the pointers in ui_ that
// connectControls() uses are set.
void SignDeskBase::buildUi()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);

    // Top bar.
    auto *top = new QHBoxLayout;
    auto *codeCol = new QGridLayout;
    codeCol->addWidget(new QLabel(QStringLiteral("选择会议："), this), 0, 0);
    ui_.cbbMeeting = new QComboBox(this);
    ui_.cbbMeeting->setMinimumWidth(260);
    codeCol->addWidget(ui_.cbbMeeting, 0, 1);
    codeCol->addWidget(new QLabel(texts_.codeCaption, this), 1, 0);
    ui_.edtCode = new QLineEdit(this);
    codeCol->addWidget(ui_.edtCode, 1, 1);
    ui_.lblStatus = new QLabel(this);
    ui_.lblStatus->setStyleSheet(QStringLiteral("color: red;"));
    codeCol->addWidget(ui_.lblStatus, 2, 1);
    top->addLayout(codeCol);
    topBar_ = top;

    ui_.btnStart = new QPushButton(QStringLiteral("开始签到"), this);
    ui_.btnEnd = new QPushButton(QStringLiteral("结束签到"), this);
    ui_.btnEnd->setEnabled(false);
    ui_.btnAddEmp = new QPushButton(QStringLiteral("录入人员"), this);
    ui_.btnUndo = new QPushButton(QStringLiteral("撤销签到"), this);
    for (QPushButton *b : {ui_.btnStart, ui_.btnEnd, ui_.btnAddEmp, ui_.btnUndo}) {
        // Inside a QDialog a push button is auto-default and would react to Enter. Enter belongs
        // to the number box, where it submits the code.
        b->setAutoDefault(false);
        top->addWidget(b);
    }

    ui_.rgShow = new QGroupBox(QStringLiteral("显示内容"), this);
    auto *rgLayout = new QHBoxLayout(ui_.rgShow);
    ui_.showGroup = new QButtonGroup(this);
    const QStringList captions = SignPanel::filterCaptions();
    for (int i = 0; i < static_cast<int>(std::size(ui_.showChoices)); ++i) {
        // value() gives an empty caption if the list is shorter than the array, where at() would
        // assert.
        auto *rb = new QRadioButton(captions.value(i), ui_.rgShow);
        ui_.showChoices[i] = rb;
        // The id is the position in the group; idClicked passes it to chooseFilter(), so captions
        // and ids must keep the same order.
        ui_.showGroup->addButton(rb, i);
        rgLayout->addWidget(rb);
    }
    ui_.showGroup->button(0)->setChecked(true);
    top->addWidget(ui_.rgShow);
    top->addStretch(1);
    root->addLayout(top);

    // Left panel and the list.
    auto *middle = new QHBoxLayout;
    auto *left = new QFrame(this);
    left->setFrameShape(QFrame::StyledPanel);
    left->setFixedWidth(420);
    auto *leftGrid = new QGridLayout(left);
    // One caption for each PersonField, in enum order. personFound() fills the labels by the same
    // index, so a new field has to be added to the enum, here and there together.
    const char *captionsLeft[FieldCount] = {"编号：", "姓名：", "类别：",     "手机号：", "单位：",
                                            "职务：", "邮箱：", "身份证号：", "座位号："};
    for (int i = 0; i < FieldCount; ++i) {
        leftGrid->addWidget(new QLabel(QString::fromUtf8(captionsLeft[i]), left), i, 0, Qt::AlignRight);
        ui_.personLabels[i] = valueLabel(left);
        leftGrid->addWidget(ui_.personLabels[i], i, 1);
    }
    // FieldCount is 9, so the values take grid rows 0 to 8, the pictures row 9, and the empty row
    // 10 below them takes the spare height.
    leftGrid->addWidget(new QLabel(QStringLiteral("头像："), left), FieldCount, 0, Qt::AlignRight | Qt::AlignTop);
    auto *pictures = new QHBoxLayout;
    ui_.photo = new QLabel(QStringLiteral("(照片)"), left);
    ui_.photo->setFixedSize(160, 200);
    ui_.photo->setScaledContents(true);
    ui_.photo->setAlignment(Qt::AlignCenter);
    ui_.photo->setFrameShape(QFrame::Panel);
    ui_.qrImage = new QLabel(QStringLiteral("(二维码)"), left);
    ui_.qrImage->setFixedSize(148, 148);
    // The photo is stretched to its box, but the QR image keeps its own pixels, as scaling could
    // blur the modules a scanner has to read.
    ui_.qrImage->setScaledContents(false);
    ui_.qrImage->setAlignment(Qt::AlignCenter);
    ui_.qrImage->setFrameShape(QFrame::Panel);
    pictures->addWidget(ui_.photo, 0, Qt::AlignTop);
    pictures->addWidget(ui_.qrImage, 0, Qt::AlignTop);
    leftGrid->addLayout(pictures, FieldCount, 1);
    leftGrid->setRowStretch(FieldCount + 1, 1);
    middle->addWidget(left);

    pageModel_ = new SignInPageModel(this);
    ui_.grid = new QTableView(this);
    ui_.grid->setModel(pageModel_);
    // Column widths keep their proportions but grow with the font, so that a sign-in time fits its column.
    const int widths[SignInPageModel::ColumnCount] = {64, 64, 64, 90, 120, 64, 200, 120, 120, 80};
    // 120 is the base width of the sign-time column, and 12 pixels are added as a margin. If the
    // sample time measures 138 pixels, the scale is (138 + 12) / 120 = 1.25, so a 64 column
    // becomes 80 and the 200 one 250. At 100 pixels the quotient is below 1, and max() keeps the
    // base widths.
    const double scale =
        std::max(1.0, (ui_.grid->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31 23:59:59")) + 12) / 120.0);
    for (int c = 0; c < SignInPageModel::ColumnCount; ++c)
        ui_.grid->setColumnWidth(c, static_cast<int>(widths[c] * scale));
    ui_.grid->setWordWrap(false);
    ui_.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_.grid->setSelectionMode(QAbstractItemView::SingleSelection);
    ui_.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_.grid->verticalHeader()->setVisible(false);
    middle->addWidget(ui_.grid, 1);
    root->addLayout(middle, 1);

    // Per-category totals (only on desks that have the panel).
    if (texts_.categoryPanel) buildCategoryPanel(root);

    // Bottom edge: pages, page buttons, totals.
    buildBottom(root);
    connectControls();
}

void SignDeskBase::buildCategoryPanel(QVBoxLayout *root)
{
    ui_.pnlCategory = new QFrame(this);
    ui_.pnlCategory->setFrameShape(QFrame::StyledPanel);
    auto *catLayout = new QVBoxLayout(ui_.pnlCategory);
    catLayout->setContentsMargins(4, 0, 4, 0);
    ui_.lblCategory = new QLabel(QStringLiteral("人员分类签到人数统计"), ui_.pnlCategory);
    ui_.lblCategory->setStyleSheet(QStringLiteral("color: blue;"));
    catLayout->addWidget(ui_.lblCategory);
    // Starts at the height for no categories; ShowDepTotal() sets it again from the number it
    // reads.
    ui_.pnlCategory->setFixedHeight(SignPanel::categoryPanelHeight(0));
    ui_.pnlCategory->setVisible(ctx_.settings.deptotal);
    root->addWidget(ui_.pnlCategory);
}

void SignDeskBase::buildBottom(QVBoxLayout *root)
{
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("总共："), this));
    ui_.edtAllPages = formwidgets::pageBox(this);
    bottom->addWidget(ui_.edtAllPages);
    bottom->addWidget(new QLabel(QStringLiteral("页"), this));
    bottom->addWidget(new QLabel(QStringLiteral("当前："), this));
    ui_.edtCurrentPage = formwidgets::pageBox(this);
    bottom->addWidget(ui_.edtCurrentPage);
    bottom->addWidget(new QLabel(QStringLiteral("页"), this));
    const char *pageCaptions[4] = {"首页", "上一页", "下一页", "末页"};
    for (int i = 0; i < 4; ++i) {
        ui_.pageButtons[i] = new QPushButton(QString::fromUtf8(pageCaptions[i]), this);
        ui_.pageButtons[i]->setAutoDefault(false);
        bottom->addWidget(ui_.pageButtons[i]);
        // The button's position is cast to PageMove, so the captions must stay in that enum's
        // order. The lambda copies the value, since the loop variable is gone by the time of a
        // click.
        const auto move = static_cast<SignPanel::PageMove>(i);
        connect(ui_.pageButtons[i], &QPushButton::clicked, this, [this, move] { movePage(move); });
    }
    bottom->addStretch(1);
    ui_.gbTotals = new QGroupBox(this);
    auto *totals = new QHBoxLayout(ui_.gbTotals);
    ui_.lblTotal = countLabel(ui_.gbTotals);
    ui_.lblSigned = countLabel(ui_.gbTotals);
    ui_.lblNotSigned = countLabel(ui_.gbTotals);
    totals->addWidget(new QLabel(QStringLiteral("参会总人数："), ui_.gbTotals));
    totals->addWidget(ui_.lblTotal);
    totals->addWidget(new QLabel(QStringLiteral("已签到："), ui_.gbTotals));
    totals->addWidget(ui_.lblSigned);
    totals->addWidget(new QLabel(QStringLiteral("未签到："), ui_.gbTotals));
    totals->addWidget(ui_.lblNotSigned);
    bottom->addWidget(ui_.gbTotals);
    root->addLayout(bottom);
}

void SignDeskBase::connectControls()
{
    connect(ui_.btnStart, &QPushButton::clicked, this, &SignDeskBase::startSignIn);
    connect(ui_.btnEnd, &QPushButton::clicked, this, &SignDeskBase::endSignIn);
    connect(ui_.btnAddEmp, &QPushButton::clicked, this, &SignDeskBase::addPerson);
    connect(ui_.btnUndo, &QPushButton::clicked, this, &SignDeskBase::undoSignIn);
    connect(ui_.edtCode, &QLineEdit::returnPressed, this, &SignDeskBase::submitCode);
    connect(ui_.showGroup, &QButtonGroup::idClicked, this, &SignDeskBase::chooseFilter);
}

// With no operator logged in this is an empty string, so callers can pass it on without checking
// for null.
QString SignDeskBase::rights() const
{
    return ctx_.a_Operator ? ctx_.a_Operator->f_Rights() : QString();
}

void SignDeskBase::showDenied()
{
    ctx_.messenger().ask(Rights::deniedText(), QString(), MsgIcon::NoIcon, MsgButton::Ok);
}

void SignDeskBase::info(const QString &text)
{
    ctx_.messenger().info(text, kCaption);
}

void SignDeskBase::FillCbbMeeting()
{
    QList<MeetingItem> meetings;
    if (!store_.openMeetings(meetings)) {
        info(texts_.meetingsFailed);
        return;
    }
    // Cleared only after a successful read, so a failed one leaves the earlier choices in the box.
    // Each title carries its meeting id as item data, which startSignIn() reads back.
    ui_.cbbMeeting->clear();
    for (const MeetingItem &m : meetings) ui_.cbbMeeting->addItem(m.title, m.id);
    if (ui_.cbbMeeting->count() > 0) ui_.cbbMeeting->setCurrentIndex(0);
}

// Starts the chosen meeting on the engine and, only when that succeeds, switches the buttons,
// list, second window and listener over. A refused start leaves all of these as they were.
void SignDeskBase::startSignIn()
{
    // The index is -1 when the box holds no meeting; the press is then ignored without a message.
    if (ui_.cbbMeeting->currentIndex() < 0) return;
    const int id = ui_.cbbMeeting->currentData().toInt();
    // Must come before start(), so that the sign-in begins with the current settings.
    takeSettings();
    if (!engine_->start(id)) return;
    ctx_.settings.CurrentMeetingId = id;

    // Without a gateway the confirmations are skipped; said once here instead of after every person.
    const SmsNotifier *sms = ports_.sms ? ports_.sms : ownSms_.get();
    // sms is whichever notifier the engine was given, the port's or the desk's own. The message
    // does not stop the start.
    if (ctx_.settings.SmsNotice && sms && !sms->configured()) {
        info(QStringLiteral("未设置短信网关地址，签到时不发送短信。"));
    }

    ui_.btnStart->setEnabled(false);
    ui_.btnEnd->setEnabled(true);
    // Reads the engine's meeting id, so it has to follow a successful start().
    ShowIsSign();
    // ownScreen_ is null when a port replaces the window; the port is then not opened from here.
    if (ctx_.settings.IsShowScreen && ownScreen_) ownScreen_->open();

    startPairedListener();
    ui_.edtCode->setFocus();
    signInStarted();
}

void SignDeskBase::startPairedListener()
{
    // Listens from the first start while the pairing password is set; a changed password or port
    // takes effect at the next start, and an emptied password stops it.
    const PairedCodeListener::Config config = PairedCodeListener::configFrom(ctx_.settings);
    if (config.password.isEmpty()) {
        if (listener_) listener_->stop();
        return;
    }
    // A listener already running on the same password and port is left alone, so pressing start
    // again does not interrupt it. A change in either one falls through to a new start() below.
    if (listener_ && listener_->isListening() && config.password == pairedPassword_ && config.port == pairedPort_) {
        return;
    }
    // Made and connected once, then reused for later starts. Connecting at every start would
    // deliver each paired code several times.
    if (!listener_) {
        listener_ = std::make_unique<PairedCodeListener>();
        connect(listener_.get(), &PairedCodeListener::codeReceived, this, &SignDeskBase::submitPairedCode);
    }
    // Stored before the result of start() is known. The check above also asks isListening(), so a
    // stored pair alone does not count as a running listener.
    pairedPassword_ = config.password;
    pairedPort_ = config.port;
    // A failure is only reported; signing in at the desk itself goes on without the listener.
    if (!listener_->start(config)) info(QStringLiteral("手机签到服务无法启动：") + listener_->lastError());
}

Feedback *SignDeskBase::feedback() const
{
    return ports_.feedback ? ports_.feedback : ownFeedback_.get();
}

bool SignDeskBase::endOnEngine()
{
    return engine_->end();
}

// Mirrors startSignIn(): when the engine refuses, buttons and window stay as they are. The paired
// listener is not stopped here; that is left to an empty password at the next start, or to the
// destructor.
void SignDeskBase::endSignIn()
{
    if (!endOnEngine()) return;
    ui_.btnStart->setEnabled(true);
    ui_.btnEnd->setEnabled(false);
    if (ownScreen_) ownScreen_->close();
    signInEnded();
}

void SignDeskBase::takeSettings()
{
    // The settings dialog may have changed them since; a running sign-in keeps what it started with.
    if (engine_->busy()) return;
    // Settings first, the desk's own changes second, so that a derived desk has the last word.
    SignInOptions options = SignInOptions::fromSettings(ctx_.settings);
    adjustOptions(options);
    engine_->setOptions(options);
}

void SignDeskBase::submitCode()
{
    // Has no effect while an earlier code is still running, so a code scanned in the meantime
    // cannot change the options under it.
    takeSettings();
    // The code leaves the box at once: while its sign-in waits (a message box, the badge dialog, the
    // SMS wait) the scanner may type the next one, which must start in an empty box.
    const QString code = ui_.edtCode->text();
    // Blank text stays in the box but is still submitted, which leaves the answer to the engine.
    if (!trimmed(code).isEmpty()) ui_.edtCode->clear();
    engine_->submit(code, CodeSource::Typed);
}

// Takes the same road as a typed code but leaves the number box alone, since the operator may be
// halfway through a number there.
void SignDeskBase::submitPairedCode(const QString &code)
{
    takeSettings();
    engine_->submit(code, CodeSource::PairedApp);
}

// Reloads the current page for the current filter, then the totals. The grid and page boxes are
// emptied first, so a failed read shows an empty list instead of rows from an earlier state.
void SignDeskBase::ShowIsSign()
{
    pageModel_->clear();
    ui_.edtAllPages->clear();
    ui_.edtCurrentPage->clear();

    ParticipantPage page;
    if (!store_.page(engine_->meetingId(), filter_, currentPage_, page)) {
        info(texts_.listFailed);
        return;
    }
    // Kept as a member because movePage() works out its target from it without reading the store
    // again.
    allPages_ = page.allPages;
    ui_.edtAllPages->setText(QString::number(allPages_));
    ui_.edtCurrentPage->setText(QString::number(currentPage_));

    pageModel_->setPage(page);
    CountSign();
}

// Fills the three counters; the not-signed figure is derived, so 120 participants with 45 signed
// in give 75. When the read fails the labels keep their earlier numbers.
void SignDeskBase::CountSign()
{
    SignTotals t;
    if (!store_.totals(engine_->meetingId(), t)) {
        info(texts_.totalsFailed);
        return;
    }
    ui_.lblTotal->setText(QString::number(t.total));
    ui_.lblSigned->setText(QString::number(t.signedIn));
    ui_.lblNotSigned->setText(QString::number(t.total - t.signedIn));
    if (ctx_.settings.deptotal && ui_.pnlCategory) ShowDepTotal();
}

void SignDeskBase::ShowDepTotal()
{
    // Checked here as well as in CountSign(), because this method is public and a desk without the
    // panel has a null pointer.
    if (!ui_.pnlCategory) return;
    QList<CategoryTotal> totals;
    if (!store_.categoryTotals(engine_->meetingId(), totals)) {
        info(QStringLiteral("读取参会人员分类数据失败，请稍后再试！"));
        return;
    }
    QList<SignPanel::CategoryCount> counts;
    for (const CategoryTotal &c : totals) counts.append({c.depName, c.participants, c.signedIn});
    // The height follows the number of categories, so it is set together with the text on every
    // refresh.
    ui_.pnlCategory->setFixedHeight(SignPanel::categoryPanelHeight(static_cast<int>(counts.size())));
    ui_.lblCategory->setText(SignPanel::categoryPanelText(counts));
}

void SignDeskBase::addPerson()
{
    // Runs even when the rights check then refuses, so an override must not assume that the editor
    // will open.
    aboutToAddPerson();
    if (!Rights::granted(rights(), RightEditPersons)) {
        showDenied();
        return;
    }
    // The new person is signed in to the desk's meeting, the one kept after "结束签到" too.
    const PersonEditorRequest request{PersonEditorMode::AddAtDesk, QString(), engine_->meetingId()};
    bool execute = false;
    if (ports_.personEditor) {
        execute = ports_.personEditor(ctx_, this, request);
    } else {
        PersonPorts persons;
        // The editor gets the same feedback object as the engine, so both use one source of
        // sounds.
        persons.feedback = ports_.feedback ? ports_.feedback : ownFeedback_.get();
        execute = runPersonEditor(ctx_, this, request, persons);
    }
    // The list and totals are read again only when the editor reports true.
    if (execute) ShowIsSign();
}

void SignDeskBase::undoSignIn()
{
    if (!Rights::granted(rights(), RightEditPersons)) {
        showDenied();
        return;
    }
    // The grid shows pageModel_ directly, with no sorting proxy between, so the view's row number
    // is also the row in the page. Without a current row empNo stays empty and the operator is
    // asked to choose one.
    const QModelIndex current = ui_.grid->currentIndex();
    const QString empNo = current.isValid() ? pageModel_->row(current.row()).empNo : QString();
    if (empNo.isEmpty()) {
        info(QStringLiteral("对不起，请先选择需要撤销签到的签到人员！"));
        return;
    }
    const int meeting = engine_->meetingId();
    // The undo changes the row only while it is signed, so it is its own check.
    switch (store_.undo(meeting, empNo)) {
    case WriteResult::Changed:
        info(QStringLiteral("撤销签到成功！"));
        // Reads the page again, which also brings the signed and not-signed counters up to date.
        ShowIsSign();
        break;
    // The list on screen can be older than the database, so this may come up for a row that still
    // looks signed.
    case WriteResult::Unchanged:
        info(QStringLiteral("对不起，该参会人员还未签到不能撤销！"));
        break;
    case WriteResult::Error:
        info(QStringLiteral("对不起，撤销签到失败，请稍后再试！"));
        break;
    }
}

void SignDeskBase::chooseFilter(int index)
{
    // The group is already hidden without this right; the check here also covers direct calls and
    // rights that changed after the desk was built.
    if (!Rights::granted(rights(), RightFilter)) {
        ctx_.messenger().ask(filterDeniedText(), QString(), MsgIcon::NoIcon, MsgButton::Ok);
        // The click has already moved the mark, so it is put back on the filter in force.
        // setChecked() does not emit idClicked, so this does not call chooseFilter() again. The
        // cast relies on the SignFilter values being equal to the button ids.
        if (QAbstractButton *previous = ui_.showGroup->button(static_cast<int>(filter_))) previous->setChecked(true);
        return;
    }
    filter_ = SignPanel::filterAt(index);
    ShowIsSign();
}

void SignDeskBase::movePage(SignPanel::PageMove m)
{
    const int next = SignPanel::movePage(m, currentPage_, allPages_);
    // At the first or last page the target can equal the current page; the store is then not read.
    if (next == currentPage_) return;
    currentPage_ = next;
    ShowIsSign();
}

// Shows the decoded image or, when there is none, the caption that readPicture() gives in its
// place. Either way the previous person's picture is gone.
void SignDeskBase::showPicture(QLabel *box, const QByteArray &blob)
{
    const SignPanel::Picture p = SignPanel::readPicture(blob);
    box->clear();
    if (p.image.isNull()) {
        box->setText(p.caption);
    } else {
        box->setPixmap(QPixmap::fromImage(p.image));
    }
}

void SignDeskBase::personFound(const SignPerson &p)
{
    // In PersonField order, matching the captions in buildUi(): index 2 is the category and index
    // 8 the seat number.
    const QString values[FieldCount] = {p.empNo, p.name,    p.depName, p.mobile, p.company,
                                        p.job,   p.mailBox, p.idNo,    p.groupNo};
    for (int i = 0; i < FieldCount; ++i) ui_.personLabels[i]->setText(values[i]);
    showPicture(ui_.photo, p.photo);
    showPicture(ui_.qrImage, p.qrCodeImg);
}

// Keeps the page and filter, so the person just signed in may be on a page that is not shown.
void SignDeskBase::refreshList()
{
    ShowIsSign();
}

void SignDeskBase::statusText(const QString &text)
{
    ui_.lblStatus->setText(text);
}

void SignDeskBase::codeDone()
{
    // The box was emptied when the code was taken; what it holds now was typed since (the next code).
    ui_.edtCode->setFocus();
}

void SignDeskBase::signFinished(const SignOutcome &outcome)
{
    // Stored first, so that the hook and the slots of codeFinished can already read lastOutcome().
    lastOutcome_ = outcome;
    outcomeArrived(outcome);
    emit codeFinished(outcome);
    // The engine is still on the call stack here, so the deletion waits for the event loop. If
    // another code is running by then, event() holds it back again and the next finish retries.
    // With `this` as context the timer is dropped if the desk goes earlier.
    if (deleteWhenIdle_) QTimer::singleShot(0, this, [this] { deleteLater(); });
}

void SignDeskBase::closeEvent(QCloseEvent *e)
{
    if (engine_->busy()) {
        // An ignored event makes QWidget::close() return false, which tells the caller that the
        // desk stayed open.
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

bool SignDeskBase::event(QEvent *e)
{
    // deleteLater() arrives as this event, and returning true without passing it on keeps the
    // object alive; a plain delete does not come through here. The type is tested first because
    // setWindowTitle() in the constructor already sends events before engine_ exists.
    if (e->type() == QEvent::DeferredDelete && engine_->busy()) {
        deleteWhenIdle_ = true;
        return true;
    }
    return QWidget::event(e);
}
