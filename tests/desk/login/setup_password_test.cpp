/*
 * Drives connection setup, password change and the first-start administrator prompt through their
 * checks and dialogs, and inspects the recorded messages, the context and the database afterwards.
 * The AppContext carries the state between steps: setup changes its fields and drops an open
 * connection, a login fills a_Operator, and a password change needs that login first and must not
 * leave memory ahead of the stored row. No test enters a modal loop; the boxes are filled in code
 * and onAccept is called directly, or the runner is handed a function that does so. Some tests run
 * on both SQLite and PostgreSQL.
 */
#include "login_fixture.h"

#include "login/dialog_login_runner.h"
#include "login/login_forms.h"
#include "login/login_logic.h"
#include "util/text.h"

#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>

using namespace logintest;

namespace {

// Caption of the notices that refuse input and let the user try again. Failed database writes
// carry a different caption and the error icon.
const QString kPrompt = QStringLiteral("操作提示");

// Accepted as it stands. The spaces around the address and beside two of the ports matter: a test
// that expects these values to pass also requires them to be trimmed.
SetupValues goodValues()
{
    SetupValues v;
    v.nodeAddress = QStringLiteral(" local ");
    v.webPort = QStringLiteral("8080");
    v.msgPort = QStringLiteral(" 5882");
    v.taskPort = QStringLiteral("5881 ");
    v.nodeId = QStringLiteral("china");
    v.databaseId = QStringLiteral("meeting_2026");
    v.provinceId = QStringLiteral("33");
    return v;
}

}  // namespace

// ---------------------------------------------------------------- connection setup

TEST(Setup, RefusalsInOrder)
{
    // The checks run in a fixed order: completeness, message port, task port, web port, database
    // id. The first failure ends them, so a case with two bad fields expects the message of the
    // earlier one.
    const QString incomplete = QStringLiteral("对不起，参数填写不完整，请重新输入！");
    const QString msgPort = QStringLiteral("对不起，消息端口号无效，请重新输入！");
    const QString taskPort = QStringLiteral("对不起，任务端口号无效，请重新输入！");
    const QString webPort = QStringLiteral("对不起，Web端口号无效，请重新输入！");
    // The id becomes a file name under SQLite, as other.db shows further down, so "../x" would
    // lead out of the data folder. The length limit lies between 63 and 64 characters; 63 bytes is
    // also PostgreSQL's usual limit for a name.
    const QString dbId = QStringLiteral("对不起，数据库标识无效，请重新输入！");
    struct Case {
        const char *name;
        std::function<void(SetupValues &)> edit;
        QString text;  // empty: accepted
    } const cases[] = {
        {"all good", [](SetupValues &) {}, {}},
        {"ports at the ends",
         [](SetupValues &v) {
             // 1 and 65535 are the ends of the accepted range; the cases with 0 and 65536 lie one
             // step outside it.
             v.msgPort = QStringLiteral("1");
             v.webPort = QStringLiteral("65535");
         },
         {}},
        {"blank address", [](SetupValues &v) { v.nodeAddress = QStringLiteral("  "); }, incomplete},
        {"empty province", [](SetupValues &v) { v.provinceId.clear(); }, incomplete},
        {"empty database id before bad port",
         [](SetupValues &v) {
             // The empty field wins over the bad port, because completeness is settled before the
             // ports are looked at.
             v.databaseId.clear();
             v.msgPort = QStringLiteral("0");
         },
         incomplete},
        {"message port 0", [](SetupValues &v) { v.msgPort = QStringLiteral("0"); }, msgPort},
        {"message port before task port",
         [](SetupValues &v) {
             v.msgPort = QStringLiteral("abc");
             v.taskPort = QStringLiteral("0");
         },
         msgPort},
        {"task port 65536", [](SetupValues &v) { v.taskPort = QStringLiteral("65536"); }, taskPort},
        {"task port before web port",
         [](SetupValues &v) {
             v.taskPort = QStringLiteral("-1");
             v.webPort = QStringLiteral("0");
         },
         taskPort},
        {"web port abc", [](SetupValues &v) { v.webPort = QStringLiteral("abc"); }, webPort},
        {"web port before database id",
         [](SetupValues &v) {
             v.webPort = QStringLiteral("65536");
             v.databaseId = QStringLiteral("../x");
         },
         webPort},
        {"database id ../x", [](SetupValues &v) { v.databaseId = QStringLiteral("../x"); }, dbId},
        {"database id with a space", [](SetupValues &v) { v.databaseId = QStringLiteral("a b"); }, dbId},
        {"database id of 64", [](SetupValues &v) { v.databaseId = QString(64, QLatin1Char('a')); }, dbId},
        {"database id of 63", [](SetupValues &v) { v.databaseId = QString(63, QLatin1Char('a')); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ensureGuiApp();
        // Each case gets its own folder and context; otherwise a vtqd.ini or a database id left by
        // an accepted case would upset the checks on the next refusal.
        QTemporaryDir dir;
        AppContext ctx;
        RecordingMessenger msgs;
        ctx.setMessenger(&msgs);
        ctx.s_DefaultDir = dir.path();
        const QString oldDb = ctx.s_DatabaseId;
        SetupValues v = goodValues();
        c.edit(v);
        const bool accepted = SetupCheck(ctx).accept(v);
        EXPECT_EQ(accepted, c.text.isEmpty());
        if (accepted) {
            EXPECT_TRUE(msgs.empty());
            EXPECT_EQ(ctx.s_DatabaseId, trimmed(v.databaseId));
        } else {
            // One message even when two fields are wrong. ASSERT stops here if there is none,
            // before last() is asked for it.
            ASSERT_EQ(msgs.count(), 1);
            EXPECT_EQ(msgs.last().text, c.text);
            EXPECT_EQ(msgs.last().caption, kPrompt);
            EXPECT_EQ(msgs.last().icon, MsgIcon::Information);
            // A refusal leaves no trace: the context keeps its old id and no settings file is
            // written.
            EXPECT_EQ(ctx.s_DatabaseId, oldDb);
            EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("vtqd.ini"))));
        }
    }
}

TEST(Setup, AppliesTrimmedFieldsAndWritesSystemSectionInOrder)
{
    ensureGuiApp();
    QTemporaryDir dir;
    AppContext ctx;
    RecordingMessenger msgs;
    ctx.setMessenger(&msgs);
    ctx.s_DefaultDir = dir.path();
    // The folder is set beforehand because onAccept later writes vtqd.ini there.
    TSetupForm form(ctx);
    // The boxes start from the context's fields.
    EXPECT_EQ(form.values().msgPort, QStringLiteral("5882"));
    EXPECT_EQ(form.values().databaseId, ctx.s_DatabaseId);
    const SetupValues v = goodValues();
    form.ui().nodeAddressEdit->setText(v.nodeAddress);
    form.ui().webPortEdit->setText(v.webPort);
    form.ui().msgPortEdit->setText(v.msgPort);
    form.ui().taskPortEdit->setText(v.taskPort);
    form.ui().nodeIdEdit->setText(v.nodeId);
    form.ui().databaseIdEdit->setText(v.databaseId);
    form.ui().provinceIdEdit->setText(v.provinceId);
    // Calling onAccept directly needs no event loop: it applies the fields, writes the file and
    // sets the dialog result.
    form.onAccept();
    EXPECT_TRUE(form.execute);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(ctx.s_NodeAddress, QStringLiteral("local"));
    EXPECT_EQ(ctx.s_MsgPort, 5882);
    EXPECT_EQ(ctx.s_TaskPort, 5881);
    EXPECT_EQ(ctx.s_WebPort, 8080);
    // The data layer must be pointed at the new id as well, not just the context.
    EXPECT_EQ(ctx.dba.TargetDatabaseId(), QStringLiteral("meeting_2026"));

    QFile f(dir.filePath(QStringLiteral("vtqd.ini")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    const QStringList keys = {QStringLiteral("Node Server Address"),
                              QStringLiteral("Message Port"),
                              QStringLiteral("Task Port"),
                              QStringLiteral("Web Port"),
                              QStringLiteral("Node Id"),
                              QStringLiteral("Database Id"),
                              QStringLiteral("Province List")};
    const qsizetype section = text.indexOf(QStringLiteral("[system]"));
    ASSERT_GE(section, 0) << text.toStdString();
    qsizetype at = section;
    for (const QString &k : keys) {
        // Each search starts from the previous hit, so a key out of order is not found and gives
        // -1, which fails the ASSERT just as a missing key does. The multiline option lets ^ match
        // at each line start, so a key name inside a value does not count.
        const qsizetype next =
            text.indexOf(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(k) + QStringLiteral("\\s*="),
                                            QRegularExpression::MultilineOption),
                         at);
        ASSERT_GT(next, at) << k.toStdString() << " in\n" << text.toStdString();
        at = next;
    }
    EXPECT_TRUE(text.contains(QStringLiteral("meeting_2026")));
}

TEST(Setup, ApplyingWhileConnectedClosesTheConnection)
{
    DeskDb d(Backend::SQLite);
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(d.ctx.conn.isOpen());
    // Starting from the current values makes the database id the one field that changes here.
    SetupValues v = SetupCheck(d.ctx).current();
    v.databaseId = QStringLiteral("other");
    ASSERT_TRUE(SetupCheck(d.ctx).accept(v));
    // The open connection still points at the old database; leaving it open would send the next
    // login there.
    EXPECT_FALSE(d.ctx.conn.isOpen());
    EXPECT_FALSE(d.ctx.isconnected);
    EXPECT_EQ(d.ctx.dba.TargetDatabaseId(), QStringLiteral("other"));
    // The next login goes to the new database, where no operator exists yet.
    EXPECT_FALSE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("admin"), QStringLiteral("admin123")));
    EXPECT_EQ(d.msgs.last().text, QStringLiteral("对不起，您输入的用户<帐号>无效，请重新输入！"));
    // The login attempt has opened the new target, which for SQLite is a file named after the id.
    EXPECT_TRUE(QFileInfo::exists(QDir(d.ctx.s_DefaultDir).filePath(QStringLiteral("other.db"))));
}

// ---------------------------------------------------------------- password change

class PasswordChangeOnBackend : public OnBackend {};

// Checks that a refusal writes nothing and that a successful change writes the password column
// alone. The login name legacy finds the row LEGACY.
TEST_P(PasswordChangeOnBackend, ChangesOnlyThePassword)
{
    DeskDb d(GetParam());
    if (d.unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
    ASSERT_TRUE(d.open());
    // The login comes first because it puts the operator into ctx.a_Operator, whose password the
    // change checks and replaces.
    ASSERT_TRUE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("legacy"), QStringLiteral("123456")));
    const QString before = d.column(QStringLiteral("LEGACY"), QStringLiteral("OperatorPassword"));

    // Each of the two refused calls breaks one thing: first the old password with matching new
    // ones, then the new pair with the right old one.
    PasswordChange change(d.ctx, d.store);
    // Wrong old password, then differing new ones: nothing changes.
    EXPECT_EQ(change.accept(QStringLiteral("654321"), QStringLiteral("n1"), QStringLiteral("n1")),
              PasswordChange::Outcome::Refused);
    EXPECT_EQ(change.accept(QStringLiteral("123456"), QStringLiteral("n1"), QStringLiteral("n2")),
              PasswordChange::Outcome::Refused);
    ASSERT_EQ(d.msgs.count(), 2);
    EXPECT_EQ(d.msgs.calls()[0].text, QStringLiteral("原有密码不正确，拒绝修改！"));
    EXPECT_EQ(d.msgs.calls()[1].text, QStringLiteral("两次输入的新密码不符，拒绝修改！"));
    for (const auto &c : d.msgs.calls()) {
        EXPECT_EQ(c.caption, kPrompt);
        EXPECT_EQ(c.icon, MsgIcon::Information);
    }
    EXPECT_EQ(d.column(QStringLiteral("LEGACY"), QStringLiteral("OperatorPassword")), before);

    // An administrator edits the operator's rights after this login.
    ASSERT_TRUE(
        d.ctx.dba.ExecuteSql(QStringLiteral("UPDATE Operator SET Rights = ?, OperatorName = ? WHERE OperatorId = ?"),
                             {QStringLiteral("0000000000000000"), QStringLiteral("改名"), QStringLiteral("LEGACY")}));
    // Cleared so that the single message counted below is the one from the successful save.
    d.msgs.clear();
    // Spaces around the old password and after the repeat are trimmed before comparing: " 123456 "
    // counts as "123456", and the two new entries come out equal.
    EXPECT_EQ(change.accept(QStringLiteral(" 123456 "), QStringLiteral("新密码1"), QStringLiteral("新密码1 ")),
              PasswordChange::Outcome::Saved);
    ASSERT_EQ(d.msgs.count(), 1);
    EXPECT_EQ(d.msgs.last().text, QStringLiteral("修改密码成功，请记住并在以后使用新密码！"));
    EXPECT_EQ(d.msgs.last().caption, QStringLiteral("修改成功"));
    EXPECT_EQ(d.msgs.last().icon, MsgIcon::Information);
    // The operator in memory still has the rights and name read at login. Saving that whole object
    // would put them back over the administrator's edit, so the save has to touch the password
    // column alone.
    EXPECT_EQ(d.column(QStringLiteral("LEGACY"), QStringLiteral("Rights")), QStringLiteral("0000000000000000"));
    EXPECT_EQ(d.column(QStringLiteral("LEGACY"), QStringLiteral("OperatorName")), QStringLiteral("改名"));
    const QString stored = d.column(QStringLiteral("LEGACY"), QStringLiteral("OperatorPassword"));
    EXPECT_TRUE(PasswordStore::isHash(stored));
    // Memory has to hold the new hash too; otherwise a second change in the same session would
    // still ask for the old password.
    EXPECT_EQ(d.ctx.a_Operator->f_OperatorPassword(), stored);
    // The other operators keep theirs.
    EXPECT_EQ(d.column(QStringLiteral("BROKEN"), QStringLiteral("OperatorPassword")), QStringLiteral("0G10"));

    // Drops the logged-in operator, so the two logins below start without one.
    d.ctx.a_Operator.reset();
    EXPECT_FALSE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("legacy"), QStringLiteral("123456")));
    EXPECT_TRUE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("legacy"), QStringLiteral("新密码1")));
}

// Registers the test for both backends. The PostgreSQL run skips itself when its setting is
// missing, so the suite still runs on a machine with SQLite alone.
INSTANTIATE_TEST_SUITE_P(Backends, PasswordChangeOnBackend, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendParamName);

// An empty new password is allowed here, unlike at first start, where blanks are refused. The two
// new boxes are left untouched and so agree as empty.
TEST(PasswordChange, EmptyNewPasswordIsHashedAndLogsIn)
{
    DeskDb d(Backend::SQLite);
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("admin"), QStringLiteral("admin123")));
    TPasswordForm form(d.ctx, d.store);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("修改操作员密码"));
    form.ui().oldEdit->setText(QStringLiteral("admin123"));
    form.onAccept();
    EXPECT_EQ(form.outcome(), PasswordChange::Outcome::Saved);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const QString stored = d.column(QStringLiteral("ADMIN"), QStringLiteral("OperatorPassword"));
    // The column holds a hash of the empty text, not an empty string, so the stored value does not
    // show that the password is empty.
    EXPECT_TRUE(PasswordStore::isHash(stored));
    d.ctx.a_Operator.reset();
    EXPECT_TRUE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("admin"), QString()));
}

TEST(PasswordChange, FailedSaveRestoresTheValueInMemory)
{
    DeskDb d(Backend::SQLite);
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("admin"), QStringLiteral("admin123")));
    // Taken from the logged-in operator and later compared with both memory and the column, which
    // must still agree after the failed save.
    const QString before = d.ctx.a_Operator->f_OperatorPassword();
    // Updates are made to fail after the login, so the entries pass the checks and the error comes
    // from the write itself.
    ASSERT_TRUE(d.failWrites("UPDATE"));
    TPasswordForm form(d.ctx, d.store);
    form.ui().oldEdit->setText(QStringLiteral("admin123"));
    form.ui().newEdit->setText(QStringLiteral("x"));
    form.ui().repeatEdit->setText(QStringLiteral("x"));
    form.onAccept();
    EXPECT_EQ(form.outcome(), PasswordChange::Outcome::Failed);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    ASSERT_EQ(d.msgs.count(), 1);
    EXPECT_EQ(d.msgs.last().text, QStringLiteral("写入数据库时发生异常，更改密码失败！"));
    EXPECT_EQ(d.msgs.last().caption, QStringLiteral("错误信息"));
    EXPECT_EQ(d.msgs.last().icon, MsgIcon::Error);
    EXPECT_EQ(d.ctx.a_Operator->f_OperatorPassword(), before);
    EXPECT_EQ(d.column(QStringLiteral("ADMIN"), QStringLiteral("OperatorPassword")), before);
}

// An UPDATE that matches no row is not an SQL error, so the save has to notice that no row was
// changed. Without that, this case would report success for an operator who no longer exists.
TEST(PasswordChange, OperatorDeletedMeanwhileIsAFailure)
{
    DeskDb d(Backend::SQLite);
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("legacy"), QStringLiteral("123456")));
    const QString before = d.ctx.a_Operator->f_OperatorPassword();
    ASSERT_TRUE(
        d.ctx.dba.ExecuteSql(QStringLiteral("DELETE FROM Operator WHERE OperatorId = ?"), {QStringLiteral("LEGACY")}));

    PasswordChange change(d.ctx, d.store);
    // Failed rather than Refused: the old password still matches the operator in memory, and the
    // loss shows up when writing.
    EXPECT_EQ(change.accept(QStringLiteral("123456"), QStringLiteral("n1"), QStringLiteral("n1")),
              PasswordChange::Outcome::Failed);
    ASSERT_EQ(d.msgs.count(), 1);
    EXPECT_EQ(d.msgs.last().text, QStringLiteral("写入数据库时发生异常，更改密码失败！"));
    EXPECT_EQ(d.ctx.a_Operator->f_OperatorPassword(), before);
}

// ---------------------------------------------------------------- first start

class FirstStartOnBackend : public OnBackend {};

// Refuses a blank and then a mismatched password, creates the administrator on the third try, and
// checks that a second start does not ask again.
TEST_P(FirstStartOnBackend, PromptRefusesThenWritesAdminOnce)
{
    DeskDb d(GetParam());
    if (d.unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
    ASSERT_TRUE(d.open(false));
    // open(false) leaves the database without operators, which is what makes the prompt necessary.
    ASSERT_TRUE(AdminSetupCheck::needed(d.ctx));
    DialogLoginRunner runner(10);
    // Takes the place of running the dialog: the runner passes its form in, and the returned
    // result tells it how the prompt ended.
    runner.setExec([](QDialog &dlg) {
        // The cast to a reference throws if the runner opens a different dialog.
        auto &form = dynamic_cast<TAdminPasswordForm &>(dlg);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("设置管理员密码"));
        EXPECT_EQ(form.ui().passwordEdit->echoMode(), QLineEdit::Password);
        form.ui().passwordEdit->setText(QStringLiteral("  "));
        form.ui().repeatEdit->setText(QStringLiteral("  "));
        // A refusal leaves the form usable, so the same form takes the next attempt. After the
        // mismatch just the repeat box is filled again; the first box still has to hold its text.
        form.onAccept();
        form.ui().passwordEdit->setText(QStringLiteral("Adm1n!pw"));
        form.ui().repeatEdit->setText(QStringLiteral("Adm1n!px"));
        form.onAccept();
        form.ui().repeatEdit->setText(QStringLiteral("Adm1n!pw"));
        form.onAccept();
        return form.result();
    });
    EXPECT_EQ(runner.ensureAdmin(d.ctx), LoginRunner::AdminSetup::Created);
    // Two refusals, and no message for the success.
    ASSERT_EQ(d.msgs.count(), 2);
    EXPECT_EQ(d.msgs.calls()[0].text, QStringLiteral("密码不能为空，请重新输入！"));
    EXPECT_EQ(d.msgs.calls()[1].text, QStringLiteral("两次输入的新密码不符，请重新输入！"));
    for (const auto &c : d.msgs.calls()) {
        EXPECT_EQ(c.caption, kPrompt);
        EXPECT_EQ(c.icon, MsgIcon::Information);
    }
    EXPECT_EQ(d.operatorCount(), 1);
    // The password is left out of this comparison because its salt is random; it is checked
    // separately below.
    EXPECT_EQ(d.row(QStringLiteral("ADMIN"), false),
              QStringLiteral("ADMIN|系统管理员|00|超级管理员|00|单位本级|0111111111111000"));
    const QString stored = d.column(QStringLiteral("ADMIN"), QStringLiteral("OperatorPassword"));
    EXPECT_TRUE(PasswordStore::isHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("Adm1n")));

    // The second start asks nothing and logs in with the password.
    bool prompted = false;
    // The flag shows whether a dialog was opened at all; the result 0 is QDialog::Rejected.
    runner.setExec([&](QDialog &) {
        prompted = true;
        return 0;
    });
    EXPECT_EQ(runner.ensureAdmin(d.ctx), LoginRunner::AdminSetup::NotNeeded);
    EXPECT_FALSE(prompted);
    EXPECT_TRUE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("admin"), QStringLiteral("Adm1n!pw")));
}

// Two desks can both find the table empty and both prompt. The first insert wins: the later one
// must neither replace its password nor add a second row.
TEST_P(FirstStartOnBackend, AnotherDeskWroteAdminFirst)
{
    DeskDb d(GetParam());
    if (d.unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
    ASSERT_TRUE(d.open(false));
    const QString theirs = d.store.hash(QStringLiteral("theirs"));
    DialogLoginRunner runner(10);
    runner.setExec([&](QDialog &dlg) {
        auto &form = dynamic_cast<TAdminPasswordForm &>(dlg);
        // The other desk's insert lands while this prompt is open.
        EXPECT_TRUE(d.addOperator("admin", theirs, "00", "0111111111111000"));
        form.ui().passwordEdit->setText(QStringLiteral("mine"));
        form.ui().repeatEdit->setText(QStringLiteral("mine"));
        form.onAccept();
        return form.result();
    });
    // Created here means that an administrator now exists, not that this desk's password was
    // stored; the typed "mine" is dropped without a message.
    EXPECT_EQ(runner.ensureAdmin(d.ctx), LoginRunner::AdminSetup::Created);
    EXPECT_TRUE(d.msgs.empty());
    EXPECT_EQ(d.operatorCount(), 1);
    EXPECT_EQ(d.column(QStringLiteral("admin"), QStringLiteral("OperatorPassword")), theirs);
}

INSTANTIATE_TEST_SUITE_P(Backends, FirstStartOnBackend, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendParamName);

// Both boxes hold matching, non-blank text, so it is the reject alone that keeps the row from
// being written.
TEST(FirstStart, CancelWritesNothing)
{
    DeskDb d(Backend::SQLite);
    ASSERT_TRUE(d.open(false));
    DialogLoginRunner runner(10);
    runner.setExec([](QDialog &dlg) {
        auto &form = dynamic_cast<TAdminPasswordForm &>(dlg);
        form.ui().passwordEdit->setText(QStringLiteral("typed"));
        form.ui().repeatEdit->setText(QStringLiteral("typed"));
        form.reject();
        return form.result();
    });
    EXPECT_EQ(runner.ensureAdmin(d.ctx), LoginRunner::AdminSetup::Cancelled);
    EXPECT_EQ(d.operatorCount(), 0);
    EXPECT_TRUE(d.msgs.empty());
}

TEST(FirstStart, FailedWriteReportsAndFails)
{
    DeskDb d(Backend::SQLite);
    ASSERT_TRUE(d.open(false));
    // Reads still work, so the empty table is noticed and the prompt opens; it is the insert that
    // fails.
    ASSERT_TRUE(d.failWrites("INSERT"));
    DialogLoginRunner runner(10);
    runner.setExec([](QDialog &dlg) {
        auto &form = dynamic_cast<TAdminPasswordForm &>(dlg);
        form.ui().passwordEdit->setText(QStringLiteral("pw"));
        form.ui().repeatEdit->setText(QStringLiteral("pw"));
        form.onAccept();
        return form.result();
    });
    // A failed write is kept apart from a cancel: it has its own outcome and shows an error, while
    // a cancel stays silent. Both leave the table empty, so the next start can prompt again.
    EXPECT_EQ(runner.ensureAdmin(d.ctx), LoginRunner::AdminSetup::Failed);
    ASSERT_EQ(d.msgs.count(), 1);
    EXPECT_EQ(d.msgs.last().text, QStringLiteral("写入数据库时发生异常，设置管理员密码失败！"));
    EXPECT_EQ(d.msgs.last().caption, QStringLiteral("错误信息"));
    EXPECT_EQ(d.msgs.last().icon, MsgIcon::Error);
    EXPECT_EQ(d.operatorCount(), 0);
}
