/*
 * Drives the prize editor on its own, then the prize list over a real database. The editor test
 * saves a table of inputs, one new dialog for each, and then types and pastes beyond what the
 * boxes accept. The list tests run on SQLite and on PostgreSQL, where a runEditor callback fills
 * the dialog's fields in place of a person. Results are read from those fields, the list's model,
 * the recorded messages and the database.
 */
#include "lottery_fixture.h"

#include "desk/support/shots.h"
#include "lottery/lottery_forms.h"
#include "lottery/prize_model.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace lottest;

namespace {

TEST(PrizeEditor, ValidationTableAndInputLimits)
{
    AppContext ctx;
    RecordingMessenger msgs;
    ctx.setMessenger(&msgs);
    struct Case {
        QString name, num;
        const char *message;  // nullptr: saved
    };
    const QList<Case> cases = {
        {"", "3", "奖项名称不能为空，请重新输入！"},
        {"   ", "3", "奖项名称不能为空，请重新输入！"},
        {"一等奖", "", "对不起，中奖人数填写错误，请重新填写！"},
        {"一等奖", "0", "对不起，中奖人数填写错误，请重新填写！"},
        {" 一等奖 ", "12", nullptr},
    };
    for (const auto &c : cases) {
        // A new dialog for each case keeps execute and the box texts of one case out of the next;
        // the messenger is shared, so it is cleared by hand.
        Tfrm_EdtLottery dlg(ctx);
        msgs.clear();
        dlg.ui().nameEdit->setText(c.name);
        // Typed key by key, because QLineEdit::setText does not apply a validator.
        QTest::keyClicks(dlg.ui().numEdit, c.num);
        dlg.onSave();
        if (c.message) {
            ASSERT_EQ(msgs.count(), 1) << c.name.toStdString();
            EXPECT_EQ(msgs.last().text, QString::fromUtf8(c.message));
            // execute is how the dialog reports a save: it stays false after a refusal.
            EXPECT_FALSE(dlg.execute);
        } else {
            EXPECT_TRUE(msgs.empty());
            EXPECT_TRUE(dlg.execute);
            EXPECT_EQ(dlg.awardname, c.name) << "kept untrimmed";
            EXPECT_EQ(dlg.num, c.num.toInt());
        }
    }

    Tfrm_EdtLottery dlg(ctx);
    // The letters are dropped and the digits 12345678 are cut after the fifth.
    QTest::keyClicks(dlg.ui().numEdit, "1a2b345678");
    EXPECT_EQ(dlg.ui().numEdit->text(), "12345") << "digits only, at most 5";
    dlg.ui().numEdit->clear();
    QApplication::clipboard()->setText("abc");
    dlg.ui().numEdit->paste();
    EXPECT_TRUE(dlg.ui().numEdit->text().isEmpty()) << "letters cannot be pasted";
    QApplication::clipboard()->setText(QString(10000, QLatin1Char('x')));
    dlg.ui().nameEdit->paste();
    EXPECT_EQ(dlg.ui().nameEdit->text().size(), 20);
    dlg.ui().nameEdit->clear();
    QApplication::clipboard()->setText(QStringLiteral("一") + QChar(0) + QStringLiteral("等奖"));
    dlg.ui().nameEdit->paste();
    EXPECT_EQ(dlg.ui().nameEdit->text(), QStringLiteral("一等奖"));
    // The limit holds for text set by code too: of 250 letters and an escape character, 200
    // letters remain.
    dlg.ui().presetEdit->setPlainText(QString(250, QLatin1Char('p')) + QChar(0x1b));
    EXPECT_EQ(dlg.ui().presetEdit->toPlainText(), QString(200, QLatin1Char('p')));
    dlg.ui().presetEdit->setPlainText(QStringLiteral("张三(1)\n李四(2)"));
    EXPECT_EQ(dlg.ui().presetEdit->toPlainText(), QStringLiteral("张三(1)\n李四(2)")) << "multi-line";
}

using PrizeListTest = LotteryOnBackend;

TEST_P(PrizeListTest, AddEditDeleteAndReset)
{
    auto &ctx = db->m.ctx;
    auto &msgs = db->m.msgs;
    TfrmSetLottery list(ctx);
    list.show();
    QString name = QStringLiteral("一等奖"), presets;
    int num = 1;
    // The callback captures name, num and presets by reference, so the assignments between the
    // calls decide what the next add or edit enters.
    list.runEditor = [&](Tfrm_EdtLottery &dlg) {
        if (dlg.mode == 1) {
            EXPECT_EQ(dlg.awardname, QStringLiteral("一等奖"));
        }
        dlg.awardname = name;
        dlg.num = num;
        dlg.defaultemp = presets;
        dlg.execute = true;
    };
    list.onAdd();
    name = QStringLiteral("二等奖");
    num = 2;
    presets = QStringLiteral("王芳(18600000003)");
    list.onAdd();
    ASSERT_EQ(list.model().rowCount(), 2);
    EXPECT_EQ(list.model().data(list.model().index(1, PrizeTableModel::PresetColumn)).toString(), presets);
    EXPECT_EQ(list.model().headerData(4, Qt::Horizontal).toString(), QStringLiteral("中奖人"));

    // No row is selected yet, so the edit must stop with an error box.
    list.onEdit();
    EXPECT_EQ(msgs.last().text, QStringLiteral("对不起，请先选中需要修改的记录！"));
    EXPECT_EQ(msgs.last().icon, MsgIcon::Error);
    list.ui().table->selectRow(0);
    // Only the name changes here; num is still 2 and presets still names 王芳, so the editor hands
    // those back for the first prize as well.
    name = QStringLiteral("特等奖");
    list.onEdit();
    EXPECT_EQ(list.model().prize(0).awardName, QStringLiteral("特等奖"));
    desktest::shot(&list, QStringLiteral("lottery-prize-list"));

    // The scripted Cancel answers only the first question; the second delete has no script and
    // goes through.
    msgs.script(MsgButton::Cancel);
    list.ui().table->selectRow(1);
    list.onDelete();
    EXPECT_EQ(list.model().rowCount(), 2);
    list.ui().table->selectRow(1);
    list.onDelete();
    EXPECT_EQ(msgs.last().text, QStringLiteral("确定删除该信息吗？"));
    ASSERT_EQ(list.model().rowCount(), 1);

    ASSERT_TRUE(db->persons(2));
    db->m.exec(QStringLiteral("UPDATE Participants SET IsWinning = 1"));
    ctx.settings.CurrentMeetingId = 0;
    msgs.clear();
    list.onReset();
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.last().text, QStringLiteral("没有正在签到的会议，请先开始会议签到！"));
    EXPECT_EQ(db->winners().size(), 2) << "nothing written without a meeting";
    ctx.settings.CurrentMeetingId = db->meeting;
    // The messages were last cleared before the refused reset, so call 0 is that refusal, call 1
    // the question and the last one the confirmation.
    list.onReset();
    EXPECT_EQ(msgs.calls()[1].text, QStringLiteral("您确定要对本次签到重新抽奖吗？"));
    EXPECT_EQ(msgs.last().text, QStringLiteral("本次签到可以重新再抽奖了！"));
    EXPECT_TRUE(db->winners().isEmpty());
}

TEST_P(PrizeListTest, FailedWriteKeepsTheList)
{
    TfrmSetLottery list(db->m.ctx);
    // Inserted after the list is built but before it is shown, so the one row below proves that
    // the constructor is not the only time the prizes are read.
    db->prize(QStringLiteral("一等奖"), 1);
    list.show();
    ASSERT_EQ(list.model().rowCount(), 1);
    // With the table gone the insert must fail; PostgreSQL needs CASCADE if other objects depend
    // on the table.
    db->m.exec(GetParam() == Backend::SQLite ? QStringLiteral("DROP TABLE Lottery")
                                             : QStringLiteral("DROP TABLE Lottery CASCADE"));
    list.runEditor = [](Tfrm_EdtLottery &dlg) {
        dlg.awardname = QStringLiteral("x");
        dlg.num = 1;
        dlg.execute = true;
    };
    list.onAdd();
    EXPECT_EQ(db->m.msgs.last().text, QStringLiteral("对不起，将记录写入数据库时发生异常，未能正确写入，请稍后重试！"));
    EXPECT_EQ(db->m.msgs.last().caption, QStringLiteral("错误"));
    EXPECT_EQ(list.model().rowCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, PrizeListTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendParamName);

}  // namespace
