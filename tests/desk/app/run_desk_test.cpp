/*
 * Runs the desk's start-up with a fake login and checks its exit code, the login calls and what is
 * left open. runDesk() opens the connection, settles the administrator, runs the login, reads the
 * organisation record and then shows the main window with the start page; when a step ends the
 * start-up, the later ones are skipped and the connection is closed. A connection that does not
 * open skips the administrator step but not the login. The last two tests cover the connection
 * defaults and the single waiting window with its guard.
 */
#include "app_fixture.h"

#include "app/main_window.h"
#include "app/run_desk.h"
#include "app/waiting_window.h"

#include <QLabel>
#include <QTimer>

using namespace apptest;

namespace {

struct Start {
    Context c;
    RecordingScreens screens;
    FakeLogin login;
    bool mainShownAtLogin = false;

    Start()
    {
        screens.registerAll(c.ctx.screens);
        // The callback holds this Start's address, so a Start must not be copied or moved.
        // instance() is tested first because it is null while no main window exists.
        login.onLogin = [this](AppContext &) {
            mainShownAtLogin = MainWindow::instance() && MainWindow::instance()->isVisible();
        };
    }
};

}  // namespace

TEST(RunDesk, EndsBeforeTheMainWindowWhenAdminSetupOrLoginDoesNotGoOn)
{
    using AS = LoginRunner::AdminSetup;
    // A cancelled prompt or login ends with 0, a failed write with 1. In the first two rows the
    // login is not reached, so `accept` has no effect there.
    const struct {
        const char *name;
        AS admin;
        bool accept;
        int code;
        QStringList calls;
    } cases[] = {
        {"admin prompt cancelled", AS::Cancelled, true, 0, {QStringLiteral("ensureAdmin")}},
        {"admin write failed", AS::Failed, true, 1, {QStringLiteral("ensureAdmin")}},
        {"login cancelled", AS::NotNeeded, false, 0, {QStringLiteral("ensureAdmin"), QStringLiteral("login")}},
        {"admin created, login cancelled",
         AS::Created,
         false,
         0,
         {QStringLiteral("ensureAdmin"), QStringLiteral("login")}},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        Start s;
        s.login.admin = t.admin;
        s.login.accept = t.accept;
        EXPECT_EQ(runDesk(s.c.ctx, s.login), t.code);
        EXPECT_EQ(s.login.calls, t.calls);
        EXPECT_TRUE(s.login.connectedAtAdmin);
        EXPECT_FALSE(s.mainShownAtLogin);
        EXPECT_TRUE(s.screens.opened.isEmpty());
        EXPECT_TRUE(s.c.ctx.shutdown);
        EXPECT_FALSE(s.c.ctx.conn.isOpen());
        EXPECT_EQ(MainWindow::instance(), nullptr);
        EXPECT_TRUE(s.c.messenger.empty()) << s.c.messenger.texts().join(u'|').toStdString();
    }
}

// The connection goes while the first-start prompt is open: the prompt ends without a choice, which is
// no cancel. The loss message shows once and start-up ends with 1.
TEST(RunDesk, ConnectionLostDuringAdminPromptEndsWithOne)
{
    Start s;
    // The same answer without a loss gives 0 in the table above.
    s.login.admin = LoginRunner::AdminSetup::Cancelled;
    s.login.onAdmin = [](AppContext &ctx) { emit ctx.conn.disconnected(); };
    EXPECT_EQ(runDesk(s.c.ctx, s.login), 1);
    EXPECT_EQ(s.login.calls, QStringList{QStringLiteral("ensureAdmin")});
    EXPECT_EQ(s.c.messenger.texts(), QStringList{TfrmMain::lostText()});
    EXPECT_TRUE(s.c.ctx.shutdown);
    EXPECT_FALSE(s.c.ctx.conn.isOpen());
}

TEST(RunDesk, ConnectionThatDoesNotOpenIsLeftToTheLogin)
{
    Start s;
    // A database id that names a file in a folder that does not exist.
    s.c.ctx.settings.NodeAddress = QStringLiteral("local");
    // SQLite creates a missing file but not a missing folder, so the open fails. Only the login is
    // then called, and the 0 comes from its being cancelled.
    s.c.ctx.s_DefaultDir = s.c.dir.filePath(QStringLiteral("missing/folder"));
    s.login.accept = false;
    EXPECT_EQ(runDesk(s.c.ctx, s.login), 0);
    EXPECT_EQ(s.login.calls, QStringList{QStringLiteral("login")});
}

TEST(RunDesk, MissingOrganisationRecordEndsWithItsMessage)
{
    Start s;
    // Deleted while the login runs, after the connection has opened, so the test also shows that
    // the record is read after the login.
    s.login.onLogin = [](AppContext &ctx) { ASSERT_TRUE(ctx.dba.ExecuteSql(QStringLiteral("DELETE FROM Domain"))); };
    EXPECT_EQ(runDesk(s.c.ctx, s.login), 1);
    ASSERT_EQ(s.c.messenger.count(), 1);
    const auto m = s.c.messenger.last();
    EXPECT_EQ(m.text, QStringLiteral("读取使用单位信息失败，本程序无法继续运行！"));
    EXPECT_EQ(m.caption, QStringLiteral("错误信息"));
    EXPECT_EQ(m.icon, MsgIcon::Error);
    EXPECT_TRUE(s.screens.opened.isEmpty());
    EXPECT_FALSE(s.c.ctx.conn.isOpen());
}

TEST(RunDesk, LoginLeadsToTheMainWindowWithPanelsAndStartPage)
{
    Start s;
    s.c.ctx.settings.NodeAddress = QStringLiteral("local");
    s.c.ctx.settings.DbUser = QStringLiteral("deskuser");
    s.login.onLogin = [](AppContext &ctx) {
        ASSERT_TRUE(
            ctx.dba.ExecuteSql(QStringLiteral("UPDATE Domain SET DomainName = ?"), {QStringLiteral("测试单位")}));
    };
    // Filled from the timer while the window is up, since runDesk() returns only after it has
    // closed.
    QStringList panels;
    QList<Command> docked;
    bool visible = false;
    // Queued before runDesk() and fired once an event loop runs, by which time the main window has
    // to exist.
    QTimer::singleShot(0, [&] {
        TfrmMain *m = MainWindow::instance();
        ASSERT_NE(m, nullptr);
        visible = m->isVisible();
        for (int i = 0; i < 4; ++i) {
            panels << m->ui().panels[i]->text();
        }
        docked = s.screens.opened;
        // The close asks for confirmation, and an Ok has to be ready for it or the window would
        // not close.
        s.c.messenger.setDefaultAnswer(MsgButton::Ok);
        m->close();
    });
    EXPECT_EQ(runDesk(s.c.ctx, s.login), 0);
    EXPECT_TRUE(visible);
    // Guards the indexing below: a failed ASSERT in the timer leaves only the lambda, and the list
    // would then be empty.
    ASSERT_EQ(panels.size(), 4);
    EXPECT_TRUE(panels[0].startsWith(QStringLiteral("开发商：")));
    EXPECT_EQ(panels[1], QStringLiteral("操作员：系统管理员"));
    EXPECT_EQ(panels[2], QStringLiteral("使用单位：测试单位"));
    EXPECT_TRUE(panels[3].startsWith(QStringLiteral("系统时间：")));
    EXPECT_EQ(docked, QList<Command>{Command::Welcome});
    // Only the close confirmation was asked.
    EXPECT_EQ(s.c.messenger.count(), 1);
    EXPECT_EQ(s.c.ctx.s_qbuserid, QStringLiteral("deskuser"));
    EXPECT_EQ(s.c.ctx.s_DatabaseId, QStringLiteral("dizozedoz"));
    EXPECT_FALSE(s.c.ctx.conn.isOpen());
}

TEST(AppContext, ConnectionFieldsStartFromDefaultsAndDeploySettings)
{
    Context c;
    c.ctx.settings.NodeAddress = QStringLiteral("db.example:5433");
    c.ctx.settings.DbUser = QStringLiteral("desk");
    c.ctx.settings.DbPassword = QStringLiteral("pw");
    c.ctx.s_MsgPort = 1;
    c.ctx.applyConnectionDefaults();
    EXPECT_EQ(c.ctx.s_NodeAddress, QStringLiteral("db.example:5433"));
    EXPECT_EQ(c.ctx.s_qbuserid, QStringLiteral("desk"));
    EXPECT_EQ(c.ctx.s_qbuserpassword, QStringLiteral("pw"));
    EXPECT_EQ(c.ctx.s_MsgPort, 5882);
    EXPECT_EQ(c.ctx.s_TaskPort, 5881);
    EXPECT_EQ(c.ctx.s_WebPort, 80);
    EXPECT_EQ(c.ctx.s_NodeId, QStringLiteral("china"));
    EXPECT_EQ(c.ctx.s_ProvinceId, QStringLiteral("33"));

    // Fresh settings give the address "local" and the user "admin", while the password is empty.
    c.ctx.settings = UGlobalvar();
    c.ctx.applyConnectionDefaults();
    EXPECT_EQ(c.ctx.s_NodeAddress, QStringLiteral("local"));
    EXPECT_EQ(c.ctx.s_qbuserid, QStringLiteral("admin"));
    EXPECT_EQ(c.ctx.s_qbuserpassword, QString());

    // The embedded database is the file "<database id>.db" in the program folder.
    c.ctx.s_DatabaseId = QStringLiteral("evt1");
    ASSERT_TRUE(c.ctx.openConnection()) << c.ctx.lastConnectError().toStdString();
    EXPECT_TRUE(c.ctx.isconnected);
    EXPECT_EQ(c.ctx.conn.filePath(), c.dir.filePath(QStringLiteral("evt1.db")));
    EXPECT_EQ(c.ctx.dba.TargetDatabaseId(), QStringLiteral("evt1"));
    c.ctx.closeConnection();
    EXPECT_FALSE(c.ctx.isconnected);
}

TEST(WaitingWindow, SecondCallKeepsTheFirstAndTheGuardClearsIt)
{
    QWidget owner;
    QPointer<QWidget> shown;
    {
        WaitingGuard first = CreateProcessForm(&owner, QStringLiteral("正在备份，请稍候……"));
        ASSERT_TRUE(first.owns());
        shown = FProgressForm();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown->size(), QSize(300, 30));
        EXPECT_TRUE(shown->isVisible());
        EXPECT_TRUE(shown->windowFlags() & Qt::FramelessWindowHint);
        {
            // Only the guard that created the window may clear it. This one owns nothing, so the
            // end of its scope has to leave the first window and its text alone.
            WaitingGuard second = CreateProcessForm(&owner, QStringLiteral("另一个"));
            EXPECT_FALSE(second.owns());
        }
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(FProgressForm(), shown.data());
        EXPECT_EQ(static_cast<WaitingWindow *>(shown.data())->text(), QStringLiteral("正在备份，请稍候……"));
    }
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(FProgressForm(), nullptr);

    // A window whose owner went first leaves nothing behind for the guard.
    auto owner2 = std::make_unique<QWidget>();
    WaitingGuard g = CreateProcessForm(owner2.get(), QStringLiteral("x"));
    owner2.reset();
    EXPECT_EQ(FProgressForm(), nullptr);
    // The window went with its owner, so the guard has nothing left to delete and reset() must not
    // touch the freed widget.
    g.reset();
    // An owner is optional, and the emptied guard does not block a new window.
    WaitingGuard again = CreateProcessForm(nullptr, QStringLiteral("y"));
    EXPECT_TRUE(again.owns());
}
