/*
 * Drives a draw session by the calls behind its buttons, with no screen: show, then start or next
 * to roll, tick for new frames, stop to settle and record the winners, and undo to take the last
 * prize back. The tests fill a meeting through LotteryDb, build a Desk with a fixed seed and
 * compare labels, button states and pool with the winner marks read back from the database. Where
 * a test adds two prizes, the one inserted last is drawn first.
 */
#include "lottery_fixture.h"

using namespace lottest;

namespace {

using DrawSessionTest = LotteryOnBackend;

TEST_P(DrawSessionTest, PresetsFirstThenTheLastEntriesOfTheFrameOnScreen)
{
    ASSERT_TRUE(db->persons(8));
    ASSERT_TRUE(db->person("Q1", "王芳", "18600000003"));
    // Not signed in, and still named as a preset below: such a person may appear on the label but
    // must not get a winner mark.
    ASSERT_TRUE(db->person("Q2", "未签", "18600000004", false));
    db->prize(QStringLiteral("二等奖"), 5, QStringLiteral("王芳(18600000003)，未签(18600000004)"));
    Desk d(*db, 7);
    d.session.show();
    EXPECT_FALSE(d.session.stopEnabled()) << "no stop before the roll";
    d.session.start();
    ASSERT_TRUE(d.session.rolling());
    EXPECT_EQ(d.session.label2(), QStringLiteral("二等奖:5名"));
    for (int i = 0; i < 3; ++i) d.session.tick();
    const QStringList frame = mobilesIn(d.session.label1());
    ASSERT_EQ(frame.size(), 5);
    // The source counts each value it hands out, so an unchanged count shows that the stop settles
    // the frame already on screen instead of picking again.
    const int reads = d.source.reads;
    d.session.stop();
    EXPECT_EQ(d.source.reads, reads) << "the stop draws nothing";
    const QStringList shown = mobilesIn(d.session.label1());
    // The 2 presets take the first places and the frame keeps its entries from index 2 on: 2 + 3
    // fill the 5 places.
    EXPECT_EQ(shown, QStringList({"18600000003", "18600000004"}) + frame.mid(2));
    EXPECT_TRUE(d.session.label1().startsWith(QStringLiteral("王芳(18600000003)    ")));
    // Of the 5 shown, 3 rolled persons and Q1 are recorded, which makes the 4 below. The list is
    // sorted because winners() reads in EmpNo order while the frame's order is random.
    QStringList expected = db->empNosOf(frame.mid(2)) << "Q1";
    expected.sort();
    EXPECT_EQ(db->winners(), expected) << "the preset not signed in is shown, not recorded";
    EXPECT_EQ(d.session.lastRecorded().size(), 4);
    EXPECT_TRUE(d.session.undoEnabled());
    EXPECT_TRUE(db->m.msgs.empty());
}

TEST_P(DrawSessionTest, SmallPoolIsShownWholeAndPreviousWinnersNeverReturn)
{
    ASSERT_TRUE(db->persons(5));
    db->prize(QStringLiteral("一等奖"), 7);                                      // drawn second
    db->prize(QStringLiteral("二等奖"), 2, QStringLiteral("甲5(13900000005)"));  // drawn first
    // P05 is a winner before the first draw, so 4 persons remain: 2 win the first prize drawn, and
    // the other 2 are the whole pool for the prize with 7 places.
    db->m.exec(QStringLiteral("UPDATE Participants SET IsWinning = 1 WHERE EmpNo = 'P05'"));
    Desk d(*db, 11);
    d.session.show();
    d.session.start();
    d.session.tick();
    d.session.stop();
    // The preset has won already: both places go to rolled entries.
    const QStringList first = d.session.lastRecorded();
    ASSERT_EQ(first.size(), 2);
    EXPECT_FALSE(first.contains("P05"));
    d.session.next();
    EXPECT_EQ(d.session.label2(), QStringLiteral("一等奖:7名"));
    for (const auto &p : d.session.pool()) EXPECT_FALSE(first.contains(p.empNo)) << p.empNo.toStdString();
    d.session.tick();
    EXPECT_EQ(mobilesIn(d.session.label1()).size(), 2) << "the whole pool of 2 is shown";
    d.session.stop();
    EXPECT_EQ(d.session.lastRecorded().size(), 2);
    EXPECT_EQ(db->winners(), QStringList({"P01", "P02", "P03", "P04", "P05"}));
    d.session.next();
    EXPECT_EQ(d.session.label2(), QStringLiteral("对不起，奖项已经全部抽完！"));
    EXPECT_FALSE(d.session.nextEnabled());
    EXPECT_FALSE(d.session.stopEnabled());
}

TEST_P(DrawSessionTest, UndoClearsExactlyTheLastPrizeAndItIsDrawnAgain)
{
    ASSERT_TRUE(db->persons(10));
    db->prize(QStringLiteral("一等奖"), 1);
    db->prize(QStringLiteral("二等奖"), 3);
    Desk d(*db, 3);
    d.session.show();
    EXPECT_FALSE(d.session.undoEnabled()) << "nothing to undo before a stop";
    d.session.start();
    // No tick is needed before a stop, as the start already puts a frame on the label.
    d.session.stop();
    const QStringList second = d.session.lastRecorded();
    d.session.next();
    d.session.stop();
    const QStringList first = d.session.lastRecorded();
    ASSERT_EQ(db->winners().size(), 4);
    // Clearing empties only the label. The undo that follows must still know whom the last stop
    // recorded.
    d.session.clear();
    EXPECT_TRUE(d.session.label1().isEmpty());
    d.session.undo();
    EXPECT_EQ(db->m.msgs.last().text, QStringLiteral("取消本次中奖结果成功，请继续抽奖！"));
    QStringList left = db->winners();
    QStringList want = second;
    want.sort();
    EXPECT_EQ(left, want) << "only the last prize is cleared";
    EXPECT_FALSE(d.session.undoEnabled()) << "one level";
    // The index counts from 0 in drawing order, so 1 is 一等奖 again and the next press repeats it.
    // Its new winner brings the marks from 3 back to 4.
    EXPECT_EQ(d.session.prizeIndex(), 1);
    d.session.next();
    EXPECT_EQ(d.session.label2(), QStringLiteral("一等奖:1名"));
    d.session.stop();
    EXPECT_EQ(db->winners().size(), 4);
}

TEST_P(DrawSessionTest, ReopenedSessionStartsAtTheFirstPrizeWithOnlyNonWinners)
{
    ASSERT_TRUE(db->persons(6));
    db->prize(QStringLiteral("一等奖"), 1);
    db->prize(QStringLiteral("二等奖"), 4);
    {
        // This desk ends with its block, so the second one can learn of the draw only from the
        // marks in the database.
        Desk d(*db, 5);
        d.session.show();
        d.session.start();
        d.session.stop();
    }
    const QStringList won = db->winners();
    ASSERT_EQ(won.size(), 4);
    Desk again(*db, 6);
    again.session.show();
    again.session.start();
    // A new session does not remember which prizes were drawn and offers 二等奖 again. The pool does
    // shrink, from 6 to 2, so the stop fills only 2 of the 4 places and all 6 persons end up
    // marked.
    EXPECT_EQ(again.session.label2(), QStringLiteral("二等奖:4名"));
    ASSERT_EQ(again.session.pool().size(), 2);
    for (const auto &p : again.session.pool()) EXPECT_FALSE(won.contains(p.empNo));
    again.session.stop();
    EXPECT_EQ(db->winners().size(), 6);
}

TEST_P(DrawSessionTest, EmptyMobileWinnerMarksOnlyThatParticipant)
{
    ASSERT_TRUE(db->person("E1", "甲", ""));
    ASSERT_TRUE(db->person("E2", "乙", ""));
    // A QVariant made from a type alone is null and is stored as SQL NULL, unlike the empty
    // strings above. With E1 and E2 sharing an empty mobile, marking winners by mobile number
    // would hit both; the mark has to go by EmpNo.
    ASSERT_TRUE(db->person("E3", "丙", QVariant(QMetaType::fromType<QString>())));
    db->prize(QStringLiteral("一等奖"), 1);
    Desk d(*db, 9);
    d.session.show();
    d.session.start();
    d.session.stop();
    EXPECT_EQ(db->winners(), d.session.lastRecorded());
    EXPECT_EQ(db->winners().size(), 1);
}

TEST_P(DrawSessionTest, NoCurrentMeetingShowsTheMessageAndWritesNothing)
{
    ASSERT_TRUE(db->persons(3));
    db->prize(QStringLiteral("一等奖"), 1);
    // The store gets the meeting number through a function that reads this setting, and 0 means
    // that no meeting is current.
    db->m.ctx.settings.CurrentMeetingId = 0;
    Desk d(*db, 1);
    d.session.show();
    d.session.start();
    d.session.next();
    EXPECT_FALSE(d.session.rolling());
    ASSERT_EQ(db->m.msgs.count(), 2);
    EXPECT_EQ(db->m.msgs.last().text, QStringLiteral("没有正在签到的会议，请先开始会议签到！"));
    EXPECT_EQ(db->m.msgs.last().caption, QStringLiteral("提示"));
    EXPECT_TRUE(db->winners().isEmpty());
    // No random value was read, so the refusal comes before any picking.
    EXPECT_EQ(d.source.reads, 0);
}

TEST_P(DrawSessionTest, RollingFromTheShownScreenByNextLeavesOnlyStopEnabled)
{
    ASSERT_TRUE(db->persons(3));
    db->prize(QStringLiteral("一等奖"), 1);
    Desk d(*db, 2);
    d.session.show();
    ASSERT_TRUE(d.session.nextEnabled());
    // From the shown screen, next begins a roll just as start does, so both buttons have to go off
    // together.
    d.session.next();
    ASSERT_TRUE(d.session.rolling());
    EXPECT_FALSE(d.session.startEnabled()) << "no start button while the names roll";
    EXPECT_FALSE(d.session.nextEnabled());
    EXPECT_TRUE(d.session.stopEnabled());
}

TEST_P(DrawSessionTest, UnreadablePrizesAreAFailureNotTheEndOfTheDraw)
{
    ASSERT_TRUE(db->persons(3));
    db->prize(QStringLiteral("一等奖"), 1);
    // Renaming makes reading the prizes fail but keeps the row, so the same prize can be drawn
    // once the name is restored.
    ASSERT_TRUE(db->m.exec(QStringLiteral("ALTER TABLE Lottery RENAME TO Lottery_away")));
    Desk d(*db, 4);
    d.session.show();
    d.session.start();
    EXPECT_FALSE(d.session.rolling());
    // A failed read must not look like an empty prize list, or the operator would take the draw
    // for finished.
    EXPECT_NE(d.session.label2(), QStringLiteral("对不起，奖项已经全部抽完！"));
    ASSERT_EQ(db->m.msgs.count(), 1);
    EXPECT_EQ(db->m.msgs.last().text, QStringLiteral("读取签到人员资料失败，请稍后再试！"));
    // Once the table is back, the next press draws the prize.
    ASSERT_TRUE(db->m.exec(QStringLiteral("ALTER TABLE Lottery_away RENAME TO Lottery")));
    // The session must read the prizes again on this press; keeping the failed result would leave
    // it stuck until reopened.
    d.session.start();
    EXPECT_TRUE(d.session.rolling());
    EXPECT_EQ(d.session.label2(), QStringLiteral("一等奖:1名"));
}

TEST_P(DrawSessionTest, MorePresetsThanNumShowAndRecordOnlyNum)
{
    ASSERT_TRUE(db->persons(4));
    ASSERT_TRUE(db->person("Q1", "甲", "18600000001"));
    ASSERT_TRUE(db->person("Q2", "乙", "18600000002"));
    ASSERT_TRUE(db->person("Q3", "丙", "18600000003"));
    // Three valid presets compete for 2 places, and their order in the text decides: the first two
    // win, the third and the broken last piece are dropped, and no rolled entry gets a place.
    db->prize(QStringLiteral("一等奖"), 2, QStringLiteral("甲(18600000001),乙(18600000002),丙(18600000003),坏("));
    Desk d(*db, 8);
    d.session.show();
    d.session.start();
    d.session.stop();
    EXPECT_EQ(mobilesIn(d.session.label1()), QStringList({"18600000001", "18600000002"}));
    EXPECT_EQ(db->winners(), QStringList({"Q1", "Q2"}));
}

TEST_P(DrawSessionTest, EmptyPoolDoesNotRoll)
{
    // The only participant is not signed in, which leaves the pool empty although the meeting has
    // a row. The prize label still appears, but without a roll there is nothing to stop.
    ASSERT_TRUE(db->person("N1", "未签", "1", false));
    db->prize(QStringLiteral("一等奖"), 2);
    Desk d(*db, 1);
    d.session.show();
    d.session.start();
    EXPECT_FALSE(d.session.rolling());
    EXPECT_EQ(d.session.label2(), QStringLiteral("一等奖:2名"));
    EXPECT_FALSE(d.session.stopEnabled());
}

TEST_P(DrawSessionTest, FailedRecordingTellsAndKeepsTheShownOutOfTheNextPool)
{
    ASSERT_TRUE(db->persons(6));
    db->prize(QStringLiteral("一等奖"), 2);
    db->prize(QStringLiteral("二等奖"), 2);
    Desk d(*db, 13);
    d.session.show();
    d.session.start();
    // The marks fail inside the database from now on.
    if (GetParam() == Backend::SQLite)
        ASSERT_TRUE(
            db->m.exec("CREATE TRIGGER no_win BEFORE UPDATE ON Participants BEGIN SELECT RAISE(ABORT, 'x'); END"));
    else
        ASSERT_TRUE(db->m.exec("CREATE FUNCTION no_win() RETURNS trigger AS $f$ BEGIN RAISE EXCEPTION 'x'; END $f$ "
                               "LANGUAGE plpgsql") &&
                    db->m.exec("CREATE TRIGGER no_win BEFORE UPDATE ON Participants FOR EACH ROW "
                               "EXECUTE FUNCTION no_win()"));
    // The trigger was added after the start, so the roll itself worked and only the UPDATE that
    // sets the marks fails.
    d.session.stop();
    ASSERT_EQ(db->m.msgs.count(), 1);
    EXPECT_EQ(db->m.msgs.last().text, QStringLiteral("对不起，更新中奖数据库失败！"));
    EXPECT_EQ(db->m.msgs.last().caption, QStringLiteral("提示"));
    EXPECT_TRUE(db->winners().isEmpty());
    EXPECT_FALSE(d.session.undoEnabled());
    EXPECT_EQ(d.session.prizeIndex(), 1) << "the index moves on";
    // The database holds no marks for these two, so the session itself has to remember whom it
    // showed. The next pool then has 6 - 2 = 4 persons.
    const QStringList shown = d.session.lastShown();
    ASSERT_EQ(shown.size(), 2);
    d.session.next();
    ASSERT_EQ(d.session.pool().size(), 4);
    for (const auto &p : d.session.pool()) EXPECT_FALSE(shown.contains(p.empNo));
}

TEST_P(DrawSessionTest, PrizesDeletedByAnotherDeskAreStillDrawnFromTheScreensList)
{
    ASSERT_TRUE(db->persons(4));
    db->prize(QStringLiteral("一等奖"), 1);
    db->prize(QStringLiteral("二等奖"), 2);
    Desk d(*db, 21);
    d.session.show();
    // The session read its prizes in show(), so deleting the rows now must not change the draw: 2
    // winners and then 1 make the 3 below.
    ASSERT_TRUE(db->m.exec(QStringLiteral("DELETE FROM Lottery")));
    d.session.start();
    d.session.stop();
    d.session.next();
    d.session.stop();
    EXPECT_EQ(db->winners().size(), 3);
    EXPECT_TRUE(db->m.msgs.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, DrawSessionTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendParamName);

}  // namespace
