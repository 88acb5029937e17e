/*
 * Drives the main window through its toolbar, menus, status bar and close path, and checks which
 * screens open and what the operator is told. A trigger passes the rights or role check and then
 * reaches the registered screens, which log the command, while refusals and questions go to a
 * scripted messenger. A Desk needs its screens registered and its operator set before the window
 * applies them. Replaced screens are freed through the event queue, so tests flush deferred
 * deletes before looking at their QPointers. The later tests register screens of their own to
 * watch the close and a lost connection.
 */
#include "app_fixture.h"

#include "app/main_window.h"
#include "app/rights.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QToolBar>
#include <QStatusBar>
#include <QTimer>
#include <QtTest/QTest>

using namespace apptest;

namespace {

// deleteLater() only posts an event, and outside an event loop nothing delivers it. Sending the
// pending DeferredDelete events for all objects (the nullptr) lets a QPointer checked next show
// whether the widget is really gone.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Members are destroyed in reverse order, so the window goes first, then the recorder, then the
// context the window was built on. Keep `main` last.
struct Desk {
    Context c;
    RecordingScreens screens;
    std::unique_ptr<TfrmMain> main;

    // The defaults give role "00" with an empty rights string, which denies no position.
    // applyOperator() comes last because it needs the operator set in the context.
    explicit Desk(const QString &role = QStringLiteral("00"), const QString &rights = QString())
    {
        screens.registerAll(c.ctx.screens);
        c.ctx.a_Operator = makeOperator(role, rights);
        main = std::make_unique<TfrmMain>(c.ctx);
        main->applyOperator();
    }
};

}  // namespace

// Positions count from 1 and only a '0' standing at the position denies. With "10", position 1 is
// granted, position 2 denied, and position 3 lies past the end and is granted; a character such as
// 'x' grants too.
TEST(Rights, PositionZeroDeniesAndShortOrEmptyGrants)
{
    const struct {
        const char *rights;
        int pos;
        bool granted;
    } cases[] = {
        {"", 1, true},   {"", 10, true},  {"0", 1, false},   {"1", 1, true},     {"10", 2, false},
        {"10", 3, true}, {"x0", 1, true}, {"1111", 4, true}, {"1110", 4, false}, {"0000", 5, true},
    };
    for (const auto &t : cases) {
        EXPECT_EQ(Rights::granted(QString::fromLatin1(t.rights), t.pos), t.granted) << t.rights << " @" << t.pos;
    }
}

// Each toolbar command against rights that grant everything, deny its own position, or stop short of it.
TEST(MainWindow, ToolbarCommandsAreGatedByTheirRightsPosition)
{
    // A `pos` of 0 marks a command that no rights position guards, so it gets only the two
    // granting cases and has to open under both.
    const struct {
        const char *caption;
        Command opens;
        int pos;
    } commands[] = {
        {"人员类别", Command::PersonCategories, 8}, {"人员信息", Command::PersonList, 2},
        {"会议信息", Command::Meetings, 3},         {"会议签到", Command::SignInCode, 4},
        {"活动抽奖", Command::Lottery, 0},          {"短信群发", Command::SmsMass, 5},
        {"发送记录", Command::SmsLog, 10},          {"签到统计", Command::SignReport, 6},
        {"系统设置", Command::SysSet, 7},           {"奖项设置", Command::LotterySet, 0},
    };
    for (const auto &cmd : commands) {
        const QString caption = QString::fromUtf8(cmd.caption);
        QStringList rightsCases = {QString(), QStringLiteral("1111111111111111")};
        if (cmd.pos > 0) {
            // Positions start at 1, so the index is one less. For position 3 the denied string is
            // 1101111111111111 and the short one is 11, which ends just before the position and
            // therefore still grants.
            QString denied = QStringLiteral("1111111111111111");
            denied[cmd.pos - 1] = QLatin1Char('0');
            rightsCases << denied << QString(cmd.pos - 1, QLatin1Char('1'));
        }
        for (const QString &rights : rightsCases) {
            SCOPED_TRACE(cmd.caption + std::string(" rights=\"") + rights.toStdString() + "\"");
            Desk d(QStringLiteral("01"), rights);
            ASSERT_NE(d.main->ui().toolActions.value(caption), nullptr);
            d.main->ui().toolActions.value(caption)->trigger();
            const bool deny = cmd.pos > 0 && !Rights::granted(rights, cmd.pos);
            if (deny) {
                EXPECT_TRUE(d.screens.opened.isEmpty());
                ASSERT_EQ(d.c.messenger.count(), 1);
                const auto call = d.c.messenger.last();
                EXPECT_EQ(call.text, QStringLiteral("对不起，您的账号操作权限不足，请联系系统管理员！"));
                EXPECT_EQ(call.caption, QString());
                EXPECT_EQ(call.buttons, MsgButtons(MsgButton::Ok));
            } else {
                EXPECT_EQ(d.screens.opened, QList<Command>{cmd.opens});
                EXPECT_TRUE(d.c.messenger.empty()) << d.c.messenger.texts().join(u'|').toStdString();
            }
        }
    }
}

// The setting is read when the command runs: it is changed after the window was built and still
// decides the screen. The values 2 and -1 open nothing and show no message either.
TEST(MainWindow, SignInOpensTheDeskOfTheSignWay)
{
    const struct {
        int signWay;
        QList<Command> opens;
    } cases[] = {{0, {Command::SignInCode}}, {1, {Command::SignInIdCard}}, {2, {}}, {-1, {}}};
    for (const auto &t : cases) {
        Desk d(QStringLiteral("01"), QStringLiteral("1111111111"));
        d.c.ctx.settings.SignWay = t.signWay;
        d.main->runTool(QStringLiteral("会议签到"));
        EXPECT_EQ(d.screens.opened, t.opens) << "SignWay " << t.signWay;
        EXPECT_TRUE(d.c.messenger.empty()) << "SignWay " << t.signWay;
    }
}

// Only role "00" gets the administration entries; an empty role is treated like "01", not as an
// administrator. The other entries stay enabled for all three.
TEST(MainWindow, AdministrationEntriesFollowTheRole)
{
    const QStringList admin = {QStringLiteral("部门设置"), QStringLiteral("角色设置"), QStringLiteral("操作员设置"),
                               QStringLiteral("数据库设置")};
    const QStringList everyone = {QStringLiteral("修改登录密码"), QStringLiteral("使用单位信息设置"),
                                  QStringLiteral("退出"), QStringLiteral("帮助文档"), QStringLiteral("关于软件")};
    for (const QString &role : {QStringLiteral("00"), QStringLiteral("01"), QString()}) {
        Desk d(role);
        for (const QString &e : admin) {
            ASSERT_NE(d.main->ui().menuActions.value(e), nullptr) << e.toStdString();
            EXPECT_EQ(d.main->ui().menuActions.value(e)->isEnabled(), role == QStringLiteral("00")) << e.toStdString();
        }
        for (const QString &e : everyone) {
            ASSERT_NE(d.main->ui().menuActions.value(e), nullptr) << e.toStdString();
            EXPECT_TRUE(d.main->ui().menuActions.value(e)->isEnabled()) << e.toStdString();
        }
    }

    // The openers check the role again: an entry enabled by mistake still opens nothing for role "01".
    Desk d(QStringLiteral("01"));
    d.main->ui().menuActions.value(QStringLiteral("操作员设置"))->setEnabled(true);
    d.main->ui().menuActions.value(QStringLiteral("操作员设置"))->trigger();
    EXPECT_TRUE(d.screens.opened.isEmpty());
    EXPECT_EQ(d.c.messenger.count(), 1);

    Desk admin00(QStringLiteral("00"));
    const QList<Command> expected = {Command::Departments, Command::Roles,          Command::Operators,
                                     Command::DatabaseSet, Command::ChangePassword, Command::About};
    for (const QString &e : admin) {
        admin00.main->ui().menuActions.value(e)->trigger();
    }
    admin00.main->ui().menuActions.value(QStringLiteral("修改登录密码"))->trigger();
    admin00.main->ui().menuActions.value(QStringLiteral("关于软件"))->trigger();
    EXPECT_EQ(admin00.screens.opened, expected);
}

// The menus with their separators ("-") and the toolbar buttons in order, as the operator sees them.
TEST(MainWindow, MenusAndToolbarInOrder)
{
    Desk d;
    auto captions = [](const QList<QAction *> &actions) {
        QStringList out;
        for (const QAction *a : actions) {
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        return out;
    };
    const QList<QAction *> menus = d.main->menuBar()->actions();
    ASSERT_EQ(captions(menus), (QStringList{QStringLiteral("系统设置"), QStringLiteral("关于我们")}));
    ASSERT_NE(menus[0]->menu(), nullptr);
    ASSERT_NE(menus[1]->menu(), nullptr);
    EXPECT_EQ(captions(menus[0]->menu()->actions()),
              (QStringList{QStringLiteral("修改登录密码"), QStringLiteral("-"), QStringLiteral("部门设置"),
                           QStringLiteral("角色设置"), QStringLiteral("操作员设置"), QStringLiteral("-"),
                           QStringLiteral("数据库设置"), QStringLiteral("-"), QStringLiteral("使用单位信息设置"),
                           QStringLiteral("-"), QStringLiteral("退出")}));
    EXPECT_EQ(captions(menus[1]->menu()->actions()),
              (QStringList{QStringLiteral("帮助文档"), QStringLiteral("-"), QStringLiteral("关于软件")}));

    const QStringList buttons = {QStringLiteral("人员类别"), QStringLiteral("人员信息"), QStringLiteral("会议信息"),
                                 QStringLiteral("会议签到"), QStringLiteral("活动抽奖"), QStringLiteral("短信群发"),
                                 QStringLiteral("发送记录"), QStringLiteral("签到统计"), QStringLiteral("系统设置"),
                                 QStringLiteral("奖项设置"), QStringLiteral("退出系统")};
    // A separator stands between neighbours but not before the first or after the last button, so
    // the 11 captions become 21 entries.
    QStringList expected;
    for (const QString &b : buttons) {
        if (!expected.isEmpty()) {
            expected << QStringLiteral("-");
        }
        expected << b;
    }
    EXPECT_EQ(captions(d.main->ui().toolBar->actions()), expected);
    for (const QString &b : buttons) {
        const QWidget *w = d.main->ui().toolBar->widgetForAction(d.main->ui().toolActions.value(b));
        ASSERT_NE(w, nullptr) << b.toStdString();
        EXPECT_EQ(w->size(), QSize(71, 88)) << b.toStdString();
        EXPECT_TRUE(w->font().bold()) << b.toStdString();
    }
    EXPECT_EQ(d.main->windowTitle(), QStringLiteral("Vanto会议签到管理软件"));
}

TEST(MainWindow, OrganisationPanelIsRewrittenOnlyAfterASave)
{
    Desk d;
    d.c.ctx.a_Domain = std::make_unique<TDomain>();
    d.c.ctx.a_Domain->f_DomainName(QStringLiteral("甲单位"));
    d.main->showDomain();
    // The record already holds the new name when the first dialog ends without a save, so a panel
    // refreshed too eagerly would show 乙单位. Only a true modal result makes the window read the
    // record again.
    d.c.ctx.a_Domain->f_DomainName(QStringLiteral("乙单位"));
    d.main->ui().menuActions.value(QStringLiteral("使用单位信息设置"))->trigger();
    EXPECT_EQ(d.main->ui().panels[2]->text(), QStringLiteral("使用单位：甲单位"));
    d.screens.modalResult = true;
    d.main->ui().menuActions.value(QStringLiteral("使用单位信息设置"))->trigger();
    EXPECT_EQ(d.main->ui().panels[2]->text(), QStringLiteral("使用单位：乙单位"));
}

// No screen is registered here, so the commands have nothing to build. That is no error for the
// operator: no message appears and the dock panel gets no child, not even an empty placeholder.
TEST(MainWindow, UnregisteredCommandOpensNothing)
{
    Context c;
    c.ctx.a_Operator = makeOperator(QStringLiteral("00"), QString());
    TfrmMain main(c.ctx);
    main.applyOperator();
    for (const auto &e : TfrmMain::kToolEntries) {
        if (QString::fromUtf8(e.caption) != QStringLiteral("退出系统")) {
            main.runTool(QString::fromUtf8(e.caption));
        }
    }
    EXPECT_TRUE(c.messenger.empty());
    EXPECT_EQ(main.ui().dockPanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), 0);
}

// `last` keeps the newest widget built for a command, so it has to be read again after a run. The
// QPointers turn null on deletion, which shows that docking one command twice replaces its widget
// while the widget of another command stays.
TEST(MainWindow, DockingKeepsOneInstancePerScreen)
{
    Desk d(QStringLiteral("01"), QStringLiteral("1111111111"));
    d.main->runTool(QStringLiteral("会议签到"));
    QPointer<QWidget> sign = d.screens.last.value(static_cast<int>(Command::SignInCode));
    d.main->runTool(QStringLiteral("人员信息"));
    QPointer<QWidget> first = d.screens.last.value(static_cast<int>(Command::PersonList));
    d.main->runTool(QStringLiteral("人员信息"));
    flushDeletes();
    QPointer<QWidget> second = d.screens.last.value(static_cast<int>(Command::PersonList));

    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    ASSERT_FALSE(sign.isNull());
    EXPECT_EQ(sign->parentWidget(), d.main->ui().dockPanel);
    EXPECT_EQ(second->parentWidget(), d.main->ui().dockPanel);
    EXPECT_EQ(d.main->docked(Command::PersonList), second.data());
    EXPECT_FALSE(second->isWindow());

    // Running the sign-in command again replaces the desk, the person list stays.
    d.main->runTool(QStringLiteral("会议签到"));
    flushDeletes();
    EXPECT_TRUE(sign.isNull());
    EXPECT_FALSE(second.isNull());
}

TEST(MainWindow, ScreenThatFreesItselfOrRedocksFromItsHandlerIsSafe)
{
    Desk d(QStringLiteral("01"), QString());
    d.main->runTool(QStringLiteral("人员信息"));
    QPointer<QWidget> first = d.main->docked(Command::PersonList);
    ASSERT_FALSE(first.isNull());
    // A handler of the screen docks its own class again, then the screen goes on using itself.
    QTimer::singleShot(0, first, [&] {
        d.main->runTool(QStringLiteral("人员信息"));
        // The run above has replaced this very widget, so it may only be scheduled for deletion;
        // an immediate delete would leave `first` null and this call without an object.
        first->setObjectName(QStringLiteral("still alive while its handler runs"));
    });
    QTest::qWait(10);
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    QPointer<QWidget> second = d.main->docked(Command::PersonList);
    ASSERT_FALSE(second.isNull());

    // A screen that deletes itself leaves no dangling instance behind.
    second->deleteLater();
    flushDeletes();
    // docked() has to answer null for a screen that is gone, and the next run then builds a new
    // one.
    EXPECT_EQ(d.main->docked(Command::PersonList), nullptr);
    d.main->runTool(QStringLiteral("人员信息"));
    EXPECT_NE(d.main->docked(Command::PersonList), nullptr);
}

TEST(MainWindow, StatusBarShowsTheClockAndAClickDocksAFreshStartPage)
{
    Desk d;
    EXPECT_TRUE(d.main->ui().panels[3]->text().startsWith(QStringLiteral("系统时间：")));
    // The label with its full-width colon is five characters long, so mid(5) leaves only the date
    // and time to parse.
    const QString clock = d.main->ui().panels[3]->text().mid(5);
    EXPECT_TRUE(QDateTime::fromString(clock, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()) << clock.toStdString();
    EXPECT_EQ(d.main->ui().panels[0]->width(), 380);
    EXPECT_EQ(d.main->ui().panels[1]->text(), QStringLiteral("操作员：测试员"));

    d.main->show();
    // A panel and the bar itself both lead to the start page. Each click builds a new one, hence
    // two Welcome entries in the opened list and a null `first` after the flush.
    QTest::mouseClick(d.main->ui().panels[2], Qt::LeftButton);
    QPointer<QWidget> first = d.main->docked(Command::Welcome);
    ASSERT_FALSE(first.isNull());
    QTest::mouseClick(d.main->statusBar(), Qt::LeftButton);
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(d.main->docked(Command::Welcome), nullptr);
    EXPECT_EQ(d.screens.opened, (QList<Command>{Command::Welcome, Command::Welcome}));
}

// "帮助文档" hands the file URL of <program folder>/vtqd.html to the URL opener; without that file, or
// when the opener refuses it, the message names the file and nothing is opened.
TEST(MainWindow, HelpDocumentComesFromTheProgramFolder)
{
    Desk d;
    // The opener captures `opened` and `opens` by reference, so the test can change its answer
    // later without setting it again.
    QList<QUrl> opened;
    bool opens = true;
    d.main->setUrlOpener([&](const QUrl &u) {
        opened << u;
        return opens;
    });
    const QString path = QDir(d.c.dir.path()).filePath(QStringLiteral("vtqd.html"));
    const QString missing = QStringLiteral("无法打开帮助文件：") + path;

    d.main->ui().menuActions.value(QStringLiteral("帮助文档"))->trigger();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(d.c.messenger.count(), 1);
    EXPECT_EQ(d.c.messenger.last().text, missing);
    EXPECT_EQ(d.c.messenger.last().caption, QStringLiteral("提示"));

    // A folder of that name is no document either.
    ASSERT_TRUE(QDir(d.c.dir.path()).mkdir(QStringLiteral("vtqd.html")));
    d.main->ui().menuActions.value(QStringLiteral("帮助文档"))->trigger();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(d.c.messenger.count(), 2);
    EXPECT_EQ(d.c.messenger.last().text, missing);
    ASSERT_TRUE(QDir(d.c.dir.path()).rmdir(QStringLiteral("vtqd.html")));

    // An empty file will do: what counts is that it exists as a file, not what it holds.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    d.main->ui().menuActions.value(QStringLiteral("帮助文档"))->trigger();
    ASSERT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    EXPECT_TRUE(opened.first().isLocalFile());
    EXPECT_EQ(d.c.messenger.count(), 2);

    opens = false;
    // The opener is still called, so `opened` grows to 2, but its refusal brings the same message
    // as a missing file and the count goes from 2 to 3.
    d.main->ui().menuActions.value(QStringLiteral("帮助文档"))->trigger();
    EXPECT_EQ(opened.size(), 2);
    ASSERT_EQ(d.c.messenger.count(), 3);
    EXPECT_EQ(d.c.messenger.last().text, missing);
}

// A docked screen that checks, as it goes, whether the records it reads are still there.
class RecordReader : public QWidget {
public:
    RecordReader(AppContext &ctx, bool *hadRecords) : ctx_(ctx), hadRecords_(hadRecords) {}
    // Runs when the window frees its screens. The answer goes out through a pointer because the
    // widget is gone when the test looks, and it is true only if both the operator and the
    // organisation record still exist.
    ~RecordReader() override { *hadRecords_ = ctx_.a_Operator && ctx_.a_Domain; }

private:
    AppContext &ctx_;
    bool *hadRecords_;
};

// An accepted close frees the docked screens first and drops the records after them, because a
// screen may still read them in its destructor. A Cancel has to leave screens, records and
// connection as they were.
TEST(MainWindow, CloseAsksAndOkFreesScreensBeforeRecords)
{
    Desk d;
    ASSERT_TRUE(d.c.ctx.openConnection());
    d.c.ctx.a_Domain = std::make_unique<TDomain>();
    // Starts false, so the check also fails if the screen is never destroyed.
    bool hadRecords = false;
    d.c.ctx.screens.registerDocked(Command::Welcome,
                                   [&](AppContext &ctx) -> QWidget * { return new RecordReader(ctx, &hadRecords); });
    d.main->stat1Click();
    d.main->show();

    d.c.messenger.script(MsgButton::Cancel);
    EXPECT_FALSE(d.main->close());
    ASSERT_EQ(d.c.messenger.count(), 1);
    const auto ask = d.c.messenger.last();
    EXPECT_EQ(ask.text, QStringLiteral("是否确认退出Vanto会议签到管理软件？"));
    EXPECT_EQ(ask.caption, QStringLiteral("退出确认"));
    EXPECT_EQ(ask.icon, MsgIcon::Question);
    EXPECT_EQ(ask.buttons, MsgButton::Ok | MsgButton::Cancel);
    EXPECT_TRUE(d.c.ctx.conn.isOpen());
    EXPECT_FALSE(d.c.ctx.shutdown);
    EXPECT_NE(d.main->docked(Command::Welcome), nullptr);

    d.c.messenger.script(MsgButton::Ok);
    EXPECT_TRUE(d.main->close());
    EXPECT_TRUE(d.c.ctx.shutdown);
    EXPECT_FALSE(d.c.ctx.conn.isOpen());
    EXPECT_TRUE(hadRecords);
    EXPECT_EQ(d.c.ctx.a_Operator, nullptr);
    EXPECT_EQ(d.c.ctx.a_Domain, nullptr);

    // A loss reported after the close shows nothing.
    emit d.c.ctx.conn.disconnected();
    EXPECT_EQ(d.c.messenger.count(), 2);
    EXPECT_FALSE(d.main->connectionLost());
}

// One loss means one message, whichever loop is running. With a dialog open the loss arrives in
// the nested loop of dlg.exec(), which has to end before the outer loop can return 1.
TEST(MainWindow, LostConnectionShowsItsMessageOnceAndQuits)
{
    for (const bool dialogOpen : {false, true}) {
        SCOPED_TRACE(dialogOpen ? "while a dialog is open" : "while running");
        Desk d;
        if (dialogOpen) {
            d.c.ctx.screens.registerModal(Command::SysSet, [](AppContext &ctx, QWidget *parent) {
                QDialog dlg(parent);
                // The timer fires once dlg.exec() runs its loop; the signal is sent twice to show
                // that the second one adds no message.
                QTimer::singleShot(0, &dlg, [&ctx] {
                    emit ctx.conn.disconnected();
                    emit ctx.conn.disconnected();
                });
                return dlg.exec() == QDialog::Accepted;
            });
            QTimer::singleShot(0, d.main.get(), [&] { d.main->runTool(QStringLiteral("系统设置")); });
        } else {
            QTimer::singleShot(0, d.main.get(), [&] { emit d.c.ctx.conn.disconnected(); });
        }
        d.main->show();
        const int code = runLoop();
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(d.main->connectionLost());
        EXPECT_TRUE(d.c.ctx.shutdown);
        ASSERT_EQ(d.c.messenger.count(), 1);
        EXPECT_EQ(d.c.messenger.last().text, TfrmMain::lostText());
        EXPECT_EQ(d.c.messenger.last().caption, QStringLiteral("错误信息"));
        EXPECT_EQ(d.c.messenger.last().icon, MsgIcon::Error);
    }
}

// A docked screen in the middle of its work: it refuses to close while busy.
class BusyScreen : public QWidget {
public:
    // Keeps a pointer to the flag, not its value, so the test can end the work while the screen is
    // docked.
    explicit BusyScreen(bool *busy) : busy_(busy) {}

protected:
    // An ignored event makes QWidget::close() return false, which tells the caller that the screen
    // has to stay.
    void closeEvent(QCloseEvent *e) override
    {
        if (*busy_) {
            e->ignore();
        } else {
            e->accept();
        }
    }

private:
    bool *busy_;
};

// After Ok the window remembers the consent: it stays open while the screen refuses, tries again
// by itself and asks nothing more. Freeing the screen earlier would pull it away in the middle of
// its work.
TEST(MainWindow, CloseWaitsForABusyScreenAndThenClosesWithoutAskingAgain)
{
    Desk d;
    ASSERT_TRUE(d.c.ctx.openConnection());
    bool busy = true;
    QPointer<QWidget> screen;
    d.c.ctx.screens.registerDocked(Command::SignInCode, [&](AppContext &) -> QWidget * {
        screen = new BusyScreen(&busy);
        return screen;
    });
    d.main->dock(Command::SignInCode);
    d.main->show();

    d.c.messenger.script(MsgButton::Ok);
    // close() reports false although the operator agreed, and the connection stays open because
    // the busy screen may still need it.
    EXPECT_FALSE(d.main->close());
    EXPECT_EQ(d.c.messenger.count(), 1);
    EXPECT_FALSE(d.c.ctx.shutdown);
    EXPECT_TRUE(d.c.ctx.conn.isOpen());
    ASSERT_FALSE(screen.isNull());

    // Still busy at the next try: nothing is freed and nothing is asked.
    QTest::qWait(250);
    EXPECT_FALSE(screen.isNull());
    EXPECT_TRUE(d.main->isVisible());
    EXPECT_EQ(d.c.messenger.count(), 1);

    busy = false;
    // The test does not call close() again, so the window can only go through its own retry; two
    // seconds is the limit it gets.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.main->isVisible(); }, 2000));
    EXPECT_TRUE(screen.isNull());
    EXPECT_TRUE(d.c.ctx.shutdown);
    EXPECT_FALSE(d.c.ctx.conn.isOpen());
    EXPECT_EQ(d.c.messenger.count(), 1);
}
