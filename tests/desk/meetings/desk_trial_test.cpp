// The meeting screen as an operator reaches it: the main window's "会议信息" command docks it over the
// embedded database of the program folder, filled with the demo set. With TALLYO_SHOTS_DIR set, the
// main window is left there as screenshots.

#include "app/app_context.h"
#include "app/main_window.h"
#include "app/messenger.h"
#include "desk/support/seed.h"
#include "desk/support/shots.h"
#include "meetings/meeting_forms.h"
#include "meetings/meeting_screens.h"
// The program links the sign-in desks together with this screen and both define their types in the
// global namespace. A name defined in both areas links silently and breaks at run time, so their
// headers meet here, where such a name stops the build.
#include "signin/participant_store.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using desktest::shot;

}  // namespace

TEST(DeskTrial, MeetingCommandDocksTheScreenOverTheSeededDatabase)
{
    QTemporaryDir folder;
    QTemporaryDir home;
    ASSERT_TRUE(folder.isValid() && home.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));

    RecordingMessenger msgs;
    AppContext ctx;
    ctx.setMessenger(&msgs);
    ctx.s_DefaultDir = folder.path();
    ASSERT_TRUE(ctx.openConnection()) << ctx.lastConnectError().toStdString();
    const auto seeded = testing_support::seedDemoSet(ctx.conn.database());
    ASSERT_TRUE(seeded.ok) << seeded.error.toStdString();
    const auto demo = testing_support::demoSet();

    registerMeetingScreens(ctx.screens);
    auto op = std::make_unique<TOperator>();
    op->f_OperatorId(QStringLiteral("ADMIN"));
    op->f_OperatorName(QStringLiteral("管理员"));
    op->f_RoleId(QStringLiteral("00"));
    op->f_Rights(QString());
    ctx.a_Operator = std::move(op);
    {
        TfrmMain main(ctx);
        main.applyOperator();
        main.resize(1280, 800);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        main.runTool(QStringLiteral("会议信息"));
        auto *screen = qobject_cast<TfrmMeeting *>(main.docked(Command::Meetings));
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->isVisible());
        EXPECT_TRUE(msgs.empty()) << msgs.last().text.toStdString();
        QTableView *t = screen->ui().meetingTable;
        ASSERT_EQ(t->model()->rowCount(), 1);
        EXPECT_EQ(t->model()->index(0, 0).data().toInt(), seeded.meetingId);
        EXPECT_EQ(t->model()->index(0, 1).data().toString(), demo.meeting.title);

        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(t->model()->index(0, 1)).center());
        EXPECT_EQ(screen->ui().participantTable->model()->rowCount(), demo.participants.size());
        shot(&main, "11-main-window");

        screen->ui().addressButton->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  QStringLiteral("http://%1/mobile/postmobile.asq?dataid=%2&meetingid=%3")
                      .arg(ctx.s_NodeAddress, ctx.s_DatabaseId)
                      .arg(seeded.meetingId));

        screen->ui().exportButton->click();
        const QString wximage = QDir(home.path()).filePath(QStringLiteral("wximage"));
        EXPECT_EQ(msgs.last().text,
                  QStringLiteral("导出人员二维码成功！在") + wximage + QStringLiteral("文件夹里面。"));
        QStringList want;
        for (const QString &n : demo.participants) want << n + QStringLiteral(".jpg");
        want.sort();
        QStringList got = QDir(wximage).entryList(QDir::Files);
        got.sort();
        EXPECT_EQ(got, want);
        shot(&main, "12-exported");
    }
    qputenv("HOME", oldHome);
}
