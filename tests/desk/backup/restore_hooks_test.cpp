// The main window's side of a restore: what beforeRestore waits for and refuses, and what afterRestore
// reads again, including the end of the program when the operator is gone.

#include "desk/app/app_fixture.h"
#include "desk/support/desk_db.h"

#include "app/main_window.h"
#include "backup/backup_screens.h"
#include "backup/database_set_form.h"
#include "backup/sqlite_backup.h"
#include "sms/sms_mass_runner.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// A docked screen that refuses to close while `busy`, as a sign-in waiting on the gateway does.
class BusyScreen : public QWidget {
public:
    // Starts out refusing, so the first attempt to close the screen fails until a test clears the
    // flag.
    bool busy = true;
    int asked = 0;

protected:
    void closeEvent(QCloseEvent *e) override
    {
        ++asked;
        // A close event arrives already accepted, so doing nothing here lets the screen close.
        // Ignoring it makes the close fail and leaves the widget alive, and whoever wants it gone
        // has to ask again.
        if (busy) e->ignore();
    }
};

// A main window over a test context. The screens are registered before the window is built from
// that context, and `main` is declared last so that it is destroyed first, while the context and
// the screens still exist.
struct Window {
    apptest::Context c;
    apptest::RecordingScreens screens;
    std::unique_ptr<TfrmMain> main;
    Window()
    {
        screens.registerAll(c.ctx.screens);
        main = std::make_unique<TfrmMain>(c.ctx);
    }
};

// A plain QObject carrying a dynamic "running" property takes the runner's place, so no message is
// sent. Such an object accepts any property name, which is why the real class is first asked
// whether it declares this one.
TEST(RestoreHooks, RefusedWhileMassSendRunsAndSendingUntouched)
{
    // The real runner tells through its property.
    EXPECT_GE(SmsMassRunner::staticMetaObject.indexOfProperty("running"), 0);
    Window w;
    auto sending = std::make_unique<QObject>();
    sending->setProperty("running", true);
    // Ownership moves into the context on the next line; this pointer is kept to switch the flag
    // off later.
    QObject *runner = sending.get();
    w.c.ctx.smsMass = std::move(sending);
    w.main->dock(Command::SmsMass);
    EXPECT_FALSE(w.main->beforeRestore());
    EXPECT_EQ(w.c.messenger.texts(), QStringList{TfrmMain::massSendRunningText()});
    EXPECT_EQ(w.c.messenger.last().caption, QStringLiteral("提示"));
    EXPECT_NE(w.main->docked(Command::SmsMass), nullptr) << "the docked screens stay";
    EXPECT_TRUE(runner->property("running").toBool());

    // The same window is asked again with only the flag changed. The messenger is emptied first,
    // so a new message would show.
    runner->setProperty("running", false);
    w.c.messenger.clear();
    EXPECT_TRUE(w.main->beforeRestore());
    EXPECT_TRUE(w.c.messenger.empty());
    EXPECT_EQ(w.main->docked(Command::SmsMass), nullptr) << "the docked screens are gone";
}

TEST(RestoreHooks, WaitsForSignInInProgress)
{
    Window w;
    // Turns null when the widget is deleted, which tells a destroyed screen from one that is
    // merely hidden.
    QPointer<BusyScreen> screen;
    w.c.ctx.screens.registerDocked(Command::SignInCode, [&](AppContext &) -> QWidget * {
        screen = new BusyScreen;
        return screen;
    });
    w.main->dock(Command::SignInCode);
    ASSERT_TRUE(screen);
    // The screen lets go from a timer on this same thread, so beforeRestore has to keep processing
    // events while it waits; a blocking wait would never end.
    QTimer::singleShot(300, [&] { screen->busy = false; });
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(w.main->beforeRestore());
    // The clock starts just after the timer, so the wait can measure a little under 300 ms. The
    // bound of 250 leaves room for that and still fails if beforeRestore returns at the first
    // refusal.
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_TRUE(screen.isNull()) << "destroyed once it let go";
}

// Holds a window that has shown the old data over a database that was changed behind its back,
// once for each backend. The operator's row is left out on purpose: a test that wants the operator
// found calls addOperator, the others get an operator who is gone.
class AfterRestore : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        db_ = std::make_unique<testdb::TestDb>(GetParam());
        if (db_->unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
        ASSERT_TRUE(db_->open());
        ASSERT_TRUE(desktest::connectContext(w_.c.ctx, *db_));
        w_.c.ctx.a_Operator = apptest::makeOperator(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("旧名"));
        // Reads the old organisation name before the update below, so the new one can reach the
        // status panel only through afterRestore.
        ASSERT_TRUE(w_.main->readDomain());
        // What the restored data hold: the operator under another name and role, another organisation name.
        ASSERT_TRUE(w_.c.ctx.dba.ExecuteCommand(QStringLiteral("UPDATE Domain SET DomainName = ?"),
                                                {QStringLiteral("新单位")}));
    }
    // Writes to the database only; the operator held in the context keeps the old name until
    // afterRestore reads the row.
    void addOperator()
    {
        ASSERT_TRUE(w_.c.ctx.dba.ExecuteCommand(
            QStringLiteral("INSERT INTO Operator (OperatorId, OperatorName, RoleId, Rights) VALUES (?, ?, ?, ?)"),
            {QStringLiteral("t1"), QStringLiteral("新名"), QStringLiteral("00"), QStringLiteral("1111111111")}));
    }
    std::unique_ptr<testdb::TestDb> db_;
    // Declared after `db_`, so the window and its connection go before the test database does.
    Window w_;
};

TEST_P(AfterRestore, ReopensAndReadsEverythingAgain)
{
    addOperator();
    EXPECT_TRUE(w_.main->afterRestore());
    EXPECT_TRUE(w_.c.ctx.conn.isOpen());
    EXPECT_TRUE(w_.c.ctx.isconnected);
    EXPECT_EQ(w_.main->ui().panels[1]->text(), QStringLiteral("操作员：新名"));
    EXPECT_EQ(w_.main->ui().panels[2]->text(), QStringLiteral("使用单位：新单位"));
    EXPECT_EQ(w_.c.ctx.a_Operator->f_RoleId(), QStringLiteral("00"));
    for (QAction *a : w_.main->ui().adminActions) EXPECT_TRUE(a->isEnabled()) << "rights come from the new row";
    EXPECT_NE(w_.main->docked(Command::Welcome), nullptr) << "a new start page";
    EXPECT_TRUE(w_.c.messenger.empty());
    QString n;
    EXPECT_TRUE(w_.c.ctx.dba.ReadSimpleResult(QStringLiteral("SELECT COUNT(*) FROM Employee"), {}, n))
        << "the accessor works on the reopened connection";
}

TEST_P(AfterRestore, OperatorGoneEndsTheProgramWithZero)
{
    // Starts as true, so the check for false also proves that the timer ran and the call returned.
    bool answer = true;
    // Called from inside the event loop because a request to quit made before the loop runs has no
    // effect, and the loop's exit code is what is checked.
    QTimer::singleShot(0, [&] { answer = w_.main->afterRestore(); });
    EXPECT_EQ(apptest::runLoop(), 0);
    EXPECT_FALSE(answer);
    EXPECT_EQ(w_.c.messenger.texts(), QStringList{TfrmMain::operatorGoneText()});
    EXPECT_TRUE(w_.c.ctx.shutdown);
    EXPECT_FALSE(w_.c.ctx.conn.isOpen());
}

// The command as the program runs it: the registered runner over the main window hands the window's
// hooks to the dialog, so the docked screens close and the start page comes back around the restore.
TEST_P(AfterRestore, CommandRestoresThroughTheMainWindow)
{
    // Without this row afterRestore would end the program instead of bringing the start page back.
    addOperator();
    registerBackupScreens(w_.c.ctx.screens);
    BackupOptions options;
    options.programDir = w_.c.ctx.s_DefaultDir;
    const auto direct = DatabaseBackup::create(w_.c.ctx.conn, options);
    QTemporaryDir files;
    const QString bak = files.filePath(QStringLiteral("before.bak"));
    // The order matters: the row is added, backed up and then deleted, so finding it at the end
    // can only be the work of the restore.
    ASSERT_TRUE(
        w_.c.ctx.dba.ExecuteCommand(QStringLiteral("INSERT INTO Employee (EmpNo, Name) VALUES ('1001', '张三')")));
    ASSERT_TRUE(direct->BackupDatabase(QString(), bak)) << direct->lastError().toStdString();
    ASSERT_TRUE(w_.c.ctx.dba.ExecuteCommand(QStringLiteral("DELETE FROM Employee")));
    w_.main->dock(Command::PersonList);

    bool drove = false;
    // Opening the command runs a modal dialog and returns only when it closes. The steps that
    // drive it are therefore queued beforehand and run inside the dialog's own event loop.
    QTimer::singleShot(50, [&] {
        auto *dlg = qobject_cast<TfrmDatabaseSet *>(QApplication::activeModalWidget());
        if (!dlg) return;
        drove = true;
        dlg->ui().restorePath->setText(bak);
        dlg->ui().restoreNow->click();
        // Waits with events running, so the end of the job can reach the dialog, and closes it
        // only when it is no longer busy.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->busy(); }, 60000));
        dlg->close();
    });
    w_.main->open(Command::DatabaseSet);
    ASSERT_TRUE(drove) << "the dialog did not open modally";
    EXPECT_EQ(w_.c.messenger.texts(), (QStringList{QStringLiteral("您确定还原数据库吗？原有数据将被覆盖！"),
                                                   QStringLiteral("数据库还原成功！")}));
    EXPECT_EQ(w_.main->docked(Command::PersonList), nullptr);
    EXPECT_NE(w_.main->docked(Command::Welcome), nullptr);
    QString n;
    ASSERT_TRUE(
        w_.c.ctx.dba.ReadSimpleResult(QStringLiteral("SELECT COUNT(*) FROM Employee WHERE EmpNo = '1001'"), {}, n));
    EXPECT_EQ(n, QStringLiteral("1"));
}

INSTANTIATE_TEST_SUITE_P(Backends, AfterRestore, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend> &i) {
                             // Names each instance after its backend instead of its position in
                             // the list.
                             return std::string(testdb::backendName(i.param));
                         });

}  // namespace
