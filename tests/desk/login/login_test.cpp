/*
 * Tests the operator login from the credential check up to the dialog and the runner that shows it
 * at start-up. LoginCheck is run directly on a seeded database, looking at its result, the
 * recorded messages, the operator left in the context and the stored password. The dialog tests
 * press real buttons and keys on TLoginForm, and the runner tests replace its modal loop with a
 * function that plays the user. The context carries connection, operator and shutdown flag from
 * one step to the next, so tests that log in repeatedly clear the operator in between.
 */
#include "login_fixture.h"

#include "login/dialog_login_runner.h"
#include "login/login_forms.h"
#include "login/login_logic.h"

#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QLineEdit>
#include <QPushButton>

using namespace logintest;

namespace {

const QString kPrompt = QStringLiteral("操作提示");
const QString kBadAccount = QStringLiteral("对不起，您输入的用户<帐号>无效，请重新输入！");
const QString kBadPassword = QStringLiteral("对不起，您输入的用户<密码>无效，请重新输入！");
const QString kMissing = QStringLiteral("参数不全，请重新输入！");

// sendEvent delivers the key at once, so its effects can be checked on the next line, without an
// event loop or keyboard focus. If the widget ignores the key, Qt passes it on to the parent,
// which is how Enter in an edit box can reach the dialog.
void pressKey(QWidget *w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

}  // namespace

// A class of its own gives these tests their own suite name, to which the list of backends is
// attached below.
class LoginOnBackend : public OnBackend {};

TEST_P(LoginOnBackend, Table)
{
    // An empty operatorId marks a login that must be refused with the given text and icon. In rows
    // that succeed the icon is not compared, only that no message was shown.
    struct Case {
        const char *name;
        QString id;
        QString password;
        QString operatorId;  // empty: no login
        QString text;        // expected message, empty: none
        MsgIcon icon;
    } const cases[] = {
        {"empty id", {}, QStringLiteral("admin123"), {}, kMissing, MsgIcon::Information},
        {"blank id", QStringLiteral(" \t "), QStringLiteral("admin123"), {}, kMissing, MsgIcon::Information},
        {"id trimmed, case ignored",
         QStringLiteral(" admin "),
         QStringLiteral("admin123"),
         QStringLiteral("ADMIN"),
         {},
         MsgIcon::NoIcon},
        {"password trimmed",
         QStringLiteral("ADMIN"),
         QStringLiteral(" admin123 "),
         QStringLiteral("ADMIN"),
         {},
         MsgIcon::NoIcon},
        {"unknown id", QStringLiteral("nobody"), QStringLiteral("admin123"), {}, kBadAccount, MsgIcon::Error},
        {"quotes are a value",
         QStringLiteral("x' OR '1'='1"),
         QStringLiteral("admin123"),
         {},
         kBadAccount,
         MsgIcon::Error},
        {"over 16 characters",
         QStringLiteral("ADMINADMINADMIN17"),
         QStringLiteral("admin123"),
         {},
         kBadAccount,
         MsgIcon::Error},
        {"wrong password", QStringLiteral("admin"), QStringLiteral("admin124"), {}, kBadPassword, MsgIcon::Error},
        {"password case matters",
         QStringLiteral("admin"),
         QStringLiteral("ADMIN123"),
         {},
         kBadPassword,
         MsgIcon::Error},
        {"malformed stored value", QStringLiteral("broken"), QStringLiteral("a"), {}, kBadPassword, MsgIcon::Error},
        {"empty stored value, typed", QStringLiteral("nopw"), QStringLiteral("x"), {}, kBadPassword, MsgIcon::Error},
    };
    DeskDb d(GetParam());
    // The PostgreSQL variant is skipped rather than failed when no server is configured.
    if (d.unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
    ASSERT_TRUE(d.open());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        d.msgs.clear();
        // A successful row leaves its operator in the context, which would break the check for no
        // operator in the next refused row.
        d.ctx.a_Operator.reset();
        LoginCheck check(d.ctx, d.store);
        const bool ok = check.tryLogin(c.id, c.password);
        EXPECT_EQ(ok, !c.operatorId.isEmpty());
        // The object's own flag must agree with the returned value, for refusals as well as
        // successes.
        EXPECT_EQ(check.executed(), ok);
        if (ok) {
            ASSERT_TRUE(d.ctx.a_Operator);
            EXPECT_EQ(d.ctx.a_Operator->f_OperatorId(), c.operatorId);
            EXPECT_TRUE(d.msgs.empty());
        } else {
            EXPECT_FALSE(d.ctx.a_Operator);
            // Exactly one message per refusal; the assertion also guards the calls to last() that
            // follow.
            ASSERT_EQ(d.msgs.count(), 1);
            EXPECT_EQ(d.msgs.last().text, c.text);
            EXPECT_EQ(d.msgs.last().caption, kPrompt);
            EXPECT_EQ(d.msgs.last().icon, c.icon);
        }
        // A failed attempt leaves the connection open for the next one.
        EXPECT_TRUE(d.ctx.conn.isOpen());
    }
    // The malformed and the refused values were not touched.
    EXPECT_EQ(d.column(QStringLiteral("BROKEN"), QStringLiteral("OperatorPassword")), QStringLiteral("0G10"));
}

TEST_P(LoginOnBackend, LegacyValueBecomesAHashAndStillWorks)
{
    DeskDb d(GetParam());
    if (d.unavailable()) GTEST_SKIP() << "TALLYO_TEST_PG is not set";
    ASSERT_TRUE(d.open());
    // Everything but the password, taken before the login, to show later that the upgrade writes
    // no other column.
    const QString others = d.row(QStringLiteral("LEGACY"), false);

    // A successful login with a value in the old form replaces it by a hash. The id is typed in
    // lower case while the row holds "LEGACY".
    ASSERT_TRUE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("legacy"), QStringLiteral("123456")));
    // column() reads through a second connection, so the new value must really have reached the
    // database.
    const QString stored = d.column(QStringLiteral("LEGACY"), QStringLiteral("OperatorPassword"));
    EXPECT_TRUE(PasswordStore::isHash(stored)) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("123456")));
    // The operator kept in memory must carry the new value too, not the one read before the
    // upgrade.
    EXPECT_EQ(d.ctx.a_Operator->f_OperatorPassword(), stored);
    EXPECT_EQ(d.row(QStringLiteral("LEGACY"), false), others);

    d.ctx.a_Operator.reset();
    EXPECT_TRUE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("LEGACY"), QStringLiteral("123456")));
    // The value is a hash by now, so a further login must leave it as it is.
    EXPECT_EQ(d.column(QStringLiteral("LEGACY"), QStringLiteral("OperatorPassword")), stored);
    d.ctx.a_Operator.reset();
    // One character more than the right password: the new hash must not accept a longer text that
    // merely starts with it.
    EXPECT_FALSE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("LEGACY"), QStringLiteral("1234567")));

    // The empty old value is replaced as well.
    ASSERT_TRUE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("NOPW"), QString()));
    EXPECT_TRUE(PasswordStore::isHash(d.column(QStringLiteral("NOPW"), QStringLiteral("OperatorPassword"))));
    // Two spaces are trimmed to nothing and so match the hash made from the empty password.
    EXPECT_TRUE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("NOPW"), QStringLiteral("  ")));
}

// Each TEST_P above runs once per backend, with the backend's name as the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Backends, LoginOnBackend, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendParamName);

TEST(Login, FailedUpgradeKeepsOldValueAndLogsIn)
{
    DeskDb d(Backend::SQLite);
    ASSERT_TRUE(d.open());
    // A trigger that aborts each UPDATE on Operator lets the password be read and checked but not
    // replaced. It uses SQLite syntax, so this test is not run per backend.
    ASSERT_TRUE(d.failWrites("UPDATE"));
    EXPECT_TRUE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("legacy"), QStringLiteral("123456")));
    // The failed write stays silent: the operator is logged in and sees no message.
    EXPECT_TRUE(d.msgs.empty());
    EXPECT_EQ(d.column(QStringLiteral("LEGACY"), QStringLiteral("OperatorPassword")), QStringLiteral("5AFA4858AAE62D"));
}

TEST(Login, ConnectionFailureMessage)
{
    DeskDb d(Backend::SQLite);
    ASSERT_TRUE(d.open());
    // Closing the connection forces tryLogin to connect again, this time with an address whose
    // port is not a number.
    d.ctx.closeConnection();
    d.ctx.s_NodeAddress = QStringLiteral("dbhost:notaport");
    EXPECT_FALSE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("admin"), QStringLiteral("admin123")));
    ASSERT_EQ(d.msgs.count(), 1);
    EXPECT_EQ(d.msgs.last().text, QStringLiteral("对不起，连接服务器失败，请先配置联网参数后再试！"));
    EXPECT_EQ(d.msgs.last().caption, QStringLiteral("连接失败"));
    EXPECT_EQ(d.msgs.last().icon, MsgIcon::Error);
    // A failed connection must leave neither the connected flag nor an operator behind.
    EXPECT_FALSE(d.ctx.isconnected);
    EXPECT_FALSE(d.ctx.a_Operator);
}

// An embedded file that does not open is named with its error, not sent to the network settings; the
// file stays as it was.
TEST(Login, DamagedDatabaseFileIsNamedNotCalledANetworkFault)
{
    QTemporaryDir dir;
    // The other tests get the application object from DeskDb; this one builds its context by hand
    // and has to create it first.
    ensureGuiApp();
    AppContext ctx;
    RecordingMessenger msgs;
    ctx.setMessenger(&msgs);
    ctx.s_DefaultDir = dir.path();
    const QString file = dir.filePath(QStringLiteral("dizozedoz.db"));
    // 16 bytes of SQLite's file signature, its closing NUL included through the explicit length,
    // then 4080 filler bytes, 4096 in all. The file starts like a database, but the rest of its
    // header is not valid.
    const QByteArray garbage = QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x5A');
    {
        // The inner scope closes the file, so all bytes are written before the login tries to open
        // it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    PasswordStore store(kScrambleKey, 10);
    EXPECT_FALSE(LoginCheck(ctx, store).tryLogin(QStringLiteral("admin"), QStringLiteral("admin123")));
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.last().caption, QStringLiteral("错误信息"));
    EXPECT_EQ(msgs.last().icon, MsgIcon::Error);
    EXPECT_EQ(msgs.last().text, QStringLiteral("无法打开数据库文件：%1\n错误：file is not a database").arg(file));
    EXPECT_FALSE(ctx.isconnected);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The damaged file must be byte for byte the same, neither repaired nor replaced by a new
    // database.
    EXPECT_EQ(f.readAll(), garbage);
    // Hidden files are listed too, so a journal, backup or other file left beside the database
    // would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("dizozedoz.db")});
}

TEST(Login, OpensTheConnectionWhenClosed)
{
    DeskDb d(Backend::SQLite);
    ASSERT_TRUE(d.open());
    // The fixture leaves the connection open, so it is closed here to make the login open it by
    // itself.
    d.ctx.closeConnection();
    ASSERT_FALSE(d.ctx.conn.isOpen());
    EXPECT_TRUE(LoginCheck(d.ctx, d.store).tryLogin(QStringLiteral("admin"), QStringLiteral("admin123")));
    EXPECT_TRUE(d.ctx.conn.isOpen());
    EXPECT_TRUE(d.ctx.isconnected);
}

// ---------------------------------------------------------------- the dialog and the runner

TEST(LoginForm, ButtonsAndKeys)
{
    DeskDb d(Backend::SQLite);
    ASSERT_TRUE(d.open());
    TLoginForm form(d.ctx, d.store);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("操作员登录"));
    EXPECT_EQ(form.ui().idEdit->text(), QStringLiteral("admin"));
    EXPECT_TRUE(form.ui().passwordEdit->text().isEmpty());
    EXPECT_EQ(form.ui().passwordEdit->echoMode(), QLineEdit::Password);
    // The masking character comes from the style, not from the edit box, so the style is asked
    // with this widget as its argument.
    EXPECT_EQ(form.ui().passwordEdit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                         form.ui().passwordEdit),
              int('*'));
    // In a QDialog, Enter clicks the default button, and an auto-default button can take that
    // role. All three must opt out, or Enter in the id box would trigger one of them.
    for (QPushButton *b : {form.ui().loginButton, form.ui().setupButton, form.ui().cancelButton}) {
        EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();
        EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
    }
    EXPECT_EQ(form.ui().loginButton->text(), QStringLiteral("登录"));
    EXPECT_EQ(form.ui().setupButton->text(), QStringLiteral("配置"));
    EXPECT_EQ(form.ui().cancelButton->text(), QStringLiteral("取消"));

    // Enter in the id box does not log in, even with the right password typed.
    form.ui().passwordEdit->setText(QStringLiteral("admin123"));
    pressKey(form.ui().idEdit, Qt::Key_Return);
    EXPECT_FALSE(form.executed());
    EXPECT_TRUE(d.msgs.empty());
    // Enter in the password box does.
    pressKey(form.ui().passwordEdit, Qt::Key_Return);
    EXPECT_TRUE(form.executed());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.UserId(), QStringLiteral("admin"));
    // A login that succeeds must not ask the program to end, unlike a cancelled one.
    EXPECT_FALSE(d.ctx.shutdown);
}

// A missing "login.png" gives one message naming it, at the first show only; a readable one is in place
// before the dialog is first shown.
TEST(LoginForm, Picture)
{
    DeskDb d(Backend::SQLite);
    ASSERT_TRUE(d.open());
    const QString path = d.ctx.programFile(QStringLiteral("login.png"));
    // The second half of this test saves a picture at this very path, so one left by an earlier
    // run would suppress the expected message.
    QFile::remove(path);
    {
        TLoginForm form(d.ctx, d.store);
        // Shown, hidden and shown again: the list of texts below holds a single entry, so the
        // second show adds none.
        form.show();
        form.hide();
        form.show();
        EXPECT_EQ(d.msgs.texts(), QStringList{QStringLiteral("无法读取图片文件：") + path});
        EXPECT_EQ(d.msgs.last().caption, QStringLiteral("提示"));
    }
    d.msgs.clear();
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::darkBlue);
    ASSERT_TRUE(img.save(path, "PNG"));
    TLoginForm form(d.ctx, d.store);
    // Checked before show(), so the picture is loaded during construction. The 40 by 20 image is
    // stretched to exactly 574 by 260, without keeping its proportions.
    EXPECT_EQ(form.ui().picture->pixmap().size(), QSize(574, 260));
    form.show();
    EXPECT_TRUE(d.msgs.empty());
}

TEST(LoginRunner, CancelAfterFailureEndsStartUp)
{
    DeskDb d(Backend::SQLite);
    ASSERT_TRUE(d.open());
    DialogLoginRunner runner(10);
    // Stands in for the dialog's modal loop: the function acts as the user, and its return value
    // is what the runner takes as the dialog's result. Only the password is typed, since the id
    // box already holds "admin".
    runner.setExec([](QDialog &dlg) {
        auto &form = dynamic_cast<TLoginForm &>(dlg);
        form.ui().passwordEdit->setText(QStringLiteral("wrong"));
        form.ui().loginButton->click();
        pressKey(&form, Qt::Key_Escape);  // Esc runs "取消"
        return form.result();
    });
    EXPECT_FALSE(runner.login(d.ctx));
    // Cancelling the login ends the whole start-up: the context is marked for shutdown and the
    // connection that the failed attempt left open is closed.
    EXPECT_TRUE(d.ctx.shutdown);
    EXPECT_FALSE(d.ctx.conn.isOpen());
    EXPECT_FALSE(d.ctx.isconnected);
    EXPECT_FALSE(d.ctx.a_Operator);
    // Only the wrong password produced a message; cancelling adds none.
    EXPECT_EQ(d.msgs.texts(), QStringList{kBadPassword});
}

TEST(LoginRunner, RetryAfterFailureLogsIn)
{
    DeskDb d(Backend::SQLite);
    ASSERT_TRUE(d.open());
    DialogLoginRunner runner(10);
    runner.setExec([](QDialog &dlg) {
        auto &form = dynamic_cast<TLoginForm &>(dlg);
        form.ui().idEdit->setText(QStringLiteral("nobody"));
        // The refused attempt does not finish the dialog, so the same form is filled in again
        // below. The unknown id is reported although the password box is still empty.
        form.ui().loginButton->click();
        // The leading space and the mixed case are deliberate: " Legacy" must find the operator
        // LEGACY.
        form.ui().idEdit->setText(QStringLiteral(" Legacy"));
        form.ui().passwordEdit->setText(QStringLiteral("123456"));
        form.ui().loginButton->click();
        return form.result();
    });
    EXPECT_TRUE(runner.login(d.ctx));
    EXPECT_FALSE(d.ctx.shutdown);
    EXPECT_TRUE(d.ctx.conn.isOpen());
    ASSERT_TRUE(d.ctx.a_Operator);
    EXPECT_EQ(d.ctx.a_Operator->f_OperatorId(), QStringLiteral("LEGACY"));
    EXPECT_EQ(d.msgs.texts(), QStringList{kBadAccount});
    // The runner writes hashes with the scramble key of the settings and its own rounds.
    EXPECT_TRUE(d.column(QStringLiteral("LEGACY"), QStringLiteral("OperatorPassword"))
                    .startsWith(QStringLiteral("pbkdf2-sha256$10$")));
}

TEST(LoginRunner, SetupFromTheLoginSwitchesTheDatabase)
{
    DeskDb d(Backend::SQLite);
    ASSERT_TRUE(d.open());
    // Takes the place of the connection settings screen that the setup button opens. It fills in a
    // new database id and accepts at once, without showing a dialog, and returns whether the
    // settings were accepted.
    d.ctx.screens.registerModal(Command::ConnectionSetup, [](AppContext &ctx, QWidget *parent) {
        TSetupForm setup(ctx, parent);
        setup.ui().databaseIdEdit->setText(QStringLiteral(" second "));
        setup.onAccept();
        return setup.execute;
    });
    DialogLoginRunner runner(10);
    // Starts as true, so the check for false below also fails if the function never got as far as
    // recording the state.
    bool wasOpenAfterSetup = true;
    runner.setExec([&](QDialog &dlg) {
        auto &form = dynamic_cast<TLoginForm &>(dlg);
        form.ui().passwordEdit->setText(QStringLiteral("wrong"));
        form.ui().loginButton->click();
        form.ui().setupButton->click();
        // The failed login before left the connection open, so finding it closed here is the
        // effect of the accepted setup.
        wasOpenAfterSetup = d.ctx.conn.isOpen();
        form.ui().passwordEdit->setText(QStringLiteral("admin123"));
        form.ui().loginButton->click();  // the new database has no ADMIN
        form.ui().cancelButton->click();
        return form.result();
    });
    EXPECT_FALSE(runner.login(d.ctx));
    EXPECT_FALSE(wasOpenAfterSetup);
    // The id was entered as " second " and is stored trimmed, in the context as well as in the
    // database access object.
    EXPECT_EQ(d.ctx.s_DatabaseId, QStringLiteral("second"));
    EXPECT_EQ(d.ctx.dba.TargetDatabaseId(), QStringLiteral("second"));
    // The new file proves that the login after the setup opened the other database. It lies in the
    // default folder and is named after the id.
    EXPECT_TRUE(QFileInfo::exists(QDir(d.ctx.s_DefaultDir).filePath(QStringLiteral("second.db"))));
    // The same operator gives two different messages: a wrong password in the first database, an
    // unknown account in the second, which has no operators seeded.
    EXPECT_EQ(d.msgs.texts(), (QStringList{kBadPassword, kBadAccount}));
    EXPECT_TRUE(d.ctx.shutdown);
    EXPECT_FALSE(d.ctx.conn.isOpen());
}
