// The backup dialog's steps and texts (BackupFormLogic over a recording backend), and the dialog itself:
// its file dialogs, its job behind the waiting window, the restore hooks, and a real round trip on both
// backends through its buttons.

#include "backup_fixture.h"
#include "fake_backup.h"

#include "app/app_context.h"
#include "app/background_job.h"
#include "app/messenger.h"
#include "app/waiting_window.h"
#include "backup/backup_form_logic.h"
#include "backup/backup_screens.h"
#include "backup/database_set_form.h"
#include "desk/support/desk_db.h"
#include "desk/support/shots.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTabWidget>
#include <QTest>

using backuptest::FakeBackup;

namespace {

// A text that does not fit the pattern gives an invalid date and no error, so callers must write
// all fields with their leading zeros.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

TEST(BackupFormLogic, DefaultNameFromTheClockAtEachCall)
{
    RecordingMessenger m;
    FakeBackup b;
    QDateTime now = at("2024-01-31 09:05:07");
    // The clock is passed in as a function that reads the local variable by reference, so
    // assigning a new time to it changes what the next call sees.
    BackupFormLogic logic(m, b, QStringLiteral("dizozedoz"), [&] { return now; });
    EXPECT_EQ(logic.defaultBackupName(), QStringLiteral("vt2024_01_31_09_05_07.bak"));
    now = at("2025-12-01 23:59:00");
    EXPECT_EQ(logic.defaultBackupName(), QStringLiteral("vt2025_12_01_23_59_00.bak"));
}

TEST(BackupFormLogic, RefusalsNeverReachTheBackend)
{
    const struct {
        const char *why;
        bool restore;
        QString typed;
        MsgButton answer;
        QString text;
    } cases[] = {
        {"empty backup path", false, QString(), MsgButton::Ok, BackupFormLogic::backupPathEmptyText()},
        {"blank backup path", false, QStringLiteral(" \t "), MsgButton::Ok, BackupFormLogic::backupPathEmptyText()},
        {"blank restore path", true, QStringLiteral("   "), MsgButton::Ok, BackupFormLogic::restorePathEmptyText()},
        {"cancelled confirmation", true, QStringLiteral("/tmp/a.bak"), MsgButton::Cancel,
         BackupFormLogic::confirmRestoreText()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        RecordingMessenger m;
        // The cases about an empty path answer a plain notice with Ok. The last one cancels the
        // question whether to restore.
        m.script(c.answer);
        FakeBackup b;
        BackupFormLogic logic(m, b, QStringLiteral("db"));
        // An empty result tells the caller not to start a job. It is the same for a missing path
        // and for a cancelled question, so the two are told apart by the recorded message.
        EXPECT_TRUE((c.restore ? logic.startRestore(c.typed) : logic.startBackup(c.typed)).isEmpty());
        ASSERT_EQ(m.count(), 1);
        EXPECT_EQ(m.last().text, c.text);
        EXPECT_EQ(m.last().caption, QStringLiteral("提示"));
        // A question icon belongs to the confirmation; the notices about a missing path use the
        // information icon.
        EXPECT_EQ(m.last().icon, c.restore && c.answer == MsgButton::Cancel ? MsgIcon::Question : MsgIcon::Information);
        EXPECT_TRUE(b.calls().isEmpty());
    }
}

TEST(BackupFormLogic, RunsWithTrimmedPathAndShowsOutcome)
{
    RecordingMessenger m;
    FakeBackup b;
    BackupFormLogic logic(m, b, QStringLiteral("db"));
    // Nothing is scripted, so the messenger answers the confirmation with its first offered
    // button, Ok, and the path comes back trimmed.
    const QString path = logic.startRestore(QStringLiteral("  /tmp/x.bak  "));
    EXPECT_EQ(path, QStringLiteral("/tmp/x.bak"));
    logic.finishRestore(logic.runRestore(path));
    EXPECT_EQ(b.calls(), QStringList{QStringLiteral("restore db /tmp/x.bak")});
    EXPECT_EQ(m.texts(), (QStringList{BackupFormLogic::confirmRestoreText(), BackupFormLogic::restoreDoneText()}));

    m.clear();
    b.answer = false;
    // The three steps in the order in which the dialog uses them: check the input, run the
    // backend, show the outcome. On failure the reason is added on a line of its own below the
    // general text.
    logic.finishBackup(logic.runBackup(logic.startBackup(QStringLiteral(" b.bak"))));
    EXPECT_EQ(m.last().text, BackupFormLogic::backupFailedText() + QStringLiteral("\n备份文件已损坏。"));
    // Calling runRestore() directly leaves out the question, which belongs to startRestore().
    logic.finishRestore(logic.runRestore(QStringLiteral("x")));
    EXPECT_EQ(m.last().text, BackupFormLogic::restoreFailedText() + QStringLiteral("\n备份文件已损坏。"));
}

// Stands in for the system's file dialogs and returns a prepared path; an empty answer plays the
// part of a cancelled dialog. The proposed name is recorded for saving alone, the filter for both.
struct FakeDialogs : BackupFileDialogs {
    QStringList proposed;
    QStringList filters;
    QString answer;
    QString saveFile(QWidget *, const QString &p, const QString &filter) override
    {
        proposed << p;
        filters << filter;
        return answer;
    }
    QString openFile(QWidget *, const QString &, const QString &filter) override
    {
        filters << filter;
        return answer;
    }
};

// Builds the dialog with a fake for everything it reaches out to. The hooks and the clock hold a
// pointer to this object, so it must stay where it was created. The flags and the time can still
// be changed after construction, because they are read when a hook or the clock is called.
struct DialogFixture {
    QTemporaryDir dir;
    RecordingMessenger messenger;
    AppContext ctx;
    // This pointer and the next are borrowed: the objects are handed to the dialog and are valid
    // as long as it lives.
    FakeBackup *backup = nullptr;
    FakeDialogs *dialogs = nullptr;
    QStringList hookCalls;
    bool allowRestore = true;
    bool keepRunning = true;
    QDateTime now = at("2024-01-31 09:05:07");
    // Declared last and so destroyed first, while the context, the messenger and the hooks' data
    // are still there.
    std::unique_ptr<TfrmDatabaseSet> dlg;

    DialogFixture()
    {
        ctx.s_DefaultDir = dir.path();
        ctx.s_DatabaseId = QStringLiteral("dizozedoz");
        ctx.setMessenger(&messenger);
        auto b = std::make_unique<FakeBackup>();
        // The plain pointer is taken before the move further down, after which the local one is
        // null.
        backup = b.get();
        auto d = std::make_unique<FakeDialogs>();
        dialogs = d.get();
        RestoreHooks hooks;
        hooks.beforeRestore = [this] {
            hookCalls << QStringLiteral("before");
            return allowRestore;
        };
        hooks.afterRestore = [this] {
            hookCalls << QStringLiteral("after");
            return keepRunning;
        };
        dlg =
            std::make_unique<TfrmDatabaseSet>(ctx, nullptr, hooks, std::move(d), std::move(b), [this] { return now; });
    }
    void waitIdle()
    {
        // qWaitFor keeps handling events while it waits. A plain sleep would block this thread,
        // and the dialog could not take notice of the end of its job.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->busy(); }, 10000));
    }
};

TEST(DatabaseSetForm, BrowseProposesNameOfThePressAndKeepsCancelledPaths)
{
    DialogFixture f;
    f.dlg->show();
    desktest::shot(f.dlg.get(), QStringLiteral("database_set"));
    EXPECT_EQ(f.dlg->windowTitle(), QStringLiteral("数据设置"));
    EXPECT_EQ(f.dlg->ui().pages->tabText(0), QStringLiteral("系统数据备份和恢复"));
    f.dialogs->answer = QStringLiteral("/data/chosen.bak");
    f.dlg->ui().backupBrowse->click();
    EXPECT_EQ(f.dlg->ui().backupPath->text(), QStringLiteral("/data/chosen.bak"));
    // 61 seconds carry over into the minutes: 09:05:07 becomes 09:06:08, as the second proposed
    // name shows.
    f.now = f.now.addSecs(61);
    f.dialogs->answer.clear();  // cancelled: the box keeps its text
    f.dlg->ui().backupBrowse->click();
    EXPECT_EQ(f.dlg->ui().backupPath->text(), QStringLiteral("/data/chosen.bak"));
    // Both presses proposed a name in the program folder, the cancelled one included, and each
    // used the time of its own press.
    EXPECT_EQ(f.dialogs->proposed, (QStringList{f.dir.filePath(QStringLiteral("vt2024_01_31_09_05_07.bak")),
                                                f.dir.filePath(QStringLiteral("vt2024_01_31_09_06_08.bak"))}));
    f.dialogs->answer = QStringLiteral("/data/old.bak");
    f.dlg->ui().restoreBrowse->click();
    EXPECT_EQ(f.dlg->ui().restorePath->text(), QStringLiteral("/data/old.bak"));
    for (const QString &filter : f.dialogs->filters) EXPECT_EQ(filter, QStringLiteral("备份文件 (*.bak)"));
    EXPECT_TRUE(f.backup->calls().isEmpty());
}

TEST(DatabaseSetForm, JobRunsBehindWaitingWindowAndDialogStays)
{
    DialogFixture f;
    QSemaphore gate;
    // The semaphore starts at zero, so the job stops inside the backend until the test releases
    // it. That makes the running state certain and not a matter of timing. It works because the
    // job is not run on this thread; otherwise the click would never return.
    f.backup->during = [&] { gate.acquire(); };
    f.dlg->show();
    f.dlg->ui().backupPath->setText(QStringLiteral("  x.bak "));
    f.dlg->ui().backupNow->click();
    ASSERT_TRUE(f.dlg->busy());
    ASSERT_NE(FProgressForm(), nullptr);
    EXPECT_EQ(static_cast<WaitingWindow *>(FProgressForm())->text(), QStringLiteral("操作正在进行中，请稍候......"));
    EXPECT_FALSE(f.dlg->ui().backupNow->isEnabled());
    EXPECT_FALSE(f.dlg->ui().restoreNow->isEnabled());
    // Both ways out are tried, reject() as with the Escape key and close() as with the window's
    // button, and neither may end the dialog during the job.
    f.dlg->reject();
    EXPECT_FALSE(f.dlg->close());
    EXPECT_TRUE(f.dlg->isVisible()) << "the dialog stays while the job runs";
    // This has to come before the wait, or the job would stay blocked and the wait would run out.
    gate.release();
    f.waitIdle();
    EXPECT_EQ(FProgressForm(), nullptr);
    EXPECT_TRUE(f.dlg->ui().backupNow->isEnabled());
    // The backend gets the trimmed name still relative; the dialog does not put the folder in
    // front.
    EXPECT_EQ(f.backup->calls(), QStringList{QStringLiteral("backup dizozedoz x.bak")});
    EXPECT_EQ(f.messenger.texts(), QStringList{BackupFormLogic::backupDoneText()});
    EXPECT_TRUE(f.dlg->close());
}

TEST(DatabaseSetForm, RestoreGoesThroughTheHooks)
{
    // A restore passes through the question, the hook before, the backend and the hook after. A
    // refusal by the first hook ends it there with no further message. The second hook is called
    // after a failed restore as well, and its result alone decides whether the dialog stays open.
    const struct {
        const char *why;
        bool allow;
        bool backendOk;
        bool keepRunning;
        QStringList hooks;
        QStringList backendCalls;
        QStringList texts;
        bool dialogOpen;
    } cases[] = {
        {"hook refuses",
         false,
         true,
         true,
         {QStringLiteral("before")},
         {},
         {BackupFormLogic::confirmRestoreText()},
         true},
        {"restored",
         true,
         true,
         true,
         {QStringLiteral("before"), QStringLiteral("after")},
         {QStringLiteral("restore dizozedoz /b/x.bak")},
         {BackupFormLogic::confirmRestoreText(), BackupFormLogic::restoreDoneText()},
         true},
        {"failed restore still re-reads",
         true,
         false,
         true,
         {QStringLiteral("before"), QStringLiteral("after")},
         {QStringLiteral("restore dizozedoz /b/x.bak")},
         {BackupFormLogic::confirmRestoreText(),
          BackupFormLogic::restoreFailedText() + QStringLiteral("\n备份文件已损坏。")},
         true},
        {"program ends after",
         true,
         true,
         false,
         {QStringLiteral("before"), QStringLiteral("after")},
         {QStringLiteral("restore dizozedoz /b/x.bak")},
         {BackupFormLogic::confirmRestoreText(), BackupFormLogic::restoreDoneText()},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        DialogFixture f;
        f.allowRestore = c.allow;
        f.keepRunning = c.keepRunning;
        f.backup->answer = c.backendOk;
        f.dlg->show();
        f.dlg->ui().restorePath->setText(QStringLiteral("/b/x.bak"));
        f.dlg->ui().restoreNow->click();
        // Where the first hook refuses, no job is started and this returns at once.
        f.waitIdle();
        EXPECT_EQ(f.hookCalls, c.hooks);
        EXPECT_EQ(f.backup->calls(), c.backendCalls);
        EXPECT_EQ(f.messenger.texts(), c.texts);
        EXPECT_EQ(f.dlg->isVisible(), c.dialogOpen);
    }
}

// The program's backend behind the buttons, on each backend: back up, delete, restore.
class DatabaseSetRoundTrip : public ::testing::TestWithParam<Backend> {};

TEST_P(DatabaseSetRoundTrip, DeletedPersonComesBack)
{
    testdb::TestDb db(GetParam());
    if (db.unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
    ASSERT_TRUE(db.open());
    QTemporaryDir folder;
    RecordingMessenger messenger;
    AppContext ctx;
    ctx.setMessenger(&messenger);
    ASSERT_TRUE(desktest::connectContext(ctx, db));
    ctx.s_DefaultDir = folder.path();
    ASSERT_TRUE(ctx.dba.ExecuteCommand(QStringLiteral("INSERT INTO Employee (EmpNo, Name) VALUES (?, ?)"),
                                       {QStringLiteral("1001"), QStringLiteral("张三")}));
    int afterCalls = 0;
    RestoreHooks hooks;
    // The hook before a restore is left unset, and that does not hold the restore back.
    hooks.afterRestore = [&] {
        ++afterCalls;
        return true;
    };
    // With null for the file dialogs and the backend the form uses its own, so the rows in the
    // database really change.
    TfrmDatabaseSet dlg(ctx, nullptr, hooks, nullptr, nullptr);
    dlg.show();
    // A relative name is taken against the program folder set above; the restore later names the
    // same file by its full path.
    dlg.ui().backupPath->setText(QStringLiteral("mine.bak"));
    dlg.ui().backupNow->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.busy(); }, 60000));
    EXPECT_EQ(messenger.texts(), QStringList{BackupFormLogic::backupDoneText()});
    ASSERT_TRUE(
        ctx.dba.ExecuteCommand(QStringLiteral("DELETE FROM Employee WHERE EmpNo = ?"), {QStringLiteral("1001")}));

    messenger.clear();
    dlg.ui().restorePath->setText(folder.filePath(QStringLiteral("mine.bak")));
    dlg.ui().restoreNow->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.busy(); }, 60000));
    EXPECT_EQ(messenger.texts(),
              (QStringList{BackupFormLogic::confirmRestoreText(), BackupFormLogic::restoreDoneText()}));
    EXPECT_EQ(afterCalls, 1);
    // A new connection reads the count, so the answer comes from the restored database.
    auto fresh = db.reopen();
    DBAccessor reader(fresh.get());
    QString n;
    ASSERT_TRUE(reader.ReadSimpleResult(QStringLiteral("SELECT COUNT(*) FROM Employee WHERE EmpNo = ?"),
                                        {QStringLiteral("1001")}, n));
    EXPECT_EQ(n, QStringLiteral("1"));

    // A text file named .bak: the failure text and its reason, and nothing changes.
    messenger.clear();
    const QString text = folder.filePath(QStringLiteral("text.bak"));
    ASSERT_TRUE(backuptest::write(text, "hello\n"));
    dlg.ui().restorePath->setText(text);
    // The question is answered with Ok by default again, so the file gets as far as the backend
    // and is refused there.
    dlg.ui().restoreNow->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.busy(); }, 60000));
    EXPECT_EQ(messenger.last().text,
              BackupFormLogic::restoreFailedText() + QLatin1Char('\n') + DatabaseBackup::notABackupText());
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseSetRoundTrip, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backuptest::backendParamName);

TEST(DatabaseSetForm, OpensModallyFromItsCommand)
{
    ScreenFactory f;
    registerBackupScreens(f);
    // The kind is asked for without creating the screen, so this needs neither a database nor a
    // context.
    EXPECT_EQ(f.kind(Command::DatabaseSet), ScreenFactory::Kind::Modal);
}

TEST(DatabaseSetForm, OptionsFromDeploymentSettings)
{
    AppContext ctx;
    ctx.s_DefaultDir = QStringLiteral("/opt/tallyo");
    // Nothing has been written to the settings yet, so the tool folder and the 600 seconds are the
    // built-in values, while the program folder comes from the context.
    const BackupOptions def = TfrmDatabaseSet::optionsFor(ctx);
    EXPECT_EQ(def.programDir, QStringLiteral("/opt/tallyo"));
    EXPECT_EQ(def.pgBinDir, QStringLiteral("/usr/lib/postgresql/15/bin"));
    EXPECT_EQ(def.timeoutSeconds, 600);

    QTemporaryDir dir;
    // The settings are written to a folder other than s_DefaultDir, which still names /opt/tallyo.
    // The new values are found all the same, so they come through the context's settings object.
    ASSERT_TRUE(ctx.settings.WriteDeploySetting(dir.path(), QStringLiteral("PgBinDir"), QStringLiteral("/opt/pg/bin")));
    ASSERT_TRUE(
        ctx.settings.WriteDeploySetting(dir.path(), QStringLiteral("BackupTimeoutSeconds"), QStringLiteral("42")));
    EXPECT_EQ(TfrmDatabaseSet::optionsFor(ctx).pgBinDir, QStringLiteral("/opt/pg/bin"));
    EXPECT_EQ(TfrmDatabaseSet::optionsFor(ctx).timeoutSeconds, 42);
    ASSERT_TRUE(
        ctx.settings.WriteDeploySetting(dir.path(), QStringLiteral("BackupTimeoutSeconds"), QStringLiteral("0")));
    EXPECT_EQ(TfrmDatabaseSet::optionsFor(ctx).timeoutSeconds, 600) << "no time-out at all is not a choice";
}

}  // namespace
