// The desk as a new user meets it, through the program's own screens: the settings file the program
// installs, the demo set of tallyo-seed, the first-start prompt and the login dialog (filled in by a
// script instead of a person), the main window, and a sign-in at the code desk. With TALLYO_SHOTS_DIR
// set, the main window and the participants' window are left there as screenshots.

#include "register_screens.h"

#include "app/app_context.h"
#include "app/main_window.h"
#include "app/messenger.h"
#include "app/run_desk.h"
#include "desk/support/seed.h"
#include "desk/support/shots.h"
#include "login/dialog_login_runner.h"
#include "login/login_forms.h"
#include "settings/uglobalvar.h"
#include "signin/qr_code_sign_form.h"
#include "signin/second_screen.h"
#include "signin/second_screen_window.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr const char *kAdminPassword = "Adm1n!pw";

// A program folder with the settings file the program installs at its first start and the demo set
// in its embedded database, as the README's commands leave it.
struct NewDesk {
    QTemporaryDir folder;
    RecordingMessenger msgs;
    AppContext ctx;
    testing_support::DemoSet demo;
    int meetingId = -1;

    ::testing::AssertionResult prepare()
    {
        if (!folder.isValid()) return ::testing::AssertionFailure() << "no temporary folder";
        // The pictures and sounds the build puts beside the program.
        const QDir built(QStringLiteral(TALLYO_BUILD_DIR "/desk"));
        const QStringList beside = built.entryList(
            {QStringLiteral("*.png"), QStringLiteral("*.wav"), QStringLiteral("*.jpg"), QStringLiteral("*.html")},
            QDir::Files);
        if (!beside.contains(QStringLiteral("welcome.png"))) return ::testing::AssertionFailure() << "no welcome.png";
        for (const QString &f : beside) QFile::copy(built.filePath(f), QDir(folder.path()).filePath(f));
        ctx.s_DefaultDir = folder.path();
        ctx.setMessenger(&msgs);
        if (!UGlobalvar::InstallDefaultIni(folder.path())) return ::testing::AssertionFailure() << "no settings file";
        if (!ctx.settings.ReadSysSetIni(folder.path())) return ::testing::AssertionFailure() << "settings not read";
        ctx.applyConnectionDefaults();
        if (!ctx.openConnection()) return ::testing::AssertionFailure() << ctx.lastConnectError().toStdString();
        demo = testing_support::demoSet();
        const auto seeded = testing_support::seedDemoSet(ctx.conn.database(), demo);
        ctx.closeConnection();
        if (!seeded.ok) return ::testing::AssertionFailure() << seeded.error.toStdString();
        meetingId = seeded.meetingId;
        registerScreens(ctx.screens);
        return ::testing::AssertionSuccess();
    }
};

// Runs `steps` once the main window is up, then ends the run.
void whenMainWindowIsUp(std::function<void(TfrmMain &)> steps)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, steps] {
        TfrmMain *main = MainWindow::instance();
        if (!main || !main->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        steps(*main);
        QCoreApplication::exit(0);
    });
    poll->start(20);
}

}  // namespace

// With the shipped settings (SMS notice on, no gateway; sounds, participants' window and category totals
// on), the first sign-in of the demo shows "签到成功！" and no box follows it.
TEST(FirstUse, DemoSignInWithTheShippedSettings)
{
    NewDesk d;
    ASSERT_TRUE(d.prepare());
    ASSERT_TRUE(d.ctx.settings.SmsNotice);
    ASSERT_TRUE(d.ctx.settings.SmsGatewayHost.trimmed().isEmpty());

    DialogLoginRunner login(10);
    QStringList dialogs;
    login.setExec([&](QDialog &dlg) {
        dialogs << dlg.windowTitle();
        if (auto *admin = dynamic_cast<TAdminPasswordForm *>(&dlg)) {
            admin->ui().passwordEdit->setText(QLatin1String(kAdminPassword));
            admin->ui().repeatEdit->setText(QLatin1String(kAdminPassword));
            admin->onAccept();
        } else if (auto *form = dynamic_cast<TLoginForm *>(&dlg)) {
            form->ui().idEdit->setText(QStringLiteral("admin"));
            form->ui().passwordEdit->setText(QLatin1String(kAdminPassword));
            form->onLogin();
        }
        return dlg.result();
    });

    bool ran = false;
    whenMainWindowIsUp([&](TfrmMain &main) {
        ran = true;
        EXPECT_TRUE(d.msgs.empty()) << d.msgs.texts().join(u'|').toStdString();
        main.runTool(QStringLiteral("会议签到"));
        auto *desk = qobject_cast<TfrmQrCodeSign *>(main.docked(Command::SignInCode));
        ASSERT_NE(desk, nullptr);
        EXPECT_EQ(desk->ui().cbbMeeting->currentData().toInt(), d.meetingId);
        desk->ui().btnStart->click();
        // The start says once that no text messages go out.
        EXPECT_EQ(d.msgs.texts(), QStringList{QStringLiteral("未设置短信网关地址，签到时不发送短信。")});
        d.msgs.clear();

        desk->ui().edtCode->setFocus();
        QTest::keyClicks(desk->ui().edtCode, QStringLiteral("20240001"));
        QTest::keyClick(desk->ui().edtCode, Qt::Key_Return);
        QTest::qWait(50);
        EXPECT_EQ(desk->lastOutcome().kind, SignOutcome::Kind::Signed);
        EXPECT_EQ(desk->ui().lblStatus->text(), QStringLiteral("签到成功！"));
        EXPECT_TRUE(d.msgs.empty()) << d.msgs.texts().join(u'|').toStdString();
        EXPECT_EQ(desk->ui().personLabels[TfrmQrCodeSign::FName]->text(), QStringLiteral("张伟"));
        // The new sign-in heads the list; the demo's earlier ones follow it.
        const QAbstractItemModel *list = desk->ui().grid->model();
        auto cell = [list](int r, int c) { return list->index(r, c).data().toString(); };
        ASSERT_GE(list->rowCount(), 3);
        EXPECT_EQ(cell(0, 0), QStringLiteral("20240001"));
        const QString newest = cell(0, 8);
        for (int r = 1; r < 3; ++r) {
            EXPECT_FALSE(cell(r, 8).isEmpty());
            EXPECT_LE(cell(r, 8), newest);
        }
        EXPECT_EQ(desk->ui().lblSigned->text(), QString::number(d.demo.signedIn.size() + 1));
        desktest::shot(&main, QStringLiteral("21-demo-sign-in"));
        if (SecondScreenWindow *screen = desk->secondScreenWindow()) {
            if (QWidget *w = screen->window()) desktest::shot(w, QStringLiteral("22-participants-window"));
        }
    });
    EXPECT_EQ(runDesk(d.ctx, login), 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(dialogs.size(), 2) << dialogs.join(u'|').toStdString();
}

// The real docked screens, opened in turn and again, leave the main window at the size it was given.
TEST(FirstUse, DockedScreensKeepTheWindowSize)
{
    NewDesk d;
    ASSERT_TRUE(d.prepare());
    ASSERT_TRUE(d.ctx.openConnection());
    auto op = std::make_unique<TOperator>();
    op->f_OperatorId(QStringLiteral("ADMIN"));
    op->f_OperatorName(QStringLiteral("管理员"));
    op->f_RoleId(QStringLiteral("00"));
    op->f_Rights(QString());
    d.ctx.a_Operator = std::move(op);
    {
        TfrmMain main(d.ctx);
        main.applyOperator();
        ASSERT_TRUE(main.readDomain());
        main.showDomain();
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        QTest::qWait(20);
        const QSize given = main.size();
        const Command screens[] = {Command::Welcome, Command::Meetings, Command::SignInCode};
        for (int round = 0; round < 2; ++round) {
            for (Command c : screens) {
                SCOPED_TRACE(commandName(c).toStdString());
                ASSERT_NE(main.dock(c), nullptr);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QTest::qWait(20);
                EXPECT_EQ(main.size(), given);
            }
        }
        auto *desk = qobject_cast<TfrmQrCodeSign *>(main.docked(Command::SignInCode));
        ASSERT_NE(desk, nullptr);
        desk->ui().btnStart->click();
        QTest::qWait(20);
        EXPECT_EQ(main.size(), given);
        main.shutDown();
    }
}
