/*
 * Clicks through the draw screen's real buttons and timer, with the database of LotteryOnBackend
 * behind it. The first test follows one prize from the roll to the stop and on to the message that
 * no prizes are left, comparing labels and button states on the way with the session and the
 * stored winners. The second goes through the screen factory, where the draw is refused without a
 * current meeting.
 */
#include "lottery_fixture.h"

#include "app/screen_factory.h"
#include "desk/support/shots.h"
#include "lottery/draw_screen.h"
#include "lottery/lottery_screens.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace lottest;

namespace {

using DrawScreenTest = LotteryOnBackend;

TEST_P(DrawScreenTest, RollsOnTheTimerAndStopsWithTheWinners)
{
    ASSERT_TRUE(db->persons(12));
    ASSERT_TRUE(db->person("Q1", "<b>王芳</b>", "18600000003"));
    // The name holds HTML tags that the label must show as plain characters, which the text format
    // checks and the stopped text below cover. With this person the meeting has 13 signed in for 7
    // places, so frames can differ.
    db->prize(QStringLiteral("三等奖"), 7, QStringLiteral("<b>王芳</b>(18600000003)"));
    // Far above the largest size, so the label's font has to come out at the limit of 200.
    db->m.ctx.settings.FontSize = 100000;
    TfrmLottery screen(db->m.ctx);
    screen.show();
    const auto &ui = screen.ui();
    EXPECT_FALSE(screen.hasBackground()) << "no 1.jpg beside the tests";
    EXPECT_TRUE(screen.windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(ui.names->textFormat(), Qt::PlainText);
    EXPECT_EQ(ui.prize->textFormat(), Qt::PlainText);
    EXPECT_EQ(ui.names->font().pointSize(), 200);
    EXPECT_EQ(ui.timer->interval(), 50);
    EXPECT_FALSE(ui.stopButton->isEnabled());
    EXPECT_FALSE(ui.undoButton->isEnabled());

    ui.startButton->click();
    EXPECT_TRUE(ui.timer->isActive());
    EXPECT_EQ(ui.prize->text(), QStringLiteral("三等奖:7名"));
    EXPECT_FALSE(ui.startButton->isEnabled());
    EXPECT_FALSE(ui.nextButton->isEnabled());
    EXPECT_TRUE(ui.stopButton->isEnabled());
    // Kept for comparison: the loop below runs the event loop for up to 200 waits of 10 ms, time
    // for about 40 ticks of 50 ms, and ends early once the text changes.
    const QString first = ui.names->text();
    EXPECT_EQ(mobilesIn(first).size(), 7);
    // The timer's ticks (a few in a row can show the same persons, in another order or not).
    for (int i = 0; i < 200 && ui.names->text() == first; ++i) QTest::qWait(10);
    EXPECT_NE(ui.names->text(), first) << "the frame changes with the ticks";
    desktest::shot(&screen, QStringLiteral("lottery-rolling"));

    ui.stopButton->click();
    EXPECT_FALSE(ui.timer->isActive());
    EXPECT_TRUE(ui.names->text().startsWith(QStringLiteral("<b>王芳</b>(18600000003)")));
    EXPECT_EQ(ui.names->text(), screen.session().label1());
    EXPECT_TRUE(ui.nextButton->isEnabled());
    EXPECT_TRUE(ui.undoButton->isEnabled());
    // The preset person takes one of the 7 places and is not added on top of them.
    EXPECT_EQ(db->winners().size(), 7);
    desktest::shot(&screen, QStringLiteral("lottery-stopped"));

    ui.clearButton->click();
    EXPECT_TRUE(ui.names->text().isEmpty());
    // The only prize has been drawn, so this press finds none left and starts no roll.
    ui.nextButton->click();
    EXPECT_EQ(ui.prize->text(), QStringLiteral("对不起，奖项已经全部抽完！"));
    EXPECT_FALSE(ui.nextButton->isEnabled());
    EXPECT_FALSE(ui.stopButton->isEnabled());
    EXPECT_TRUE(db->m.msgs.empty());
}

TEST_P(DrawScreenTest, CommandsAreRegisteredAndTheDrawNeedsAMeeting)
{
    ScreenFactory screens;
    registerLotteryScreens(screens);
    EXPECT_EQ(screens.kind(Command::LotterySet), ScreenFactory::Kind::Modal);
    EXPECT_EQ(screens.kind(Command::Lottery), ScreenFactory::Kind::Modal);
    db->m.ctx.settings.CurrentMeetingId = 0;
    // The expected value is an optional that holds false, which differs from an empty optional:
    // the command is known and ran, but was not accepted.
    EXPECT_EQ(screens.runModal(Command::Lottery, db->m.ctx, nullptr), std::optional<bool>(false));
    EXPECT_EQ(db->m.msgs.last().text, QStringLiteral("没有正在签到的会议，请先开始会议签到！"));
}

INSTANTIATE_TEST_SUITE_P(Backends, DrawScreenTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendParamName);

}  // namespace
