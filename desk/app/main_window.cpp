/*
 * Builds the main window and steers the run from login to exit. Toolbar and menu actions go
 * through a rights or role check where one applies, then reach open(), which asks the screen
 * factory whether to dock the screen or run it modally. Docked screens are kept one per command in
 * docked_, and closing, restoring and shutting down all work through that table. The context's
 * shutdown flag is the shared signal that the program is ending: it silences the connection-lost
 * handling and skips the exit question. A restore must be bracketed by beforeRestore and
 * afterRestore.
 */
#include "app/main_window.h"

#include "app/app_context.h"
#include "app/command_icons.h"
#include "app/messenger.h"
#include "app/rights.h"
#include "util/text.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QWidgetItem>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace {

TfrmMain *g_instance = nullptr;

QString label(const char *s)
{
    return QString::fromUtf8(s);
}

// The stack of docked screens. Only the screen on top counts for its size: the screens beneath it are
// hidden, and a large one among them must not keep a small one from fitting the window.
class DockStack : public QStackedWidget {
public:
    explicit DockStack(QWidget *parent) : QStackedWidget(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // The size hints depend on the top screen, so a change of screen must tell the layouts
        // above to read them again.
        connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
    }
    // What the top screen asks for, as a layout reads it (with its size policy and minimum size).
    QSize sizeHint() const override { return currentWidget() ? QWidgetItem(currentWidget()).sizeHint() : QSize(0, 0); }
    QSize minimumSizeHint() const override
    {
        return currentWidget() ? QWidgetItem(currentWidget()).minimumSize() : QSize(0, 0);
    }
};

// Glyph shown on each toolbar icon.
const char *const kGlyphs[11] = {"类", "人", "会", "签", "奖", "信", "记", "统", "设", "项", "退"};

}  // namespace

// The caption is also the key by which runTool finds the entry and its command, so a caption
// changed here must change there too. The position pairs each entry with its glyph in kGlyphs and
// its icon colour.
const TfrmMain::ToolEntry TfrmMain::kToolEntries[11] = {
    {"人员类别", 8},  {"人员信息", 2}, {"会议信息", 3}, {"会议签到", 4}, {"活动抽奖", 0}, {"短信群发", 5},
    {"发送记录", 10}, {"签到统计", 6}, {"系统设置", 7}, {"奖项设置", 0}, {"退出系统", 0},
};

QString TfrmMain::lostText()
{
    return QStringLiteral("不好意思，因服务器或网络原因，与中间件断开了！本程序无法继续运行！");
}

QString TfrmMain::domainMissingText()
{
    return QStringLiteral("读取使用单位信息失败，本程序无法继续运行！");
}

TfrmMain::TfrmMain(AppContext &ctx, QWidget *parent) : QMainWindow(parent), ctx_(ctx)
{
    g_instance = this;
    buildUi();

    urlOpener_ = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // The connection handle is kept so that shutDown() and the destructor can cut it before the
    // database is closed on purpose.
    lostConn_ = connect(&ctx_.conn, &DbConnection::disconnected, this, &TfrmMain::onDisconnected);

    connect(&clock_, &QTimer::timeout, this, &TfrmMain::tick);
    clock_.start(1000);
    // Fills the clock at once instead of after the first second. It writes to a status bar label,
    // so buildUi() must have run.
    tick();
}

// The docked screens are deleted here, while the window's members still exist. Left to the QWidget
// base destructor, they would go after docked_ and ui_ are gone.
TfrmMain::~TfrmMain()
{
    clock_.stop();
    QObject::disconnect(lostConn_);
    destroyDocked();
    // Clears the pointer only if it is still this window's: a window built later has already put
    // itself there.
    if (g_instance == this) {
        g_instance = nullptr;
    }
}

void TfrmMain::buildUi()
{
    setWindowTitle(UGlobalvar::title());
    resize(1200, 760);

    // The docked screens fill the client panel. The panel sits in a frameless scroll area so that a
    // screen needing more room than the window has gets scroll bars instead of growing the window:
    // the window keeps the size the user gave it whichever screens are docked.
    auto *client = new QScrollArea(this);
    client->setFrameShape(QFrame::NoFrame);
    // The panel grows with the window, and scroll bars appear only when the top screen's minimum
    // size exceeds the visible area.
    client->setWidgetResizable(true);
    client->setFocusPolicy(Qt::NoFocus);  // no tab stop of its own between the toolbar and the screen
    ui_.dockPanel = new DockStack(client);
    client->setWidget(ui_.dockPanel);
    setCentralWidget(client);

    buildToolbar();
    buildMenus();
    buildStatusBar();
}

void TfrmMain::buildToolbar()
{
    ui_.toolBar = new QToolBar(QStringLiteral("tlb1"), this);
    ui_.toolBar->setMovable(false);
    ui_.toolBar->setFloatable(false);
    ui_.toolBar->setIconSize(QSize(64, 64));
    ui_.toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, ui_.toolBar);

    QFont captionFont(QStringLiteral("微软雅黑"), 9);
    captionFont.setBold(true);

    int index = 0;
    for (const ToolEntry &e : kToolEntries) {
        if (index > 0) {
            ui_.toolBar->addSeparator();
        }
        const QString caption = label(e.caption);
        QAction *a = ui_.toolBar->addAction(commandIcon(index, label(kGlyphs[index])), caption);
        if (auto *b = qobject_cast<QToolButton *>(ui_.toolBar->widgetForAction(a))) {
            b->setFixedSize(71, 88);
            b->setFont(captionFont);
        }
        connect(a, &QAction::triggered, this, [this, caption] { runTool(caption); });
        ui_.toolActions.insert(caption, a);
        ++index;
    }
}

void TfrmMain::buildMenus()
{
    QMenu *sys = menuBar()->addMenu(QStringLiteral("系统设置"));
    // Connects the handler, files the action under its caption and returns it, so that the
    // administration entries can also be collected in adminActions.
    auto add = [this](QMenu *m, const QString &caption, auto handler) {
        QAction *a = m->addAction(caption);
        connect(a, &QAction::triggered, this, handler);
        ui_.menuActions.insert(caption, a);
        return a;
    };
    add(sys, QStringLiteral("修改登录密码"), [this] { open(Command::ChangePassword); });
    sys->addSeparator();
    ui_.adminActions << add(sys, QStringLiteral("部门设置"), [this] { openAdmin(Command::Departments); });
    ui_.adminActions << add(sys, QStringLiteral("角色设置"), [this] { openAdmin(Command::Roles); });
    ui_.adminActions << add(sys, QStringLiteral("操作员设置"), [this] { openAdmin(Command::Operators); });
    sys->addSeparator();
    ui_.adminActions << add(sys, QStringLiteral("数据库设置"), [this] { openAdmin(Command::DatabaseSet); });
    sys->addSeparator();
    add(sys, QStringLiteral("使用单位信息设置"), [this] { openDomainSet(); });
    sys->addSeparator();
    add(sys, QStringLiteral("退出"), [this] { close(); });

    QMenu *about = menuBar()->addMenu(QStringLiteral("关于我们"));
    add(about, QStringLiteral("帮助文档"), [this] { openHelp(); });
    about->addSeparator();
    add(about, QStringLiteral("关于软件"), [this] { open(Command::About); });

    // Nobody is logged in yet. applyOperator() enables these entries once the operator's role is
    // known.
    for (QAction *a : ui_.adminActions) {
        a->setEnabled(false);
    }
}

void TfrmMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setSizeGripEnabled(false);
    // A width of 0 marks the panel that takes the remaining space, here the clock.
    const int widths[4] = {380, 160, 280, 0};
    for (int i = 0; i < 4; ++i) {
        auto *l = new QLabel(bar);
        l->setAlignment(i == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        if (widths[i] > 0) {
            l->setFixedWidth(widths[i]);
            bar->addWidget(l);
        } else {
            l->setMinimumWidth(50);
            bar->addWidget(l, 1);
        }
        // A click on a label goes to the label and not to the bar, so each panel needs the filter
        // as well as the bar itself.
        l->installEventFilter(this);
        ui_.panels[i] = l;
    }
    bar->installEventFilter(this);
    ui_.panels[0]->setText(QStringLiteral("开发商：") + UGlobalvar::developerName());
}

void TfrmMain::tick()
{
    ui_.panels[3]->setText(QStringLiteral("系统时间：") + DateFmt::dateTime(QDateTime::currentDateTime()));
}

// Turns a left-button release on the status bar or one of its panels into a new start page.
// Returning true consumes the event, so the release is not handled a second time by the bar
// beneath the label. Everything else passes through unchanged.
bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const bool onBar = watched == statusBar() ||
                           std::find(std::begin(ui_.panels), std::end(ui_.panels), watched) != std::end(ui_.panels);
        if (onBar && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            stat1Click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TfrmMain::isAdmin() const
{
    return ctx_.a_Operator && ctx_.a_Operator->f_RoleId() == QLatin1String(AdminRoleId);
}

QString TfrmMain::rights() const
{
    return ctx_.a_Operator ? ctx_.a_Operator->f_Rights() : QString();
}

// Sets the administration entries both ways, so calling it again after a restore also takes them
// away from an operator whose role has changed.
void TfrmMain::applyOperator()
{
    setWindowTitle(UGlobalvar::title());
    ui_.panels[0]->setText(QStringLiteral("开发商：") + UGlobalvar::developerName());
    ui_.panels[1]->setText(QStringLiteral("操作员：") +
                           (ctx_.a_Operator ? ctx_.a_Operator->f_OperatorName() : QString()));
    const bool admin = isAdmin();
    for (QAction *a : ui_.adminActions) {
        a->setEnabled(admin);
    }
}

// The result replaces the record held before even when nothing is found, so after a false return
// a_Domain is null.
bool TfrmMain::readDomain()
{
    ctx_.a_Domain = TDomain::ReadFromDB(ctx_.dba, Cond::all());
    return ctx_.a_Domain != nullptr;
}

void TfrmMain::showDomain()
{
    ui_.panels[2]->setText(QStringLiteral("使用单位：") + (ctx_.a_Domain ? ctx_.a_Domain->f_DomainName() : QString()));
}

void TfrmMain::showDenied()
{
    if (ctx_.hasMessenger()) {
        ctx_.messenger().ask(Rights::deniedText(), QString(), MsgIcon::NoIcon, MsgButton::Ok);
    }
}

// An unknown caption does nothing. The rights check comes before any screen is made: "发送记录" needs
// position 10, while "活动抽奖" has 0 and skips the check. Sign-in and exit are missing from the
// command table because the first depends on a setting and the second closes the window.
void TfrmMain::runTool(const QString &caption)
{
    static const QHash<QString, Command> commands = {
        {QStringLiteral("人员类别"), Command::PersonCategories}, {QStringLiteral("人员信息"), Command::PersonList},
        {QStringLiteral("会议信息"), Command::Meetings},         {QStringLiteral("活动抽奖"), Command::Lottery},
        {QStringLiteral("短信群发"), Command::SmsMass},          {QStringLiteral("发送记录"), Command::SmsLog},
        {QStringLiteral("签到统计"), Command::SignReport},       {QStringLiteral("系统设置"), Command::SysSet},
        {QStringLiteral("奖项设置"), Command::LotterySet},
    };
    const ToolEntry *entry = nullptr;
    for (const ToolEntry &e : kToolEntries) {
        if (caption == label(e.caption)) {
            entry = &e;
        }
    }
    if (!entry) {
        return;
    }
    if (entry->rightPos > 0 && !Rights::granted(rights(), entry->rightPos)) {
        showDenied();
        return;
    }
    if (caption == QStringLiteral("退出系统")) {
        close();
    } else if (caption == QStringLiteral("会议签到")) {
        openSignIn();
    } else if (commands.contains(caption)) {
        open(commands.value(caption));
    }
}

// The setting SignWay picks the screen: 0 the code screen, 1 the ID card screen. Any other value
// opens nothing.
void TfrmMain::openSignIn()
{
    switch (ctx_.settings.SignWay) {
    case 0:
        open(Command::SignInCode);
        break;
    case 1:
        open(Command::SignInIdCard);
        break;
    default:
        break;
    }
}

// Checks the role again at the moment of use, so the rule does not rest on the menu entry being
// disabled.
void TfrmMain::openAdmin(Command c)
{
    if (!isAdmin()) {
        showDenied();
        return;
    }
    open(c);
}

void TfrmMain::openDomainSet()
{
    // Only a modal run that returned true refreshes the panel, and it is redrawn from the record
    // in the context without a read here.
    if (open(Command::DomainSet)) {
        showDomain();
    }
}

bool TfrmMain::open(Command c)
{
    switch (ctx_.screens.kind(c)) {
    case ScreenFactory::Kind::Docked:
        dock(c);
        return false;
    case ScreenFactory::Kind::Modal:
        // A modal run that gives no value counts as false, the same as one that was not confirmed.
        return ctx_.screens.runModal(c, ctx_, this).value_or(false);
    case ScreenFactory::Kind::None:
        break;
    }
    return false;
}

// There is at most one screen per command, but screens of different commands stay in the stack
// together, the newest on top. The old instance leaves the table before the new one is created, so
// if the factory returns null, the command has no docked screen afterwards.
QWidget *TfrmMain::dock(Command c)
{
    const int key = static_cast<int>(c);
    if (QPointer<QWidget> old = docked_.take(key); !old.isNull()) {
        // The old screen may be running the handler that got us here: hide it now, free it later.
        ui_.dockPanel->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    QWidget *w = ctx_.screens.createDocked(c, ctx_);
    if (!w) {
        return nullptr;
    }
    // The explicit Qt::Widget flag drops any window flags the screen was created with, so it is
    // embedded in the panel and does not float as a window.
    w->setParent(ui_.dockPanel, Qt::Widget);
    ui_.dockPanel->addWidget(w);
    ui_.dockPanel->setCurrentWidget(w);
    w->show();
    docked_.insert(key, w);
    return w;
}

QWidget *TfrmMain::docked(Command c) const
{
    return docked_.value(static_cast<int>(c)).data();
}

void TfrmMain::stat1Click()
{
    dock(Command::Welcome);
}

// The table is emptied first, so code run by a screen's destructor no longer finds the screens
// through docked(). The QPointers turn null if deleting one screen takes another with it, and
// deleting null does nothing. Unlike dock(), this deletes at once, so it must not be called from a
// docked screen's own handler.
void TfrmMain::destroyDocked()
{
    const auto screens = docked_.values();
    docked_.clear();
    for (const QPointer<QWidget> &w : screens) {
        delete w.data();
    }
}

void TfrmMain::openHelp()
{
    const QString path = ctx_.programFile(QStringLiteral("vtqd.html"));
    // The tests run in order: the file must exist, an opener must be set, and the opener must
    // report success. The first that fails leads to the message.
    const bool ok = QFileInfo(path).isFile() && urlOpener_ && urlOpener_(QUrl::fromLocalFile(path));
    if (!ok && ctx_.hasMessenger()) {
        ctx_.messenger().info(QStringLiteral("无法打开帮助文件：") + path, QStringLiteral("提示"));
    }
}

// The order matters. The flag and the disconnect come first, so closing the connection is not
// taken for a lost one. The screens go next, while the connection object and the operator and
// organisation records are still there for their destructors.
void TfrmMain::shutDown()
{
    ctx_.shutdown = true;
    clock_.stop();
    QObject::disconnect(lostConn_);
    destroyDocked();
    ctx_.closeConnection();
    ctx_.a_Operator.reset();
    ctx_.a_Domain.reset();
}

// Sends the close event directly instead of calling close(), so a screen that agrees is only asked
// and stays visible. A new event counts as accepted until a screen ignores it, and the first
// refusal ends the round.
bool TfrmMain::dockedScreensMayClose()
{
    for (const QPointer<QWidget> &w : docked_) {
        if (w.isNull()) continue;
        QCloseEvent ask;
        QCoreApplication::sendEvent(w.data(), &ask);
        if (!ask.isAccepted()) return false;
    }
    return true;
}

// Runs in two stages. The question is asked once, and closeConfirmed_ remembers the yes so that
// the retries below skip it. Then the screens are asked, and only when none refuses does
// shutDown() run. With no messenger the question cannot be answered, so the window stays open
// unless shutdown is already set.
void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (!ctx_.shutdown && !closeConfirmed_) {
        const bool ok = ctx_.hasMessenger() && ctx_.messenger().confirm(QStringLiteral("是否确认退出") +
                                                                            UGlobalvar::title() + QStringLiteral("？"),
                                                                        QStringLiteral("退出确认"));
        if (!ok) {
            event->ignore();
            return;
        }
        closeConfirmed_ = true;
    }
    if (!ctx_.shutdown && !dockedScreensMayClose()) {
        event->ignore();
        // Tries again after 100 ms through the event loop, which leaves the refusing screen time
        // to finish. With the window as context, the call is dropped if the window is destroyed
        // first.
        QTimer::singleShot(100, this, [this] { close(); });
        return;
    }
    shutDown();
    event->accept();
}

QString TfrmMain::massSendRunningText()
{
    return QStringLiteral("短信群发正在进行，请先停止发送后再还原！");
}

QString TfrmMain::operatorGoneText()
{
    return QStringLiteral("当前操作员在还原的数据中不存在，请重新登录！");
}

// False also when there is no runner or it has no such property, because an invalid QVariant
// converts to false.
bool TfrmMain::massSendRunning() const
{
    // The SMS area's runner says so through its "running" property; the window does not link that area.
    return ctx_.smsMass && ctx_.smsMass->property("running").toBool();
}

bool TfrmMain::beforeRestore()
{
    const auto refuseWhileSending = [this] {
        if (!massSendRunning()) return false;
        if (ctx_.hasMessenger()) ctx_.messenger().info(massSendRunningText(), QStringLiteral("提示"));
        return true;
    };
    if (refuseWhileSending()) return false;
    // A screen in the middle of a sign-in refuses to close; wait for it as closing the window does.
    while (!dockedScreensMayClose()) {
        // A nested event loop, not a sleep: the screen being waited for needs its events delivered
        // to finish its work.
        QEventLoop pause;
        QTimer::singleShot(100, &pause, &QEventLoop::quit);
        pause.exec();
        // The nested loop also delivers other events, such as a lost connection, which can end the
        // program during the wait.
        if (ctx_.shutdown) return false;
    }
    // A send may have been started from its screen while we waited.
    if (refuseWhileSending()) return false;
    destroyDocked();
    return true;
}

bool TfrmMain::reopenConnection()
{
    // The parameters are copied before close(), so reopening does not depend on what the closed
    // connection still holds.
    const Backend backend = ctx_.conn.backend();
    const QString file = ctx_.conn.filePath();
    const PgParams pg = ctx_.conn.pgParams();
    ctx_.conn.close();
    ctx_.isconnected = backend == Backend::SQLite ? ctx_.conn.openSqlite(file) : ctx_.conn.openPostgres(pg);
    return ctx_.isconnected;
}

// Each step needs the one before: the connection is reopened, the cached columns are dropped
// before the first read, and only then are the organisation and the operator read from the
// restored data.
bool TfrmMain::afterRestore()
{
    if (ctx_.shutdown) return false;
    if (!reopenConnection()) {
        // A failed reopening is treated like a lost connection: message, then exit code 1.
        onDisconnected();
        return false;
    }
    ctx_.dba.forgetColumns();
    if (!readDomain()) {
        // Set before the message because the box runs its own event loop, and a disconnect
        // arriving meanwhile must not bring up a second message.
        ctx_.shutdown = true;
        if (ctx_.hasMessenger()) ctx_.messenger().error(domainMissingText(), QStringLiteral("错误信息"));
        shutDown();
        QCoreApplication::exit(1);
        return false;
    }
    showDomain();
    const QString id = ctx_.a_Operator ? ctx_.a_Operator->f_OperatorId() : QString();
    // The match ignores case, so an operator logged in as "ADMIN" is found in a restored row
    // "admin". An empty id skips the query and counts as not found.
    std::unique_ptr<TOperator> op =
        id.isEmpty() ? nullptr
                     : TOperator::ReadFromDB(ctx_.dba, Cond(QStringLiteral("lower(OperatorId) = lower(?)"), {id}));
    if (!op) {
        if (ctx_.hasMessenger()) ctx_.messenger().info(operatorGoneText(), QStringLiteral("提示"));
        shutDown();
        QCoreApplication::exit(0);
        return false;
    }
    // The new record must be in place before applyOperator(), which takes the name and role from
    // the context.
    ctx_.a_Operator = std::move(op);
    applyOperator();
    stat1Click();
    return true;
}

// The flag is set before the message, so a second signal arriving while the box is open returns at
// once. The docked screens are left standing here for the destructor or shutDown() to free.
void TfrmMain::onDisconnected()
{
    if (ctx_.shutdown) {
        return;
    }
    ctx_.shutdown = true;
    lost_ = true;
    clock_.stop();
    if (ctx_.hasMessenger()) {
        ctx_.messenger().error(lostText(), QStringLiteral("错误信息"));
    }
    // Only asks the event loop to end with code 1; control still returns to the caller.
    QCoreApplication::exit(1);
}

namespace MainWindow {
TfrmMain *instance()
{
    return g_instance;
}
}  // namespace MainWindow
