/*
 * Runs the desk's start-up three times on one temporary folder and counts the operators in the
 * database file after each run. A new Start is built for each run, so only what an earlier run
 * left in the folder carries over. The function given to the runner takes the place of a user: it
 * fills in or cancels the form at once and hands back the form's result.
 */
#include "login_fixture.h"

#include "app/run_desk.h"
#include "login/dialog_login_runner.h"
#include "login/login_forms.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace logintest;

namespace {

// One start of the desk in `dir` with the program's login runner, whose dialogs a script answers.
struct Start {
    explicit Start(const QString &dir)
    {
        ensureGuiApp();
        ctx.s_DefaultDir = dir;
        ctx.setMessenger(&msgs);
        // The lambda holds `this`, so a Start has to stay where it was built. It reads the
        // passwords only when a dialog comes up, which lets a test set them between construction
        // and run().
        runner.setExec([this](QDialog &dlg) {
            if (auto *admin = dynamic_cast<TAdminPasswordForm *>(&dlg)) {
                prompted = true;
                if (adminPassword.isEmpty()) {
                    admin->reject();
                } else {
                    admin->ui().passwordEdit->setText(adminPassword);
                    admin->ui().repeatEdit->setText(adminPassword);
                    admin->onAccept();
                }
                return admin->result();
            }
            // A cast to a reference: a dialog of another type throws std::bad_cast here instead of
            // passing unnoticed.
            auto &login = dynamic_cast<TLoginForm &>(dlg);
            if (loginPassword.isEmpty()) {
                login.ui().cancelButton->click();
            } else {
                login.ui().idEdit->setText(QStringLiteral("admin"));
                login.ui().passwordEdit->setText(loginPassword);
                login.ui().loginButton->click();
                loggedIn = login.executed();
                // The main window comes up next; end its event loop as soon as it runs.
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
            return login.result();
        });
    }

    int run() { return runDesk(ctx, runner); }

    AppContext ctx;
    RecordingMessenger msgs;
    DialogLoginRunner runner{10};
    QString adminPassword;  // empty: cancel the prompt
    QString loginPassword;  // empty: cancel the login
    bool prompted = false;
    bool loggedIn = false;
};

// Gives -1 when the file can't be opened or the query fails, so a failure can't be mistaken for
// the 0 of an empty table.
int operators(const QString &dbFile)
{
    DbConnection c;
    if (!c.openSqlite(dbFile)) return -1;
    DBAccessor dba(&c);
    QString n;
    return dba.ReadSimpleResult(QStringLiteral("SELECT count(*) FROM Operator"), {}, n) ? n.toInt() : -1;
}

}  // namespace

TEST(StartUp, FirstStartPromptsOnceThenLoginOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dbFile = dir.filePath(QStringLiteral("dizozedoz.db"));

    {
        Start s(dir.path());  // the prompt is cancelled
        EXPECT_EQ(s.run(), 0);
        EXPECT_TRUE(s.prompted);
    }
    EXPECT_EQ(operators(dbFile), 0);

    {
        Start s(dir.path());
        s.adminPassword = QStringLiteral("First-Pw");
        s.loginPassword = QStringLiteral("First-Pw");
        EXPECT_EQ(s.run(), 0);
        // The cancelled prompt stored no operator, so the second start has to ask again; the
        // password set there must then pass the login in the same run.
        EXPECT_TRUE(s.prompted);
        EXPECT_TRUE(s.loggedIn);
        EXPECT_FALSE(s.msgs.texts().contains(QStringLiteral("读取使用单位信息失败，本程序无法继续运行！")));
    }
    EXPECT_EQ(operators(dbFile), 1);

    {
        Start s(dir.path());  // the login is cancelled
        EXPECT_EQ(s.run(), 0);
        EXPECT_FALSE(s.prompted);
        EXPECT_TRUE(s.ctx.shutdown);
        EXPECT_FALSE(s.ctx.conn.isOpen());
    }
    EXPECT_EQ(operators(dbFile), 1);
}
